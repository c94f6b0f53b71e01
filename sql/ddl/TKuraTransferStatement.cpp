/*
 * Runs EXPORT TABLE and IMPORT TABLE. Parse fills the fields from the clauses, Prepare resolves
 * the target, and Execute opens a cursor on it, builds the text options and the column list from
 * those fields and passes them to the exporter or importer, whose count becomes the rows affected.
 */
#include "sql/ddl/TKuraTransferStatement.h"

#include "engine/cursor/TKuraCursor.h"
#include "engine/manager/TKuraDatabaseManager.h"
#include "engine/textio/TKuraCursorRecords.h"
#include "engine/textio/TKuraTextExporter.h"
#include "engine/textio/TKuraTextImporter.h"
#include "sql/ddl/TKuraDdlGrammar.h"

namespace kura {

void TKuraTransferStatement::Parse() {
  TKuraSqlParser& p = Parser();
  FOnlyIfExists = p.SkipIfExists();
  FResultTableName = p.ParseTableName();
  FResultExclusive = p.SkipSymbol("EXCLUSIVE");
  // EXPORT writes TO the file, IMPORT reads FROM it.
  p.ExpectSymbol(Kind() == skExportTable ? "TO" : "FROM");
  FResultFile = p.ParseName("file name");
  ParseOptions();
  p.ParseEndOfStatement();
}

char TKuraTransferStatement::ParseCharacter() {
  const std::string text = TKuraDdlGrammar(Context()).ParseConstantText();
  // An empty constant gives '\0'; of a longer one only the first character is kept.
  return text.empty() ? '\0' : text[0];
}

void TKuraTransferStatement::ParseOptions() {
  TKuraSqlParser& p = Parser();
  // Every option may be left out, but those given are only taken in this order: DELIMITER, WITH
  // HEADERS, COLUMNS, DATE, TIME, DECIMAL.
  if (p.SkipSymbol("DELIMITER")) FDelimiter = ParseCharacter();
  if (p.SkipSymbol("WITH")) {
    p.ExpectSymbol("HEADERS");
    FHeaders = true;
  }
  if (p.SkipSymbol("COLUMNS")) {
    p.ErrorIfNotSkipToken('(');
    // The list needs at least one name, with commas between names.
    do {
      FFields.push_back(p.ParseName("column name"));
    } while (p.SkipToken(','));
    p.ErrorIfNotSkipToken(')');
  }
  if (p.SkipSymbol("DATE")) {
    // DATE and TIME take a string literal only, not an expression.
    if (!p.TokenIsString()) p.ExpectedExpressionError("date format string");
    FDateFormat = p.ParseString();
  }
  if (p.SkipSymbol("TIME")) {
    if (!p.TokenIsString()) p.ExpectedExpressionError("time format string");
    FTimeFormat = p.ParseString();
  }
  if (p.SkipSymbol("DECIMAL")) FDecSeparator = ParseCharacter();
}

void TKuraTransferStatement::Prepare() {
  FTarget = std::make_unique<TKuraSqlTarget>(Context().Database(), FResultTableName);
}

void TKuraTransferStatement::Execute() {
  SetRowsAffected(0);
  // Tested before any cursor is opened, so a missing table reports 0 rows.
  if (FOnlyIfExists && !FTarget->Database().TableExists(FTarget->TableName())) return;
  TKuraCursorOptions cursorOptions;
  cursorOptions.Exclusive = FResultExclusive;
  // The cursor closes when it goes out of scope, also when a transfer fails
  // half-way (an import keeps the lines appended before the failing one).
  TKuraCursor cursor(FTarget->Database(), FTarget->TableName(), cursorOptions);
  cursor.OpenCursor();
  TKuraCursorRecords records(cursor);
  const TKuraTextOptions options = TextOptions();
  // Taken after OpenCursor, since the table's fields come from the open cursor.
  const std::vector<TKuraFieldDefinition> fields = TransferFields(cursor);
  if (Kind() == skExportTable) {
    SetRowsAffected(TKuraTextExporter(records).ExportTable(FResultFile, options, fields));
  } else {
    SetRowsAffected(TKuraTextImporter(records).ImportTable(FResultFile, options, fields));
  }
  cursor.CloseCursor();
}

TKuraTextOptions TKuraTransferStatement::TextOptions() const {
  TKuraTextOptions options;
  options.Delimiter = FDelimiter;
  options.Headers = FHeaders;
  options.DecimalSeparator = FDecSeparator;
  options.DateFormat = FDateFormat;
  options.TimeFormat = FTimeFormat;
  options.OnProgress = Context().Events().OnProgress;
  return options;
}

// The COLUMNS list by name (the transfer resolves and checks them), or
// every visible column of the table in its order.
std::vector<TKuraFieldDefinition> TKuraTransferStatement::TransferFields(
    const TKuraCursor& cursor) const {
  std::vector<TKuraFieldDefinition> fields;
  // COLUMNS entries carry only their name; every other definition member stays at its default.
  if (!FFields.empty()) {
    for (const std::string& name : FFields) {
      TKuraFieldDefinition field;
      field.FieldName = name;
      fields.push_back(field);
    }
    return fields;
  }
  const TKuraRecordFields& table = cursor.Fields();
  // Field positions are 1-based; hidden fields are left out of a full transfer.
  for (size_t pos = 1; pos <= table.FieldCount(); ++pos) {
    if (!table.Field(pos).Hidden) fields.push_back(table.Field(pos));
  }
  return fields;
}

std::string TKuraTransferStatement::TableName() const {
  // The written name until Prepare has resolved the target.
  return FTarget ? FTarget->TableName() : FResultTableName;
}

}  // namespace kura
