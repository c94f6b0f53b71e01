// TKuraTableStatement: the statements that name one table and hand it to
// one table operation.
//
//   EMPTY TABLE [IF EXISTS] table                    rows = records removed
//   OPTIMIZE TABLE [IF EXISTS] table [ON index] [NOBACKUP]
//   VERIFY TABLE [IF EXISTS] table                   log lines to OnLog
//   REPAIR TABLE [IF EXISTS] table [FORCEINDEXREBUILD]
//   UPGRADE TABLE [IF EXISTS] table
//   DROP TABLE [IF EXISTS] table
//   RENAME TABLE [IF EXISTS] table TO new-table
//
// REPAIR with FORCEINDEXREBUILD rebuilds every index after the repair, even
// those found sound.
//
// IF EXISTS skips the statement silently (0 rows) when the table has no
// files. Every operation works on the table exclusively, so it fails with
// the engine's in-use or lock errors while anyone else has the table open.
// OPTIMIZE builds the table anew in the temporary-table location (rows =
// its record count); UPGRADE rewrites an older table version in place.
#pragma once

#include <memory>
#include <string>

#include "sql/core/TKuraSqlStatement.h"
#include "sql/ddl/TKuraSqlTarget.h"

namespace kura {

class TKuraTableStatement : public TKuraSqlStatement {
 public:
  TKuraTableStatement(TKuraSqlContext& context, uint8_t kind) : TKuraSqlStatement(context, kind) {}

  void Parse() override;
  void Prepare() override;
  void Execute() override;
  std::string TableName() const override;

  const std::string& IndexName() const { return FIndexName; }
  bool NoBackups() const { return FNoBackups; }
  bool ForceIndexRebuild() const { return FForceIndexRebuild; }
  const std::string& NewTableName() const { return FNewTableName; }

 private:
  void EmptyTable();
  void VerifyTable(bool verifyOnly);
  void RenameTable();
  void OptimizeTable();

  bool FOnlyIfExists = false;
  std::string FResultTableName;
  std::string FIndexName;
  bool FNoBackups = false;
  bool FForceIndexRebuild = false;
  std::string FNewTableName;
  std::unique_ptr<TKuraSqlTarget> FTarget;
};

}  // namespace kura
