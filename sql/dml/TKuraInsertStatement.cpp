#include "sql/dml/TKuraInsertStatement.h"

namespace kura {
namespace {

constexpr const char* kCountMismatch =
    "The number of columns must match match the number of values";

}  // namespace

void TKuraInsertStatement::Parse() {
  TKuraSqlParser& p = Parser();
  p.ExpectSymbol("INTO");
  ParseTarget({"EXCLUSIVE", "VALUES", "SELECT"});
  if (p.SkipToken('(')) {
    if (p.CheckTokenSymbol("SELECT")) {
      ExecuteError("INSERT with a SELECT is not supported by this engine yet");
    }
    do {
      FUpdateFields.push_back(ParseColumn());
    } while (p.SkipToken(','));
    p.ErrorIfNotSkipToken(')');
  }
  if (p.SkipSymbol("VALUES")) {
    ParseValues();
  } else if (p.CheckTokenSymbol("SELECT")) {
    ExecuteError("INSERT with a SELECT is not supported by this engine yet");
  } else {
    p.ExpectedExpressionError("VALUES or SELECT");
  }
  ParseOptions(false);
  p.ParseEndOfStatement();
}

void TKuraInsertStatement::ParseValues() {
  TKuraSqlParser& p = Parser();
  p.ErrorIfNotSkipToken('(');
  do {
    FUpdateValues.push_back(ParseValue(pmAllowExtPredicates | pmAllowParameters));
  } while (p.SkipToken(','));
  p.ErrorIfNotSkipToken(')');
}

void TKuraInsertStatement::AllColumns() {
  FAllColumns = true;
  const TKuraRecordFields& fields = Target().Fields();
  for (size_t pos = 1; pos <= fields.FieldCount(); ++pos) {
    const TKuraFieldDefinition& def = fields.Field(pos);
    if (def.Hidden) continue;
    TKuraUpdateField field;
    field.FFieldName = def.FieldName;
    field.FExpressionLiteral = def.FieldName;
    auto node = std::make_unique<TKuraExprToken>(etFIELD, eoFIELD);
    node->FFieldName = def.FieldName;
    node->FTokenLiteral = def.FieldName;
    node->FLine = FTargetLine;
    node->FColumn = FTargetColumn;
    field.FExpressionTokens = std::move(node);
    FUpdateFields.push_back(std::move(field));
  }
}

// Raised at the last column when values are left over, else at the first
// column without a value; an implicit column list has no text of its own,
// so there the surplus or last value carries the error.
void TKuraInsertStatement::CheckCounts() const {
  const size_t columns = FUpdateFields.size();
  const size_t values = FUpdateValues.size();
  if (columns == values) return;
  const TKuraExprToken* at = nullptr;
  if (FAllColumns) {
    at = FUpdateValues[values > columns ? columns : values - 1].FExpressionTokens.get();
  } else {
    at = FUpdateFields[values > columns ? columns - 1 : values].FExpressionTokens.get();
  }
  Context().Verifier().GeneralError(*at, kCountMismatch);
}

void TKuraInsertStatement::Prepare() {
  OpenTarget();
  if (FUpdateFields.empty()) AllColumns();
  for (TKuraUpdateField& field : FUpdateFields) ResolveColumn(field);
  CheckCounts();
  for (size_t i = 0; i < FUpdateFields.size(); ++i) {
    VerifyValue(FUpdateFields[i], FUpdateValues[i], false);
  }
}

void TKuraInsertStatement::Execute() {
  SetRowsAffected(0);
  TKuraCursor& target = Target();
  std::vector<uint8_t> record = target.NewRecordBuffer();
  target.InitRecord(record);
  try {
    for (size_t i = 0; i < FUpdateFields.size(); ++i) {
      StoreValue(record, FUpdateFields[i], Evaluate(FUpdateValues[i]),
                 FUpdateValues[i].FExpressionLiteral, false);
    }
    target.AppendRecord(record);
  } catch (...) {
    if (FHasBlobFields) target.CancelAllBlobs(record);
    throw;
  }
  SetRowsAffected(1);
}

}  // namespace kura
