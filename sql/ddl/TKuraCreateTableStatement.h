// TKuraCreateTableStatement: CREATE TABLE.
//
//   CREATE TABLE [IF NOT EXISTS] table (
//     column-definition [column options], ...
//     [[CONSTRAINT name] [UNIQUE] [NOCASE] PRIMARY KEY (columns)
//        [COMPRESS mode] [NOKEYSTATS]]
//     [table options]
//   )
//
// The column list ends at ')' or at an unquoted CONSTRAINT, PRIMARY,
// UNIQUE, NOCASE (the table-level key) or TEXT, DESCRIPTION, BLOB, LOCALE,
// ENCRYPTED, USER (table options); no comma separates the key clause and
// the options.
//
// Indexes: without any index clause the primary index is the automatic one
// on the record ID. Otherwise the clauses in statement order (column-level
// PRIMARY KEY / UNIQUE in column order, then the table-level key): the
// first is the primary index, the others secondary indexes.
//
// IF NOT EXISTS with an existing table does nothing at all; the existing
// structure is not compared. A creation that fails leaves no files (the
// table manager removes what it began).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/table/TKuraTableCreateParams.h"
#include "sql/core/TKuraSqlStatement.h"
#include "sql/ddl/TKuraCreateField.h"
#include "sql/ddl/TKuraCreateIndex.h"
#include "sql/ddl/TKuraSqlTarget.h"
#include "sql/ddl/TKuraTableOptions.h"

namespace kura {

class TKuraCreateTableStatement : public TKuraSqlStatement {
 public:
  explicit TKuraCreateTableStatement(TKuraSqlContext& context)
      : TKuraSqlStatement(context, skCreateTable) {}

  void Parse() override;
  void Prepare() override;
  void Execute() override;
  std::string TableName() const override;

  const std::vector<TKuraCreateField>& Fields() const { return FFields; }
  const std::vector<TKuraCreateIndex>& Indexes() const { return FIndexes; }
  const TKuraTableOptions& Options() const { return FOptions; }
  const TKuraTableCreateParams& Params() const { return FParams; }

 private:
  bool AtTableLevel() const;
  void ParseColumns();
  void ParsePrimaryKey();
  void BuildIndexes();

  bool FOnlyIfNotExists = false;
  std::string FResultTableName;
  std::vector<TKuraCreateField> FFields;
  std::vector<TKuraCreateIndex> FIndexes;
  TKuraTableOptions FOptions;
  std::unique_ptr<TKuraSqlTarget> FTarget;
  TKuraTableCreateParams FParams;
};

}  // namespace kura
