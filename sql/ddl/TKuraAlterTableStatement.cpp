/*
 * Parses ALTER TABLE into a list of actions plus table options, and at execution replays them over
 * the table's current description to decide whether a rebuild is needed. Parse collects the
 * comma-separated actions through ParseAction, which dispatches on ADD, REDEFINE or DROP; actions
 * are only recorded here, not checked against the table. Prepare resolves the target table, and
 * Execute relies on it. Execute opens the table exclusively, feeds each action in statement order
 * and then the options to TKuraAlterStructure, and rebuilds through a temporary database only when
 * that structure reports a change.
 */
#include "sql/ddl/TKuraAlterTableStatement.h"

#include <algorithm>
#include <array>

#include "engine/manager/TKuraDatabaseManager.h"
#include "engine/table/TKuraTableRebuilder.h"
#include "sql/ddl/TKuraAlterStructure.h"
#include "sql/ddl/TKuraDdlGrammar.h"
#include "sql/ddl/TKuraSqlOpenTable.h"
#include "sql/ddl/TKuraSqlTableOperations.h"
#include "sql/ddl/TKuraSqlTempDatabase.h"

namespace kura {

void TKuraAlterTableStatement::Parse() {
  TKuraSqlParser& p = Parser();
  FOnlyIfExists = p.SkipIfExists();
  FResultTableName = p.ParseTableName();
  // At least one action is required; each comma continues the list, and the first token that is
  // not a comma ends it and leads into the table options.
  do {
    ParseAction();
  } while (p.SkipToken(','));
  TKuraDdlGrammar(Context()).ParseTableOptions(FOptions, true);
  p.ParseEndOfStatement();
}

void TKuraAlterTableStatement::ParseAction() {
  TKuraSqlParser& p = Parser();
  if (p.SkipSymbol("ADD")) {
    ParseAddOrRedefine(true);
  } else if (p.SkipSymbol("REDEFINE")) {
    ParseAddOrRedefine(false);
  } else if (p.SkipSymbol("DROP")) {
    ParseDrop();
  } else {
    p.ExpectedExpressionError("ADD, DROP, or REDEFINE");
  }
}

// A plain symbol counts as a new name only if it is neither a word that may follow a column (AT or
// an option keyword) nor a type name; e.g. in REDEFINE qty amount INTEGER the token amount is
// neither, so it becomes the new name and INTEGER its type.
bool TKuraAlterTableStatement::AtNewName() const {
  static constexpr std::array kOptionWords{
      "AT",  "DESCRIPTION", "NOT", "NULLABLE", "PRIMARY",  "UNIQUE",  "DEFAULT",
      "MIN", "MINIMUM",     "MAX", "MAXIMUM",  "CHARCASE", "COMPRESS"};
  const TKuraSqlParser& p = Parser();
  if (!p.TokenIsSymbol()) return false;
  for (const char* word : kOptionWords) {
    if (p.CheckTokenSymbol(word)) return false;
  }
  return !TKuraDdlGrammar(Context()).AtTypeName();
}

void TKuraAlterTableStatement::ParseAddOrRedefine(bool add) {
  TKuraSqlParser& p = Parser();
  TKuraDdlGrammar grammar(Context());
  TKuraAlterAction action;
  // A leading CONSTRAINT, UNIQUE, NOCASE or PRIMARY makes this a primary key action rather than a
  // column action.
  if (grammar.AtPrimaryKeyClause()) {
    action.Kind = add ? TKuraAlterAction::AddPrimary : TKuraAlterAction::RedefinePrimary;
    action.Index = grammar.ParsePrimaryKeyClause();
    FActions.push_back(std::move(action));
    return;
  }
  action.Kind = add ? TKuraAlterAction::Add : TKuraAlterAction::Redefine;
  p.SkipSymbol("COLUMN");
  if (add) {
    action.OnlyIfNotExists = p.SkipIfNotExists();
    action.Field = grammar.ParseColumnDefinition(true);
  } else {
    action.OnlyIfExists = p.SkipIfExists();
    action.Field = grammar.ParseColumnDefinition(false);
    // Type, subtype, length and decimals are taken from the definition after the new name; all
    // other attributes come from the first definition and the options parsed below.
    if (AtNewName()) {
      const TKuraCreateField renamed = grammar.ParseColumnDefinition(false);
      action.NewFieldName = renamed.FieldName;
      action.Field.DataType = renamed.DataType;
      action.Field.SubType = renamed.SubType;
      action.Field.Length = renamed.Length;
      action.Field.Decimals = renamed.Decimals;
    }
  }
  // Positions above 1024 are capped at 1024 before narrowing to 32 bits, so a huge number cannot
  // wrap.
  if (p.SkipSymbol("AT"))
    action.AtPos = static_cast<int32_t>(std::min<int64_t>(p.ParseInteger(), 1024));
  std::vector<TKuraCreateIndex> indexes;
  // Column options are parsed only when the next token is not the comma that starts the next
  // action.
  if (!p.CheckToken(',')) grammar.ParseColumnOptions(action.Field, indexes);
  FActions.push_back(std::move(action));
}

void TKuraAlterTableStatement::ParseDrop() {
  TKuraSqlParser& p = Parser();
  TKuraAlterAction action;
  // DROP PRIMARY KEY may be preceded by CONSTRAINT and a name; the name is read but not stored.
  if (p.CheckTokenSymbol("CONSTRAINT") || p.CheckTokenSymbol("PRIMARY")) {
    if (p.SkipSymbol("CONSTRAINT")) p.ParseName("constraint name");
    p.ExpectSymbol("PRIMARY");
    p.ExpectSymbol("KEY");
    action.Kind = TKuraAlterAction::DropPrimary;
  } else {
    action.Kind = TKuraAlterAction::Drop;
    p.SkipSymbol("COLUMN");
    action.OnlyIfExists = p.SkipIfExists();
    action.Field.FieldName = TKuraDdlGrammar(Context()).ParseColumnName().FieldName;
  }
  FActions.push_back(std::move(action));
}

void TKuraAlterTableStatement::Prepare() {
  FTarget = std::make_unique<TKuraSqlTarget>(Context().Database(), FResultTableName);
}

void TKuraAlterTableStatement::Execute() {
  SetRowsAffected(0);
  TKuraDatabaseManager& database = FTarget->Database();
  // With IF EXISTS a missing table ends the statement quietly, leaving rows affected at 0.
  if (FOnlyIfExists && !database.TableExists(FTarget->TableName())) return;
  TKuraSqlOpenTable open(database, FTarget->TableName(), true);
  TKuraAlterStructure structure(open.Table().DescribeTable(), Parser());
  // Actions are applied in the order written, so a later action sees the columns as earlier ones
  // left them; the options are applied on top afterwards.
  for (const TKuraAlterAction& action : FActions) structure.Apply(action);
  structure.ApplyOptions(FOptions);
  // An unchanged structure skips the rebuild entirely; the table is still closed below.
  if (structure.Changed()) {
    TKuraSqlTempDatabase temp(database);
    TKuraTableRebuilder(open.Table(), temp.Database(), temp.TempName(),
                        TKuraSqlTableOperations::MaintenanceEvents(Context().Events()))
        .Alter(structure.Result(), FOptions.NoBackups);
  }
  open.Close();
}

std::string TKuraAlterTableStatement::TableName() const {
  // Before Prepare only the name as written is known; after it, the target's resolved name.
  return FTarget ? FTarget->TableName() : FResultTableName;
}

}  // namespace kura
