// TKuraAlterTableStatement: ALTER TABLE.
//
//   ALTER TABLE [IF EXISTS] table action, action, ... [table options] [NOBACKUP]
//   action:
//     ADD [COLUMN] [IF NOT EXISTS] column type [AT n] [column options]
//     REDEFINE [COLUMN] [IF EXISTS] column [new-name] [type] [AT n] [options]
//     DROP [COLUMN] [IF EXISTS] column
//     ADD | REDEFINE [CONSTRAINT name] [UNIQUE] [NOCASE] PRIMARY KEY (...)
//     DROP [CONSTRAINT name] PRIMARY KEY
//
// In REDEFINE a symbol after the column that is neither a type keyword nor
// a column option keyword is the new name. Execution opens the table
// exclusively, builds the new structure (TKuraAlterStructure) and, when
// anything changed, has the table rebuilt in the temporary-table location
// and put in the old one's place (old files kept as backups unless
// NOBACKUP). Data that no longer fits asks the statement's OnDataLost.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sql/core/TKuraSqlStatement.h"
#include "sql/ddl/TKuraAlterAction.h"
#include "sql/ddl/TKuraSqlTarget.h"
#include "sql/ddl/TKuraTableOptions.h"

namespace kura {

class TKuraAlterTableStatement : public TKuraSqlStatement {
 public:
  explicit TKuraAlterTableStatement(TKuraSqlContext& context)
      : TKuraSqlStatement(context, skAlterTable) {}

  void Parse() override;
  void Prepare() override;
  void Execute() override;
  std::string TableName() const override;
  const std::vector<TKuraAlterAction>& Actions() const { return FActions; }
  const TKuraTableOptions& Options() const { return FOptions; }

 private:
  void ParseAction();
  void ParseAddOrRedefine(bool add);
  void ParseDrop();
  bool AtNewName() const;

  bool FOnlyIfExists = false;
  std::string FResultTableName;
  std::vector<TKuraAlterAction> FActions;
  TKuraTableOptions FOptions;
  std::unique_ptr<TKuraSqlTarget> FTarget;
};

}  // namespace kura
