#include "sql/ddl/TKuraTransferStatement.h"

#include "engine/manager/TKuraDatabaseManager.h"
#include "sql/ddl/TKuraDdlGrammar.h"

namespace kura {

void TKuraTransferStatement::Parse() {
  TKuraSqlParser& p = Parser();
  FOnlyIfExists = p.SkipIfExists();
  FResultTableName = p.ParseTableName();
  FResultExclusive = p.SkipSymbol("EXCLUSIVE");
  p.ExpectSymbol(Kind() == skExportTable ? "TO" : "FROM");
  FResultFile = p.ParseName("file name");
  ParseOptions();
  p.ParseEndOfStatement();
}

char TKuraTransferStatement::ParseCharacter() {
  const std::string text = TKuraDdlGrammar(Context()).ParseConstantText();
  return text.empty() ? '\0' : text[0];
}

void TKuraTransferStatement::ParseOptions() {
  TKuraSqlParser& p = Parser();
  if (p.SkipSymbol("DELIMITER")) FDelimiter = ParseCharacter();
  if (p.SkipSymbol("WITH")) {
    p.ExpectSymbol("HEADERS");
    FHeaders = true;
  }
  if (p.SkipSymbol("COLUMNS")) {
    p.ErrorIfNotSkipToken('(');
    do {
      FFields.push_back(p.ParseName("column name"));
    } while (p.SkipToken(','));
    p.ErrorIfNotSkipToken(')');
  }
  if (p.SkipSymbol("DATE")) {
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
  if (FOnlyIfExists && !FTarget->Database().TableExists(FTarget->TableName())) return;
  ExecuteError(std::string(KuraSqlKindName(Kind())) + " is not supported by this engine yet");
}

std::string TKuraTransferStatement::TableName() const {
  return FTarget ? FTarget->TableName() : FResultTableName;
}

}  // namespace kura
