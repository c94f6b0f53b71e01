// The table most maintenance and lifecycle tests start from.
#pragma once

#include "tests/support/EngineErrorCode.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestDefinitions.h"

namespace kura::test {

// ID integer, Name string(20), Memo memo; a secondary index on Name.
inline TKuraTableCreateParams SampleTable(bool withMemo = true) {
  TKuraTableCreateParams params;
  params.Fields = {Field("ID", 6), Field("Name", 1, 20)};
  if (withMemo) params.Fields.push_back(Field("Memo", 3, 0, 22));
  params.Secondary = {Index("ByName", {2})};
  params.Description = "sample";
  params.UserMajorVersion = 3;
  params.UserMinorVersion = 4;
  return params;
}

}  // namespace kura::test
