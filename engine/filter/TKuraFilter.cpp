// TKuraFilter: preparation, classification with costs, and building the
// set of passing records; see the header for the rules.
#include "engine/filter/TKuraFilter.h"

#include <algorithm>
#include <stdexcept>

#include "engine/error/EKuraEngineError.h"
#include "engine/error/KuraErrorCodes.h"
#include "engine/error/TKuraErrorState.h"
#include "engine/expr/TKuraExprParser.h"
#include "engine/expr/TKuraExprPreparer.h"
#include "engine/expr/TKuraExprVerifier.h"
#include "engine/file/EKuraForeignChange.h"
#include "engine/filter/TKuraRecordMatcher.h"
#include "engine/records/TKuraRecord.h"
#include "engine/types/KuraDataTypes.h"

namespace kura {

// Per-node result of classification, held in FPlans under the node's address and replaced whenever
// the node is classified again. Build reads it to choose between a constant test, a scan and key
// ranges.
struct TKuraFilter::TPlan {
  TKuraOptimizeLevel Level = olNone;
  int Index = -1;           // index slot of an optimised predicate
  int64_t Count = 0;        // estimated matching records
  int64_t Cost = 0;         // estimated bytes read
  bool Constant = false;    // no column: evaluated once
  bool Verify = false;      // index candidates are evaluated
  bool Complement = false;  // live records less the key ranges' (then verified) ones
  bool LeftFirst = true;    // AND: build the left side first
  // Key ranges of the index at Index whose union gives the predicate's keys. BuildFromIndex sets
  // their bits into Keys, and Optimised sums their key counts.
  std::vector<TKuraFieldRange> Ranges;
  std::optional<TKuraSparseBitmap> Keys;  // the key ranges' records, cached
};

namespace {

// Recurses through left, right and every argument. A subtree with no etFIELD anywhere gives one
// answer for every record, so Classify marks it Constant.
bool HasColumn(const TKuraExprToken& node) {
  if (node.FTokenType == etFIELD) return true;
  if (node.FLeftExpToken && HasColumn(*node.FLeftExpToken)) return true;
  if (node.FRightExpToken && HasColumn(*node.FRightExpToken)) return true;
  for (const auto& arg : node.FArgumentExpTokens) {
    if (arg && HasColumn(*arg)) return true;
  }
  return false;
}

bool IsComparison(TKuraExprOperator op) {
  return op == eoEQ || op == eoNE || op == eoLT || op == eoLE || op == eoGT || op == eoGE;
}

bool IsBinary(const TKuraExprToken& node, TKuraExprOperator op) {
  return node.FTokenType == etBINARY && node.FTokenOperator == op && node.FLeftExpToken &&
         node.FRightExpToken;
}

// A range over non-null values in which an absent bound leaves that end open: ValueRange(nullopt,
// true, x, false, false) is every value below x.
TKuraFieldRange ValueRange(std::optional<std::vector<uint8_t>> low, bool lowInclusive,
                           std::optional<std::vector<uint8_t>> high, bool highInclusive,
                           bool nulls) {
  TKuraFieldRange range;
  range.Nulls = nulls;
  range.Values = true;
  range.Low = std::move(low);
  range.LowInclusive = lowInclusive;
  range.High = std::move(high);
  range.HighInclusive = highInclusive;
  return range;
}

// A range with no bounds: NullRange(true, true) covers every key of an index, which is how Live
// uses it.
TKuraFieldRange NullRange(bool nulls, bool values) {
  TKuraFieldRange range;
  range.Nulls = nulls;
  range.Values = values;
  return range;
}

}  // namespace

// Any type not listed returns false, so ChooseIndex never picks an index for a column of that
// type.
bool TKuraFilter::KeyOrderedType(uint8_t dataType) {
  switch (dataType) {
    case dtString:
    case dtDate:
    case dtBoolean:
    case dtSmallInt:
    case dtInteger:
    case dtFloat:
    case dtTime:
    case dtTimestamp:
    case dtWord:
    case dtLargeInt:
      return true;
    default:
      return false;
  }
}

TKuraFilter::TKuraFilter(TKuraFilterOptions options) : FOptions(options) {}

TKuraFilter::~TKuraFilter() = default;

// --- Preparation ---

TKuraOptimizeLevel TKuraFilter::Prepare(std::string_view expression, TKuraTableManager& table) {
  // Errors name ErrorTableName when it is set, else the table's own name.
  const std::string dbName = table.Database().ProperDatabaseName();
  const std::string tableName =
      table.ErrorTableName().empty() ? table.TableName() : table.ErrorTableName();
  // An empty or whitespace-only expression raises KURA_INVALIDFILTER before the parser runs.
  if (expression.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    KuraRaise(
        KURA_INVALIDFILTER,
        {.DatabaseName = dbName, .TableName = tableName, .Message = "invalid filter specified"});
  }
  TKuraExprParser parser;
  parser.SetErrorInfo(KURA_INVALIDFILTER, dbName, tableName, "filter expression");
  parser.SetExpression(expression, 1, 1);
  parser.NextToken();
  return Prepare(parser.ParseExpression1(pmAllowExtPredicates), expression, table);
}

TKuraOptimizeLevel TKuraFilter::Prepare(TKuraExprToken::TPtr tree, std::string_view text,
                                        TKuraTableManager& table) {
  const std::string dbName = table.Database().ProperDatabaseName();
  const std::string tableName =
      table.ErrorTableName().empty() ? table.TableName() : table.ErrorTableName();
  // Everything is built in locals and moved into members only after verification and preparation
  // succeed, so a raise leaves an earlier prepared filter unchanged. The record points at blobs
  // and the evaluator points at the record. Moving the unique_ptrs keeps those objects where they
  // are, so the pointers stay valid.
  auto blobs = table.BlobFile()
                   ? std::make_unique<TKuraRecordBlobs>(table.DataFile(), *table.BlobFile())
                   : nullptr;
  auto record = std::make_unique<TKuraRecordExprRecord>(table.DataFile().Fields(),
                                                        table.IndexFile().LocaleID(), blobs.get());
  auto evaluator = std::make_unique<TKuraExprEvaluator>(record.get());
  TKuraExprVerifier verifier;
  verifier.SetErrorInfo(KURA_INVALIDFILTER, dbName, tableName, "filter expression");
  verifier.SetRecord(record.get());
  verifier.VerifyFilter(tree);
  TKuraExprPreparer(*evaluator, FOptions.CaseInsensitive, FOptions.NoPartialCompare).Prepare(tree);

  FTable = &table;
  FFilterExpr = std::string(text);
  FFilterTokens = std::move(tree);
  FBlobs = std::move(blobs);
  FRecord = std::move(record);
  FEvaluator = std::move(evaluator);
  return SetOptimizeLevel();
}

TKuraOptimizeLevel TKuraFilter::SetOptimizeLevel() {
  // Every plan, index range and live set is dropped first, since a slot chosen earlier may no
  // longer name the same index. The filter's level is its root's level.
  if (!FFilterTokens) throw std::logic_error("filter not prepared");
  FPlans.clear();
  FRanges.clear();
  FLive.reset();
  Classify(*FFilterTokens);
  FOptimizeLevel = PlanOf(*FFilterTokens).Level;
  return FOptimizeLevel;
}

// --- Classification ---

TKuraFilter::TPlan& TKuraFilter::PlanOf(const TKuraExprToken& node) {
  // A missing entry is created empty. Plans are held by unique_ptr, so a reference stays valid
  // when later insertions rehash the map; Classify relies on this while it classifies the
  // children.
  std::unique_ptr<TPlan>& plan = FPlans[&node];
  if (!plan) plan = std::make_unique<TPlan>();
  return *plan;
}

// Unlike PlanOf, this never inserts; a node with no plan reads as olNone.
TKuraOptimizeLevel TKuraFilter::LevelOf(const TKuraExprToken& node) const {
  const auto it = FPlans.find(&node);
  return it == FPlans.end() ? olNone : it->second->Level;
}

int TKuraFilter::IndexOf(const TKuraExprToken& node) const {
  const auto it = FPlans.find(&node);
  return it == FPlans.end() || it->second->Level == olNone ? -1 : it->second->Index;
}

uint32_t TKuraFilter::PhysicalRecords() const {
  return FTable->DataFile().PhysicalRecordsUsed();
}

// A scan reads every physical record: 1000 slots of 200 bytes give Count 1000 and Cost 200000.
void TKuraFilter::Unoptimised(TPlan& plan) const {
  plan.Level = olNone;
  plan.Count = PhysicalRecords();
  plan.Cost = plan.Count * FTable->DataFile().RecordSize();
}

// Under AND, used for the side built second. That side is only evaluated on the other side's
// candidates, so its count and cost become theirs.
void TKuraFilter::Demote(TPlan& plan, int64_t count) const {
  plan.Level = olNone;
  plan.Count = count;
  plan.Cost = count * FTable->DataFile().RecordSize();
}

void TKuraFilter::Classify(TKuraExprToken& node) {
  // Resetting drops the ranges, Keys and flags left from an earlier classification.
  // ClassifyPredicate may fill Index or Ranges before giving up, so the plan is reset again before
  // it is marked unoptimised.
  TPlan& plan = PlanOf(node);
  plan = TPlan();
  if (!HasColumn(node)) {
    plan.Constant = true;
    Unoptimised(plan);
  } else if (IsBinary(node, eoAND)) {
    ClassifyAnd(node, plan);
  } else if (IsBinary(node, eoOR)) {
    ClassifyOr(node, plan);
  } else if (!ClassifyPredicate(node, plan)) {
    plan = TPlan();
    Unoptimised(plan);
  }
}

// Ties go left; a higher TKuraOptimizeLevel value is taken as the better level.
bool TKuraFilter::FirstIsLeft(const TPlan& left, const TPlan& right) const {
  return left.Level >= right.Level;
}

void TKuraFilter::ClassifyAnd(TKuraExprToken& node, TPlan& plan) {
  Classify(*node.FLeftExpToken);
  Classify(*node.FRightExpToken);
  TPlan& left = PlanOf(*node.FLeftExpToken);
  TPlan& right = PlanOf(*node.FRightExpToken);
  plan.LeftFirst = FirstIsLeft(left, right);
  // Without costs, Cost stays 0 and only the levels order the sides.
  if (FOptions.Costs) {
    if (left.Cost == right.Cost) {
      plan.LeftFirst = true;
      plan.Cost = left.Cost;
    } else {
      plan.LeftFirst = left.Cost < right.Cost;
      TPlan& cheaper = plan.LeftFirst ? left : right;
      TPlan& dearer = plan.LeftFirst ? right : left;
      // Example: left has Cost 4000 and Count 10, and right is unoptimised at 1000 records x 200
      // bytes = 200000. Left goes first, and since 10 x 200 = 2000 < 200000, right is demoted to
      // Count 10 and Cost 2000.
      if (cheaper.Count * FTable->DataFile().RecordSize() < dearer.Cost) {
        Demote(dearer, cheaper.Count);
      }
      plan.Cost = left.Cost + right.Cost;
    }
  }
  // The levels are combined after any demotion, so a demoted side counts as olNone here. Count
  // takes the smaller side as the estimate of the intersection.
  plan.Level = EvaluateAndOptimizeLevels(left.Level, right.Level);
  plan.Count = std::min(left.Count, right.Count);
}

// If either side cannot use an index, the whole OR is scanned. Otherwise counts and costs add, so
// a record matching both sides is counted twice.
void TKuraFilter::ClassifyOr(TKuraExprToken& node, TPlan& plan) {
  Classify(*node.FLeftExpToken);
  Classify(*node.FRightExpToken);
  const TPlan& left = PlanOf(*node.FLeftExpToken);
  const TPlan& right = PlanOf(*node.FRightExpToken);
  plan.Level = EvaluateOrOptimizeLevels(left.Level, right.Level);
  if (plan.Level == olNone) return Unoptimised(plan);
  plan.Count = left.Count + right.Count;
  plan.Cost = left.Cost + right.Cost;
}

// Comparisons arrive as etBINARY or as etCOMPARE, which may carry a prefix length. IN and BETWEEN
// arrive as etEXTBINARY with the column first, and BETWEEN needs exactly three arguments. Anything
// else, NOT included, is left unoptimised.
bool TKuraFilter::ClassifyPredicate(TKuraExprToken& node, TPlan& plan) {
  const TKuraExprOperator op = node.FTokenOperator;
  if ((node.FTokenType == etBINARY || node.FTokenType == etCOMPARE) && IsComparison(op)) {
    return ClassifyComparison(node, plan);
  }
  if (node.FTokenType != etEXTBINARY || node.ArgumentCount() < 2) return false;
  if (op == eoIN || op == eoNOTIN) return ClassifyIn(node, plan);
  if ((op == eoBETWEEN || op == eoNOTBETWEEN) && node.ArgumentCount() == 3) {
    return ClassifyBetween(node, plan);
  }
  return false;
}

// UPPER(col) or LOWER(col) is accepted only for a case-insensitive comparison. Any other operand
// gives nullptr, which leaves the predicate unoptimised.
const TKuraExprToken* TKuraFilter::ColumnOf(const TKuraExprToken& operand,
                                            bool caseInsensitive) const {
  if (operand.FTokenType == etFIELD) return &operand;
  const bool caseFunction = operand.FTokenOperator == eoUPPER || operand.FTokenOperator == eoLOWER;
  if (caseInsensitive && caseFunction && operand.ArgumentCount() == 1 &&
      operand.Argument(0).FTokenType == etFIELD) {
    return &operand.Argument(0);
  }
  return nullptr;
}

// The smallest index led by the column, of the case sensitivity a string
// comparison needs (-1: none, or a type whose keys cannot answer it).
int TKuraFilter::ChooseIndex(const TKuraExprToken& column, bool caseInsensitive) const {
  const bool text = column.FDataType == dtString;
  if (!KeyOrderedType(column.FDataType) || column.FFieldNumber < 1) return -1;
  TKuraIndexFile& file = FTable->IndexFile();
  if (text && file.LocaleID() != 0) return -1;
  int best = -1;
  for (size_t slot = 0; slot <= file.IndexCount() && slot < TKuraIndexFile::TextSlot; ++slot) {
    const TKuraIndexDefinition& def = file.GetIndexDefinition(slot);
    if (def.KeyFieldCount == 0 || def.KeyFields[0] != column.FFieldNumber) continue;
    if (text && def.KeyCaseInsensitive != caseInsensitive) continue;
    if (best < 0 || file.Layout(slot).KeySize() < file.Layout(size_t(best)).KeySize()) {
      best = int(slot);
    }
  }
  return best;
}

// No conversion is tried: a constant of another type, or one marked FInvalidValue, leaves the
// predicate to record-by-record evaluation. NULL is usable with a column of any type.
bool TKuraFilter::UsableConstant(const TKuraExprToken& constant,
                                 const TKuraExprToken& column) const {
  if (constant.FTokenType != etCONST || constant.FInvalidValue) return false;
  return constant.FValue.IsNull || constant.FValue.DataType == column.FDataType;
}

// The key ranges of `column op constant` with the evaluator's NULL rules:
// a NULL string orders as the empty string; other NULLs only meet =, <=
// and >= NULL.
bool TKuraFilter::Ranges(TKuraExprOperator op, const TKuraExprToken& constant, bool text,
                         TPlan& plan) {
  std::vector<TKuraFieldRange>& out = plan.Ranges;
  // Example: on an integer column, > NULL sets neither flag, pushes no range and so selects
  // nothing. On a string column the same gives every non-null value.
  if (constant.FValue.IsNull) {
    const bool nulls = op == eoEQ || op == eoGE || op == eoLE;
    const bool values = op == eoNE || (text && (op == eoGE || op == eoGT));
    if (nulls || values) out.push_back(NullRange(nulls, values));
    return true;
  }
  // Low and High are the key images bounding the constant. Exact is false when no stored record
  // holds the constant unchanged.
  const TKuraFieldImages images = RangeOf(plan.Index).Images(constant.FValue);
  // A constant no record can store unchanged bounds only its equality.
  if (!images.Exact && op != eoEQ) return false;
  if (!images.Exact) plan.Verify = true;
  switch (op) {
    case eoEQ:
      out.push_back(ValueRange(images.Low, true, images.High, true, false));
      break;
    // Values below Low (with NULLs) or above High. For example, integer x <> 5 gives (open, img 5)
    // and (img 5, open).
    case eoNE:
      out.push_back(ValueRange(std::nullopt, true, images.Low, false, true));
      out.push_back(ValueRange(images.High, false, std::nullopt, true, false));
      break;
    // NULLs join the lower side only for strings, since a NULL string orders as the empty string.
    case eoLT:
      out.push_back(ValueRange(std::nullopt, true, images.Low, false, text));
      break;
    case eoLE:
      out.push_back(ValueRange(std::nullopt, true, images.High, true, text));
      break;
    case eoGT:
      out.push_back(ValueRange(images.High, false, std::nullopt, true, false));
      break;
    default:  // eoGE
      out.push_back(ValueRange(images.Low, true, std::nullopt, true, false));
  }
  return true;
}

// Only the left operand may be the column and only the right the constant, so `5 = x` is not
// optimised.
bool TKuraFilter::ClassifyComparison(TKuraExprToken& node, TPlan& plan) {
  if (!node.FLeftExpToken || !node.FRightExpToken) return false;
  const bool caseInsensitive = node.FCaseInsensitive;
  const int32_t partial = node.FTokenType == etCOMPARE ? node.FPartialLength : 0;
  const TKuraExprToken* column = ColumnOf(*node.FLeftExpToken, caseInsensitive);
  const TKuraExprToken& constant = *node.FRightExpToken;
  if (!column || !UsableConstant(constant, *column)) return false;
  plan.Index = ChooseIndex(*column, caseInsensitive);
  if (plan.Index < 0) return false;
  const bool text = column->FDataType == dtString;
  const TKuraExprOperator op = node.FTokenOperator;
  if (partial > 0) {
    // A prefix: the keys that begin with it, for <> the live records less
    // the non-matching among them.
    if ((op != eoEQ && op != eoNE) || constant.FValue.IsNull) return false;
    // Prefix 'ab*' gives one range over the keys beginning with 'ab'; for <> the plan takes its
    // complement.
    auto [low, high] = RangeOf(plan.Index).PrefixImages(constant.FValue);
    plan.Ranges.push_back(ValueRange(std::move(low), true, std::move(high), true, false));
    plan.Complement = op == eoNE;
    plan.Verify = caseInsensitive || !RangeOf(plan.Index).Images(constant.FValue).Exact;
  } else if (caseInsensitive && (op == eoEQ || op == eoNE)) {
    if (!Ranges(eoEQ, constant, text, plan)) return false;
    plan.Complement = op == eoNE && !constant.FValue.IsNull;
    if (!plan.Complement && op == eoNE) return false;
    plan.Verify = true;
  } else {
    if (!Ranges(op, constant, text, plan)) return false;
    // Ranges may already have set Verify for an inexact equality.
    plan.Verify = plan.Verify || caseInsensitive;
  }
  Optimised(plan);
  return true;
}

// Each item adds its equality ranges to one union, and a single unusable item abandons the whole
// IN. NOT IN is the live records outside that union, plus the verified ones inside it when Verify
// is set.
bool TKuraFilter::ClassifyIn(TKuraExprToken& node, TPlan& plan) {
  const bool caseInsensitive = node.FCaseInsensitive;
  const TKuraExprToken* column = ColumnOf(node.Argument(0), caseInsensitive);
  if (!column) return false;
  plan.Index = ChooseIndex(*column, caseInsensitive);
  if (plan.Index < 0) return false;
  const bool text = column->FDataType == dtString;
  for (size_t i = 1; i < node.ArgumentCount(); ++i) {
    const TKuraExprToken& item = node.Argument(i);
    if (!UsableConstant(item, *column) || !Ranges(eoEQ, item, text, plan)) return false;
  }
  plan.Verify = plan.Verify || caseInsensitive;
  plan.Complement = node.FTokenOperator == eoNOTIN;
  Optimised(plan);
  return true;
}

bool TKuraFilter::ClassifyBetween(TKuraExprToken& node, TPlan& plan) {
  const bool caseInsensitive = node.FCaseInsensitive;
  const TKuraExprToken* column = ColumnOf(node.Argument(0), caseInsensitive);
  if (!column) return false;
  plan.Index = ChooseIndex(*column, caseInsensitive);
  if (plan.Index < 0) return false;
  const bool text = column->FDataType == dtString;
  const TKuraExprToken& low = node.Argument(1);
  const TKuraExprToken& high = node.Argument(2);
  if (!UsableConstant(low, *column) || !UsableConstant(high, *column)) return false;
  // >= low and <= high: one range each, intersected.
  if (!Ranges(eoGE, low, text, plan) || !Ranges(eoLE, high, text, plan)) return false;
  // The first range comes from >= low and the second from <= high.
  TKuraFieldRange from = plan.Ranges.size() > 0 ? plan.Ranges[0] : TKuraFieldRange();
  TKuraFieldRange to = plan.Ranges.size() > 1 ? plan.Ranges[1] : TKuraFieldRange();
  if (plan.Ranges.size() < 2) {
    plan.Ranges.clear();  // one side selects nothing
  } else {
    // Example: x BETWEEN 3 AND 7 on an integer column turns [img 3, open) and (open, img 7] into
    // [img 3, img 7]. NULLs are included only if both sides admit them.
    TKuraFieldRange both;
    both.Nulls = from.Nulls && to.Nulls;
    both.Values = from.Values && to.Values;
    both.Low = from.Low;
    both.LowInclusive = from.LowInclusive;
    both.High = to.High;
    both.HighInclusive = to.HighInclusive;
    plan.Ranges = {both};
  }
  plan.Verify = plan.Verify || caseInsensitive;
  plan.Complement = node.FTokenOperator == eoNOTBETWEEN;
  Optimised(plan);
  return true;
}

// Count sums the key counts of the ranges. A complement counts the table's record count less that
// sum, floored at 0. Example: key size 10 and count 100 give K = 1000, so cost is 1300 with key
// compression or 1400 without; verifying 200-byte records adds 20000.
void TKuraFilter::Optimised(TPlan& plan) {
  TKuraIndexRange& range = RangeOf(plan.Index);
  plan.Level = plan.Verify ? olPartial : olFull;
  int64_t count = 0;
  for (const TKuraFieldRange& r : plan.Ranges) count += range.Count(r);
  if (plan.Complement) count = std::max<int64_t>(0, FTable->DataFile().GetRecordCount() - count);
  const int64_t k = int64_t(range.KeySize()) * count;
  const bool compressed = FTable->IndexFile().Layout(size_t(plan.Index)).Compression() != kcNone;
  plan.Count = count;
  plan.Cost = k + (compressed ? k * 3 / 10 : k * 4 / 10);
  if (plan.Verify) plan.Cost += int64_t(FTable->DataFile().RecordSize()) * count;
}

// One TKuraIndexRange per slot, made on first use and kept until SetOptimizeLevel clears FRanges.
// Classification and building share it.
TKuraIndexRange& TKuraFilter::RangeOf(int slot) {
  std::unique_ptr<TKuraIndexRange>& range = FRanges[slot];
  if (!range) {
    range = std::make_unique<TKuraIndexRange>(FTable->IndexFile(), size_t(slot),
                                              FTable->DataFile().Fields());
  }
  return *range;
}

// --- Building the set ---

TKuraSparseBitmap TKuraFilter::NewSet() const {
  return TKuraSparseBitmap(PhysicalRecords());
}

// Reset drops the key and live sets so they are read again from the current index. Afterwards the
// set is resized to the physical records used when the build ends.
const TKuraSparseBitmap& TKuraFilter::Evaluate(const TKuraSparseBitmap* start) {
  if (!FFilterTokens) throw std::logic_error("filter not prepared");
  Reset();
  FRecordsRead = 0;
  FFilterBitmap = Build(*FFilterTokens, start);
  FFilterBitmap.SetBitCount(PhysicalRecords());
  return FFilterBitmap;
}

// An AND or OR whose plan is olNone is scanned whole before these branches are reached. Under AND,
// the second side gets the first side's result as context and scans only those candidates. Under
// OR, both sides get the outer context and their results are united.
TKuraSparseBitmap TKuraFilter::Build(TKuraExprToken& node, const TKuraSparseBitmap* context) {
  TPlan& plan = PlanOf(node);
  if (plan.Constant) return BuildConstant(node, context);
  if (plan.Level == olNone) return Scan(node, context);
  if (IsBinary(node, eoAND)) {
    TKuraExprToken& first = plan.LeftFirst ? *node.FLeftExpToken : *node.FRightExpToken;
    TKuraExprToken& second = plan.LeftFirst ? *node.FRightExpToken : *node.FLeftExpToken;
    TKuraSparseBitmap result = Build(first, context);
    result.AndBits(Build(second, &result));
    return result;
  }
  if (IsBinary(node, eoOR)) {
    TKuraSparseBitmap result = Build(*node.FLeftExpToken, context);
    result.OrBits(Build(*node.FRightExpToken, context));
    return result;
  }
  return BuildFromIndex(node, plan, context);
}

TKuraSparseBitmap TKuraFilter::BuildConstant(TKuraExprToken& node,
                                             const TKuraSparseBitmap* context) {
  // The subtree has no column, so it is evaluated once. False gives the empty set; true passes
  // every record of the context, or every live record when there is no context.
  if (!FEvaluator->EvaluateCondition(node)) return NewSet();
  return context ? *context : Live();
}

TKuraSparseBitmap TKuraFilter::BuildFromIndex(TKuraExprToken& node, TPlan& plan,
                                              const TKuraSparseBitmap* context) {
  // Keys hold the union of the plan's ranges, read from the index once and kept until Reset.
  if (!plan.Keys) {
    TKuraSparseBitmap keys = NewSet();
    for (const TKuraFieldRange& range : plan.Ranges) RangeOf(plan.Index).SetBits(range, keys);
    plan.Keys = std::move(keys);
  }
  TKuraSparseBitmap inside = *plan.Keys;
  if (context) inside.AndBits(*context);
  if (!plan.Complement) return plan.Verify ? Scan(node, &inside) : inside;
  // The live records outside the ranges pass; inside, only verified ones.
  TKuraSparseBitmap outside = *plan.Keys;
  outside.NotBits();
  outside.AndBits(Live());
  if (context) outside.AndBits(*context);
  if (plan.Verify) {
    inside.AndBits(Live());
    outside.OrBits(Scan(node, &inside));
  }
  return outside;
}

// The live records: every key of the primary index.
const TKuraSparseBitmap& TKuraFilter::Live() {
  // Built on first use from slot 0 with nulls and values, and kept until Reset or
  // SetOptimizeLevel.
  if (!FLive) {
    TKuraSparseBitmap live = NewSet();
    RangeOf(0).SetBits(NullRange(true, true), live);
    FLive = std::move(live);
  }
  return *FLive;
}

TKuraSparseBitmap TKuraFilter::Scan(TKuraExprToken& node, const TKuraSparseBitmap* candidates) {
  TKuraSparseBitmap result = NewSet();
  TKuraDataFile& data = FTable->DataFile();
  const uint32_t total = candidates ? candidates->TotalBitsSet() : result.BitCount();
  // Example: 25000 records with MaxReadLockCount 100 give slice 250. For 50 records, 50 / 100 = 0
  // is raised to 1, so the hook runs after each record.
  const uint32_t slice =
      std::max<uint32_t>(1, total / std::max<uint32_t>(1, FOptions.MaxReadLockCount));
  uint32_t visited = 0;
  // Each record is tested where it lies (in the cache, pinned meanwhile,
  // or in the scan's own run of slots), not copied out first; by the
  // compiled form of the condition where it has one.
  const std::unique_ptr<TKuraRecordMatcher> matcher =
      TKuraRecordMatcher::Compile(node, data.Fields(), *FEvaluator);
  const auto test = [&](uint32_t n, const uint8_t* record) {
    // Free slots are skipped and are not counted in RecordsRead.
    if (record[TKuraRecord::StatusOffset] == KuraRecordFree) return;
    ++FRecordsRead;
    const bool passes =
        matcher ? matcher->Matches(record) : Passes(node, n, {record, data.RecordSize()});
    if (passes) result.SetBit(n);
  };
  const auto visit = [&](uint32_t n) {
    // A record number past the physical records used is raised as a corrupt buffer.
    if (n > data.PhysicalRecordsUsed()) data.RaiseBufferCorrupt();
    // The destructor returns the slot to the cache even when the test throws.
    struct TPinned {
      TKuraDataFile& File;
      TKuraRecord* Slot;
      ~TPinned() { File.PutRecord(Slot); }
    } pinned{data, data.GetRecord(n, true, KuraForward)};
    test(n, pinned.Slot->Data());
  };
  // The slice hook runs after every `slice` records.
  const auto sliced = [&] {
    if (FScanSlice && ++visited % slice == 0) FScanSlice();
  };
  if (candidates) {
    for (uint32_t n = 0; candidates->NextBitSet(n);) {
      // Candidate bits beyond this set's size are skipped.
      if (n > result.BitCount()) continue;
      visit(n);
      sliced();
    }
    return result;
  }
  std::vector<uint8_t> slots;  // the run being tested
  // Record numbers run from 1 to BitCount inclusive.
  for (uint32_t n = 1; n <= result.BitCount();) {
    // Records up to the next slice hook, so that what the hook lets
    // happen (another writer's turn) is read afterwards.
    const uint32_t beforeHook = FScanSlice ? slice - visited % slice : UINT32_MAX;
    const uint32_t run = ReadRun(n, std::min(result.BitCount() - n + 1, beforeHook), slots);
    // A cached slot, or one the file cannot read past the cache, is tested through the cache on
    // its own.
    if (run == 0) {
      visit(n);
      sliced();
      ++n;
      continue;
    }
    for (uint32_t k = 0; k < run; ++k, ++n) {
      test(n, slots.data() + size_t(k) * data.RecordSize());
      sliced();
    }
  }
  return result;
}

// Slots n .. n + count - 1 that are not cached, up to kRunBytes of them,
// read into `slots` past the cache; 0 when slot n must come through the cache
// (it is cached, and may be newer than the file, or the file cannot be
// read that way, or a single slot is left). A change that another process
// made, found at the read, restarts the caller's operation as a miss does.
uint32_t TKuraFilter::ReadRun(uint32_t n, uint32_t count, std::vector<uint8_t>& slots) {
  TKuraDataFile& data = FTable->DataFile();
  if (!data.CanReadUncached() || n > data.PhysicalRecordsUsed()) return 0;
  const uint32_t size = data.RecordSize();
  // Example: 200-byte records allow 262144 / 200 = 1310 slots per run. The count is also capped at
  // the slots left up to PhysicalRecordsUsed.
  const uint32_t most = std::max<uint32_t>(kRunBytes / std::max<uint32_t>(size, 1), 1);
  count = std::min({count, most, data.PhysicalRecordsUsed() - n + 1});
  const uint32_t run = data.UncachedRun(n, count);
  // A lone uncached slot goes through the cache instead.
  if (run < 2) return 0;
  slots.resize(size_t(run) * size);
  if (!data.ReadUncached(n, run, slots.data())) throw EKuraForeignChange();
  return run;
}

bool TKuraFilter::Passes(TKuraExprToken& node, uint32_t recordNumber,
                         std::span<const uint8_t> record) {
  // The evaluator reads fields through FRecord, so the image is set first. An error for a record
  // deleted during evaluation leaves the record out; any other error propagates.
  FRecord->SetRecord(record, recordNumber);
  try {
    return FEvaluator->EvaluateCondition(node);
  } catch (const EKuraEngineError& e) {
    if (e.ErrorCode() == KURA_KEYORRECDELETED) return false;
    throw;
  }
}

// --- Record-by-record use and upkeep ---

bool TKuraFilter::Accepts(std::span<const uint8_t> record, uint32_t recordNumber) {
  // Evaluates the whole tree on one image, without the index or cached sets.
  if (!FFilterTokens) throw std::logic_error("filter not prepared");
  return Passes(*FFilterTokens, recordNumber, record);
}

bool TKuraFilter::UpdateRecord(uint32_t recordNumber, std::span<const uint8_t> record) {
  // A changed record makes the cached key and live sets stale. A record past the end grows the
  // set: record 1001 in a 1000-bit set gives max(1001, physical records used).
  Reset();
  if (recordNumber > FFilterBitmap.BitCount()) {
    FFilterBitmap.SetBitCount(std::max(recordNumber, PhysicalRecords()));
  }
  FFilterBitmap.SetBit(recordNumber);
  const bool passes = Accepts(record, recordNumber);
  if (!passes) FFilterBitmap.ClearBit(recordNumber);
  return passes;
}

void TKuraFilter::DeleteRecord(uint32_t recordNumber) {
  // Also drops the cached sets, which the deleted record's keys made stale.
  Reset();
  FFilterBitmap.ClearBit(recordNumber);
}

// Refold re-evaluates folded constants and reports whether any changed. If none did, the plans
// stand; otherwise the ranges depend on old values and the tree is classified again. Rebuilding
// the set is left to the caller.
bool TKuraFilter::ResetFilterExpression() {
  if (!FFilterTokens) throw std::logic_error("filter not prepared");
  TKuraExprPreparer preparer(*FEvaluator, FOptions.CaseInsensitive, FOptions.NoPartialCompare);
  if (!preparer.Refold(*FFilterTokens)) return false;
  SetOptimizeLevel();
  return true;
}

// Plans, levels and index ranges stay; only the built sets are dropped.
void TKuraFilter::Reset() {
  FLive.reset();
  for (auto& [node, plan] : FPlans) plan->Keys.reset();
}

}  // namespace kura
