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
// a column option keyword is the new name. The statement is parsed and
// checked in full; running a change is execution error 11950 until the
// table engine can restructure a table (IF EXISTS on a missing table still
// does nothing).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sql/core/TKuraSqlStatement.h"
#include "sql/ddl/TKuraCreateField.h"
#include "sql/ddl/TKuraCreateIndex.h"
#include "sql/ddl/TKuraSqlTarget.h"
#include "sql/ddl/TKuraTableOptions.h"

namespace kura {

struct TKuraAlterAction {
  enum TKind : uint8_t { Add, Redefine, Drop, AddPrimary, RedefinePrimary, DropPrimary };
  TKind Kind = Add;
  TKuraCreateField Field;
  std::string NewFieldName;
  int32_t AtPos = 0;
  bool OnlyIfExists = false;
  bool OnlyIfNotExists = false;
  TKuraCreateIndex Index;
};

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
