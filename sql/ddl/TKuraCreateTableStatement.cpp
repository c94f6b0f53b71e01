/*
 * Parses CREATE TABLE into parsed columns, index clauses and table options, then in Prepare turns
 * them into the engine's creation parameters, which Execute hands to the database manager.
 * Column-level PRIMARY KEY and UNIQUE clauses are gathered while the columns are parsed and the
 * table-level key is appended after them, so statement order decides which index becomes primary.
 */
#include "sql/ddl/TKuraCreateTableStatement.h"

#include <array>

#include "engine/manager/TKuraDatabaseManager.h"
#include "sql/ddl/TKuraDdlDefinitions.h"
#include "sql/ddl/TKuraDdlGrammar.h"

namespace kura {

// These words end the column list, so a column whose name is one of them cannot be written
// unquoted here.
bool TKuraCreateTableStatement::AtTableLevel() const {
  static constexpr std::array kWords{"CONSTRAINT",  "PRIMARY", "UNIQUE", "NOCASE",    "TEXT",
                                     "DESCRIPTION", "BLOB",    "LOCALE", "ENCRYPTED", "USER"};
  for (const char* word : kWords) {
    if (Parser().CheckTokenSymbol(word)) return true;
  }
  return false;
}

void TKuraCreateTableStatement::Parse() {
  TKuraSqlParser& p = Parser();
  FOnlyIfNotExists = p.SkipIfNotExists();
  FResultTableName = p.ParseTableName();
  p.ErrorIfNotSkipToken('(');
  ParseColumns();
  ParsePrimaryKey();
  TKuraDdlGrammar(Context()).ParseTableOptions(FOptions, false);
  p.ErrorIfNotSkipToken(')');
  p.ParseEndOfStatement();
}

void TKuraCreateTableStatement::ParseColumns() {
  TKuraSqlParser& p = Parser();
  TKuraDdlGrammar grammar(Context());
  // Stops at ')' or a table-level word; a column with no options is followed directly by its
  // comma, which is why options are parsed only when no comma comes next.
  while (!p.CheckToken(')') && !AtTableLevel()) {
    TKuraCreateField field = grammar.ParseColumnDefinition(true);
    if (!p.CheckToken(',')) grammar.ParseColumnOptions(field, FIndexes);
    FFields.push_back(std::move(field));
    if (!p.SkipToken(',')) break;
  }
}

void TKuraCreateTableStatement::ParsePrimaryKey() {
  TKuraDdlGrammar grammar(Context());
  if (grammar.AtPrimaryKeyClause()) FIndexes.push_back(grammar.ParsePrimaryKeyClause());
}

void TKuraCreateTableStatement::Prepare() {
  FParams = TKuraTableCreateParams{};
  FTarget = std::make_unique<TKuraSqlTarget>(Context().Database(), FResultTableName);
  // Field numbers are 1-based in column order: the third column written becomes field 3.
  for (size_t i = 0; i < FFields.size(); ++i) {
    FParams.Fields.push_back(
        TKuraDdlDefinitions::FieldDefinition(FFields[i], static_cast<int16_t>(i + 1)));
  }
  BuildIndexes();
  FParams.LocaleID = FOptions.LocaleID;
  FParams.UserMajorVersion = FOptions.UserMajorVersion;
  FParams.UserMinorVersion = FOptions.UserMinorVersion;
  // A negative LastAutoInc means it was not written, leaving the default in FParams.
  if (FOptions.LastAutoInc >= 0) FParams.LastAutoIncID = static_cast<int32_t>(FOptions.LastAutoInc);
  FParams.BlobBlockSize = FOptions.BlobBlockSize;
  FParams.IndexPageSize = FOptions.IndexPageSize;
  FParams.Description = FOptions.Description;
  FParams.Password = FOptions.Password;
  FParams.Encrypted = FOptions.Encrypted;
  FParams.TextIndexParams = TKuraDdlDefinitions::TextIndexParams(FOptions);
}

void TKuraCreateTableStatement::BuildIndexes() {
  const TKuraSqlParser& p = Parser();
  for (size_t i = 0; i < FIndexes.size(); ++i) {
    TKuraIndexDefinition def = TKuraDdlDefinitions::IndexDefinition(FIndexes[i], FParams.Fields, p);
    // The first clause becomes the primary index and is always made unique, whether it came from
    // PRIMARY KEY or a column-level UNIQUE; with no clauses Primary keeps its default.
    if (i == 0) {
      def.KeyUnique = true;
      FParams.Primary = std::move(def);
    } else {
      FParams.Secondary.push_back(std::move(def));
    }
  }
  if (!FOptions.TextIndex) return;
  for (const TKuraCreateIndexField& column : FOptions.TextIndex->Fields) {
    FParams.TextIndexFields.push_back(TKuraDdlDefinitions::KeyField(column, FParams.Fields, p));
  }
}

void TKuraCreateTableStatement::Execute() {
  TKuraDatabaseManager& database = FTarget->Database();
  if (FOnlyIfNotExists && database.TableExists(FTarget->TableName())) return;
  database.CreateTable(FTarget->TableName(), FParams);
}

std::string TKuraCreateTableStatement::TableName() const {
  return FTarget ? FTarget->TableName() : FResultTableName;
}

}  // namespace kura
