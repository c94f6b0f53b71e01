// TKuraCreateIndexStatement: CREATE INDEX.
//
//   CREATE [UNIQUE] [NOCASE] INDEX [IF NOT EXISTS] index ON table
//     (column [ASC|DESC], ...) [COMPRESS mode] [NOKEYSTATS]
//
// UNIQUE and NOCASE in either order; the statement recognition has already
// read the word after CREATE (`leadWord`). Prepare opens the table
// exclusively just long enough to resolve the columns against its fields.
// Execute opens it shared to look for the index (IF NOT EXISTS finds it:
// nothing happens), then exclusively to add and build it. An existing
// secondary index of that name is 10027.
#pragma once

#include <memory>
#include <string>

#include "engine/format/TKuraIndexDefinition.h"
#include "sql/core/TKuraSqlStatement.h"
#include "sql/ddl/TKuraCreateIndex.h"
#include "sql/ddl/TKuraSqlTarget.h"

namespace kura {

class TKuraCreateIndexStatement : public TKuraSqlStatement {
 public:
  TKuraCreateIndexStatement(TKuraSqlContext& context, std::string leadWord)
      : TKuraSqlStatement(context, skCreateIndex), FLeadWord(std::move(leadWord)) {}

  void Parse() override;
  void Prepare() override;
  void Execute() override;
  std::string TableName() const override;

  const TKuraCreateIndex& Index() const { return FIndex; }
  const TKuraIndexDefinition& Definition() const { return FDefinition; }

 private:
  std::string FLeadWord;
  bool FOnlyIfNotExists = false;
  std::string FResultTableName;
  TKuraCreateIndex FIndex;
  std::unique_ptr<TKuraSqlTarget> FTarget;
  TKuraIndexDefinition FDefinition;
};

}  // namespace kura
