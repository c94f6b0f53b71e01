// The small keyed table several engine tests build on (the crash test's,
// the text and stream tests' tables of people):
//
//   | field    | type                 | index              |
//   |----------|----------------------|--------------------|
//   | 1 Code   | integer              | primary (unique)   |
//   | 2 Name   | string(`nameLength`) | "ByName"           |
//   | 3 `memo` | memo                 |                    |
//
// Callers add what their tests need (fields, a full-text index, sizes).
#pragma once

#include <cstdint>

#include "engine/types/KuraDataTypes.h"
#include "tests/support/TestDefinitions.h"

namespace kura::test {

inline TKuraTableCreateParams CodeNameMemoParams(uint16_t nameLength, const char* memo) {
  TKuraTableCreateParams params;
  params.Fields = {Field("Code", dtInteger), Field("Name", dtString, nameLength),
                   Field(memo, dtBlob, 0, sbMemo)};
  params.Primary = Index("", {1}, {.Unique = true});
  params.Secondary = {Index("ByName", {2})};
  return params;
}

}  // namespace kura::test
