// TKuraDropIndexStatement: DROP INDEX [IF EXISTS] table.index
//
// The name PRIMARY (any case) deletes the primary index: the automatic
// primary index on the record ID takes its place (with IF EXISTS nothing
// happens when that is already the primary index). Any other name is a
// secondary index; a name the table does not have is 10022, or nothing
// with IF EXISTS. The table is open exclusively for the whole step.
#pragma once

#include <memory>
#include <string>

#include "sql/core/TKuraSqlStatement.h"
#include "sql/ddl/TKuraSqlTarget.h"

namespace kura {

class TKuraDropIndexStatement : public TKuraSqlStatement {
 public:
  explicit TKuraDropIndexStatement(TKuraSqlContext& context)
      : TKuraSqlStatement(context, skDropIndex) {}

  void Parse() override;
  void Prepare() override;
  void Execute() override;
  std::string TableName() const override;
  const std::string& IndexName() const { return FIndexName; }

 private:
  bool FOnlyIfExists = false;
  std::string FResultTableName;
  std::string FIndexName;
  std::unique_ptr<TKuraSqlTarget> FTarget;
};

}  // namespace kura
