#include "sql/dml/TKuraDmlStatement.h"

#include <algorithm>
#include <optional>
#include <string>

#include "engine/error/KuraErrorCodes.h"
#include "engine/records/TKuraDataFile.h"
#include "engine/table/TKuraTableManager.h"
#include "engine/types/KuraDataTypes.h"
#include "engine/types/KuraValueCodec.h"
#include "engine/types/KuraValueConversion.h"
#include "sql/dml/TKuraDmlTableLock.h"
#include "sql/select/TKuraSelectPlan.h"
#include "sql/select/TKuraSourcePlan.h"

namespace kura {
namespace {

// The size a string conversion is given when nothing may be cut (the
// column's own limit is checked after it).
constexpr uint32_t kUnlimitedText = 0xFFFFFFFFu;

bool IsOneOf(const TKuraSqlParser& p, std::initializer_list<const char*> words) {
  for (const char* word : words) {
    if (p.CheckTokenSymbol(word)) return true;
  }
  return false;
}

bool HasColumn(const TKuraExprToken& node) {
  if (node.FTokenType == etFIELD) return true;
  for (const TKuraExprToken* child : {node.FLeftExpToken.get(), node.FRightExpToken.get()}) {
    if (child && HasColumn(*child)) return true;
  }
  for (const TKuraExprToken::TPtr& arg : node.FArgumentExpTokens) {
    if (HasColumn(*arg)) return true;
  }
  return false;
}

// The data file's scan runs for the length of one candidate scan (the
// file is shared with the table's other cursors, which read the old way
// again afterwards).
class TScanRuns {
 public:
  explicit TScanRuns(TKuraDataFile& data) : FData(data), FWas(data.ScanRuns()) {
    FData.SetScanRuns(true);
  }
  ~TScanRuns() { FData.SetScanRuns(FWas); }
  TScanRuns(const TScanRuns&) = delete;
  TScanRuns& operator=(const TScanRuns&) = delete;

 private:
  TKuraDataFile& FData;
  bool FWas;
};

bool IsBlobColumn(const TKuraUpdateField& field) {
  return field.FDataType == dtBlob;
}

bool IsTextOrBinary(const TKuraExprToken& value) {
  switch (value.FDataType) {
    case dtUnknown:
    case dtString:
    case dtBlob:
    case dtBytes:
    case dtVarBytes:
      return true;
    default:
      return false;
  }
}

// The bytes a blob column receives for a value: text and binary values as
// they are, anything else as its canonical text.
bool BlobBytes(const TKuraValue& value, std::string& bytes) {
  switch (value.DataType) {
    case dtString:
    case dtBlob:
    case dtBytes:
    case dtVarBytes:
      bytes = value.Bytes;
      return true;
    default:
      return KuraValueToText(value, bytes);
  }
}

}  // namespace

TKuraDmlStatement::TKuraDmlStatement(TKuraSqlContext& context, uint8_t kind)
    : TKuraSqlStatement(context, kind) {}

TKuraDmlStatement::~TKuraDmlStatement() {
  FRowCheck.Disarm();
  FEvaluator.reset();
  FRecord.reset();
  if (!FCursor) return;
  try {
    FCursor->CloseCursor();
  } catch (...) {
    // A close failure after the statement's work cannot be reported here.
  }
}

std::string TKuraDmlStatement::TableName() const {
  return FTarget ? FTarget->TableName() : FTargetName;
}

// --- Parse ---------------------------------------------------------------------

void TKuraDmlStatement::ParseTarget(std::initializer_list<const char*> stopWords) {
  TKuraSqlParser& p = Parser();
  FTargetLine = p.CurLine();
  FTargetColumn = p.CurColumn();
  FTargetName = p.ParseTableName();
  if (p.SkipSymbol("AS")) {
    FAliasName = p.ParseName("table correlation name");
  } else if (p.TokenIsSymbol() && !IsOneOf(p, stopWords)) {
    FAliasName = p.ParseName("table correlation name");
  }
  FExclusive = p.SkipSymbol("EXCLUSIVE");
}

// A column is a name, or a qualifier, '.' and a name. It is read by hand:
// the expression grammar would take "x = 1" of a SET item as a comparison.
TKuraUpdateField TKuraDmlStatement::ParseColumn() {
  TKuraSqlParser& p = Parser();
  auto node = std::make_unique<TKuraExprToken>(etFIELD, eoFIELD);
  node->FLine = p.CurLine();
  node->FColumn = p.CurColumn();
  node->FTokenLiteral = p.TokenLiteralString();
  std::string name = p.ParseName("column name");
  if (p.SkipToken('.')) {
    node->FSourceAlias = name;
    node->FTokenLiteral += "." + p.TokenLiteralString();
    name = p.ParseName("column name");
  }
  node->FFieldName = name;
  TKuraUpdateField field;
  field.FFieldName = name;
  field.FAliasName = node->FSourceAlias;
  field.FExpressionLiteral = node->FTokenLiteral;
  field.FExpressionTokens = std::move(node);
  return field;
}

TKuraUpdateValue TKuraDmlStatement::ParseValue(TKuraParseOptions options) {
  TKuraUpdateValue value;
  value.FExpressionTokens = Parser().ParseExpression1(options);
  value.FExpressionLiteral = value.FExpressionTokens->FTokenLiteral;
  return value;
}

void TKuraDmlStatement::ParseJoins(int openParens) {
  FJoin = std::make_unique<TKuraDmlJoin>(Context(), FTargetName, FAliasName);
  if (!FJoin->Parse(openParens)) FJoin.reset();
}

void TKuraDmlStatement::ParseWhere() {
  if (!Parser().SkipSymbol("WHERE")) return;
  TKuraSqlParser::TSubSelectScope scope(Parser(), [this](TKuraParseOptions) {
    FSubSelects.push_back(std::make_unique<TKuraSubSelect>(Context()));
    return FSubSelects.back()->Parse();
  });
  FWhere = Parser().ParseExpression1(pmAllowExtPredicates | pmAllowParameters | pmAllowSubSelects |
                                     pmAllowTableQualifier);
  FWhereText = FWhere->FTokenLiteral;
}

void TKuraDmlStatement::ParseOptions(bool joinOptions, bool commitRead) {
  TKuraSqlParser& p = Parser();
  if (commitRead || p.SkipSymbol("COMMIT")) {
    if (p.SkipSymbol("INTERVAL")) {
      FCommit.Interval = p.ParseInteger();
      FCommit.IntervalSet = true;
      FCommit.Flush = p.SkipSymbol("FLUSH");
    } else if (p.SkipSymbol("FLUSH")) {
      FCommit.Flush = true;
    } else {
      p.ExpectedExpressionError("INTERVAL and/or FLUSH");
    }
  }
  if (!joinOptions) return;
  FJoinOptions.NoJoinOptimize = p.SkipSymbol("NOJOINOPTIMIZE");
  FJoinOptions.JoinOptimizeCosts = p.SkipSymbol("JOINOPTIMIZECOSTS");
  FJoinOptions.NoWhereJoins = p.SkipSymbol("NOWHEREJOINS");
}

// --- Prepare -------------------------------------------------------------------

void TKuraDmlStatement::OpenTarget() {
  FTarget = std::make_unique<TKuraSqlTarget>(Context().Database(), FTargetName);
  TKuraCursorOptions options;
  options.Exclusive = FExclusive;
  options.SourceTable = true;
  FCursor = std::make_unique<TKuraCursor>(FTarget->Database(), FTarget->TableName(), options);
  FCursor->OpenCursor();
  FRecord = std::make_unique<TKuraDmlTargetRecord>(FCursor->TableManager(), FTarget->TableName(),
                                                   FAliasName);
  FEvaluator = std::make_unique<TKuraExprEvaluator>(FRecord.get());
  FEvaluator->SetErrorCode(KURA_SQLEXEC);
  if (FJoin) FJoin->Open();
}

void TKuraDmlStatement::ResolveColumn(TKuraUpdateField& field) {
  TKuraExprFieldInfo info;
  if (!FRecord->FindField(field.FFieldName, field.FAliasName, info)) {
    if (FJoin && FJoin->Source().FindField(field.FFieldName, field.FAliasName, info)) {
      Context().Verifier().GeneralError(
          *field.FExpressionTokens,
          "Only columns from the table being updated can be assigned a value");
    }
    Context().Verifier().ExpectedTokenTypesError(*field.FExpressionTokens, "column name",
                                                 field.FExpressionLiteral);
  }
  const TKuraFieldDefinition& def = FCursor->Fields().Field(size_t(info.FieldNumber));
  field.FFieldName = def.FieldName;
  field.FFieldNum = uint16_t(info.FieldNumber);
  field.FDataType = def.DataType;
  field.FSubType = def.SubType;
  field.FDataSize = def.DataSize;
  field.FDataDecimals = def.DataDecimals;
  if (IsBlobColumn(field)) FHasBlobFields = true;
}

// The value is verified as the right side of "<column constant> = value":
// the comparison rules give parameters their type, convert date and time
// literals and refuse what the column cannot take. BLOB and graphic
// columns take text and binary values.
void TKuraDmlStatement::VerifyValue(const TKuraUpdateField& field, TKuraUpdateValue& value,
                                    bool resolveColumns) {
  TKuraExprVerifier& verifier = Context().Verifier();
  verifier.SetRecord(resolveColumns ? Columns() : nullptr);
  const bool binaryBlob = IsBlobColumn(field) && field.FSubType != sbMemo;
  auto compare = std::make_unique<TKuraExprToken>(etBINARY, eoEQ);
  auto column = std::make_unique<TKuraExprToken>(etCONST, eoCONST);
  column->FTokenLiteral = field.FExpressionLiteral;
  column->FDataType = binaryBlob ? uint8_t(dtString) : field.FDataType;
  column->FSubType = binaryBlob ? uint8_t(sbNone) : field.FSubType;
  column->FDataSize = binaryBlob ? 0 : field.FDataSize;
  column->FDataDecimals = field.FDataDecimals;
  column->FValue = TKuraValue::Null(column->FDataType, column->FSubType, column->FDataSize);
  compare->FLeftExpToken = std::move(column);
  compare->FRightExpToken = std::move(value.FExpressionTokens);
  try {
    if (binaryBlob) {
      verifier.VerifyExpression(compare->FRightExpToken, false, false, false);
      if (!IsTextOrBinary(*compare->FRightExpToken)) {
        verifier.ExpectedTokenTypesError(*compare->FRightExpToken,
                                         "String, Bytes, VarBytes, Memo or BLOB expression",
                                         compare->FRightExpToken->FTokenLiteral);
      }
    } else {
      verifier.VerifyExpression(compare, false, false, true);
    }
  } catch (...) {
    verifier.SetRecord(nullptr);
    throw;
  }
  verifier.SetRecord(nullptr);
  value.FExpressionTokens = std::move(compare->FRightExpToken);
  value.FExpressionTokens->FUpperExpToken = nullptr;
}

const IKuraExprRecord* TKuraDmlStatement::Columns() const {
  return FJoin ? static_cast<const IKuraExprRecord*>(&FJoin->Source()) : FRecord.get();
}

void TKuraDmlStatement::PrepareWhere() {
  for (const auto& sub : FSubSelects) sub->Prepare();
  if (FJoin) {
    FWhereHasColumns = FWhere != nullptr;
    FJoin->Source().SetNoWhereJoins(FJoinOptions.NoWhereJoins);
    return FJoin->Prepare(std::move(FWhere));
  }
  if (!FWhere) return;
  TKuraExprVerifier& verifier = Context().Verifier();
  verifier.SetRecord(FRecord.get());
  try {
    verifier.VerifyExpression(FWhere, true, false, true);
    if (FWhere->FDataType != dtBoolean) {
      verifier.ExpectedTokenTypesError(*FWhere, "Boolean expression", FWhereText);
    }
  } catch (...) {
    verifier.SetRecord(nullptr);
    throw;
  }
  verifier.SetRecord(nullptr);
  FWhereHasColumns = HasColumn(*FWhere);
}

// --- Execute -------------------------------------------------------------------

bool TKuraDmlStatement::WherePasses() {
  return !FWhere || FEvaluator->EvaluateCondition(*FWhere);
}

std::vector<uint32_t> TKuraDmlStatement::Candidates(const std::function<void()>& atRow) {
  std::vector<uint32_t> rows;
  for (const auto& sub : FSubSelects) sub->Run();
  if (FJoin) {
    // With values to compute (UPDATE) every passing combination counts.
    FJoin->Scan(
        [&](uint32_t n) {
          rows.push_back(n);
          if (atRow) atRow();
        },
        bool(atRow));
    PlanWhere(&FJoin->Source());
    return rows;
  }
  // A condition that reads no column is the same for every row.
  if (FWhere && !FWhereHasColumns && !WherePasses()) {
    PlanWhere(nullptr);
    return rows;
  }
  // The target's rows are read by a row source of their own: straight from
  // the data file with read-ahead, or through an index range when WHERE
  // bounds an indexed column. Its copy of WHERE carries the bound
  // parameter values; the target's field numbers are its own.
  FRowCheck.Arm(FWhere.get(), FCursor->Fields(), *FEvaluator);
  TKuraRowSource scan;
  scan.AddTable(FTargetName, FAliasName, jtNone);
  scan.Open(Context().Database());
  if (FWhere && FWhereHasColumns) scan.SetWhere(FWhere->Copy());
  const TKuraSourceTable& table = scan.Table(0);
  {
    // Every slot is read once: in runs past the block cache.
    const TScanRuns runs(table.Cursor().TableManager().DataFile());
    scan.Scan([&] {
      rows.push_back(table.CurrentRecordNumber());
      return true;
    });
  }
  PlanWhere(&scan);
  return rows;
}

bool TKuraDmlStatement::LockCandidate(uint32_t n, std::span<uint8_t> record) {
  if (!FCursor->EditPhysicalRecord(n, record)) return false;
  FRecord->SetRecord(record, n);
  bool passes = false;
  try {
    passes = FJoin ? WherePasses() : FRowCheck.Passes(record);
  } catch (...) {
    FCursor->CancelRecord();
    throw;
  }
  if (!passes) FCursor->CancelRecord();
  return passes;
}

TKuraValue TKuraDmlStatement::Evaluate(TKuraUpdateValue& value) {
  if (FJoin) {
    FJoin->Source().Evaluate(*value.FExpressionTokens);
  } else {
    FEvaluator->Evaluate(*value.FExpressionTokens);
  }
  return value.FExpressionTokens->FValue;
}

void TKuraDmlStatement::StoreValue(std::span<uint8_t> record, const TKuraUpdateField& field,
                                   const TKuraValue& value, std::string_view literal,
                                   bool truncateBlob) {
  const TKuraRecordFields& fields = FCursor->Fields();
  const size_t pos = field.FFieldNum;
  const auto mismatch = [&] {
    std::string text(literal);
    if (text.empty() && !KuraValueToText(value, text)) text = "<binary>";
    ExecuteError("Internal error: type mismatch between column " + field.FFieldName +
                 " and constant value " + text + " in " + std::string(KuraSqlKindName(Kind())) +
                 " statement");
  };
  if (IsBlobColumn(field)) {
    std::string bytes;
    if (!value.IsNull && !BlobBytes(value, bytes)) mismatch();
    if (!truncateBlob && value.IsNull) return fields.PutNull(record, pos);
    FCursor->OpenBlob(pos, record, 2);
    if (truncateBlob) FCursor->TruncateBlob(pos, record, 0);
    if (!bytes.empty()) {
      FCursor->PutBlob(pos, record, 0,
                       {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
    }
    return;
  }
  if (value.IsNull) return fields.PutNull(record, pos);
  const bool sameType = value.DataType == field.FDataType &&
                        (field.FDataType != dtBCD || value.Decimals == field.FDataDecimals);
  if (sameType) {
    if (field.FDataType == dtString) CheckTextFits(field, value.Text());
    return fields.PutField(record, pos, value);
  }
  if (KuraIsIntegerType(field.FDataType) && !FitsIntegerColumn(value, field.FDataType)) {
    std::string text;
    if (!KuraValueToText(value, text)) text = literal;
    ExecuteError("Value " + text + " is out of range for column " + field.FFieldName + " in " +
                 std::string(KuraSqlKindName(Kind())) + " statement");
  }
  // A string column converts without its limit first, so that text too long
  // for it is refused below rather than cut by the conversion.
  const uint32_t size = field.FDataType == dtString ? kUnlimitedText : field.FDataSize;
  TKuraValue converted;
  if (!KuraConvertValue(value, {field.FDataType, field.FSubType, size, field.FDataDecimals},
                        converted) ||
      converted.IsNull) {
    mismatch();
  }
  if (field.FDataType == dtString) CheckTextFits(field, converted.Text());
  fields.PutField(record, pos, converted);
}

// Whether `value` taken as a whole number (a fraction cut toward zero, text
// read as digits, a boolean as 1 or 0) lies within the integer column's
// type. The conversion alone keeps only the low bytes of a wider number,
// which would store another number than the one given. A value that is no
// number at all passes here; the conversion then refuses it.
bool TKuraDmlStatement::FitsIntegerColumn(const TKuraValue& value, uint8_t dataType) {
  TKuraValue wide;
  if (!KuraConvertValue(value, {dtLargeInt, sbNone, 8, 0}, wide) || wide.IsNull) return true;
  return KuraIntegerFits(dataType, wide.AsInt64());
}

// A string column takes the whole text or refuses it: text longer than the
// column would lose its end without a word to anyone. What storing drops
// anyway does not count: the text after a NUL byte, and the trailing blanks
// of a VARCHAR.
void TKuraDmlStatement::CheckTextFits(const TKuraUpdateField& field, std::string_view text) const {
  text = text.substr(0, std::min(text.size(), text.find('\0')));
  if (field.FSubType != sbFixedChar) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  }
  const size_t limit = field.FDataSize > 0 ? field.FDataSize - 1u : 0u;
  if (text.size() <= limit) return;
  ExecuteError("Value of column " + field.FFieldName + " is too long: " +
               std::to_string(text.size()) + " bytes, at most " + std::to_string(limit) +
               " bytes allowed in " + std::string(KuraSqlKindName(Kind())) + " statement");
}

void TKuraDmlStatement::RunInTransaction(
    const std::function<void(TKuraDmlTransaction&)>& changeRows) {
  SetRowsAffected(0);
  TKuraDmlTransaction transaction(*FCursor, FCommit);
  try {
    {
      std::optional<TKuraDmlTableLock> lock;
      if (transaction.OwnTransaction()) lock.emplace(*FCursor);
      changeRows(transaction);
    }
    transaction.Finish();
  } catch (const EKuraAbort&) {
    transaction.Abort();
  }
  SetRowsAffected(transaction.RowsAffected());
}

void TKuraDmlStatement::PlanWhere(const TKuraRowSource* source) {
  if (!Context().GeneratePlan()) return;
  TKuraSqlPlan& plan = Context().Plan();
  if (source == nullptr) {
    // WHERE reads no column and is false: no row was read.
    if (FWhere) {
      plan.Section("Scan Expression Execution");
      plan.Expression(FWhereText, "reads no column and is false, so no row of the table " +
                                      FTargetName + " is read");
    }
    return;
  }
  TKuraSourcePlan sections(plan, *source, FJoinOptions);
  sections.WriteTables();
  TKuraSelectPlan::WriteSubQueries(plan, FSubSelects, FSubSelects.size(), sections);
  sections.WriteJoins();
  sections.WriteWhere();
  sections.WriteScan();
}

}  // namespace kura
