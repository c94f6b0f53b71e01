/*
 * Runs a SELECT statement made of one query block or of several joined by UNION, INTERSECT or
 * EXCEPT. Parse reads the first block and then each merge with its type and text. Prepare prepares
 * every block, checks that their column counts match, resolves the statement's ORDER BY (the last
 * block's when merged) and decides whether a live result is possible. Execute then takes one of
 * three paths: a live cursor over a source index, staged record images for a single plain block,
 * or value rows that are generated per block, converted to the first block's column types, merged,
 * sorted, cut to TOP and appended to the canned result table.
 */
#include "sql/select/TKuraSelectStatement.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "engine/cursor/EKuraAbort.h"
#include "engine/manager/TKuraDatabaseManager.h"
#include "engine/manager/TKuraSessionManager.h"
#include "sql/select/TKuraSelectPlan.h"

namespace kura {

std::unique_ptr<TKuraSqlStatement> KuraNewSelectStatement(TKuraSqlContext& context) {
  return std::make_unique<TKuraSelectStatement>(context);
}

// The live result and the canned result are closed before the queries whose sources they may read.
TKuraSelectStatement::~TKuraSelectStatement() {
  FLive.Close();
  FResult.Close();
  for (const auto& query : FQueries) query->Close();
}

std::string TKuraSelectStatement::TableName() const {
  return {};
}

TKuraCursor* TKuraSelectStatement::ResultCursor() const {
  // The live cursor while it is open, otherwise the canned result's cursor.
  return FLive.IsOpen() ? FLive.Cursor() : FResult.Cursor();
}

// --- Parse and prepare ---------------------------------------------------------

void TKuraSelectStatement::Parse() {
  TKuraSqlParser& p = Parser();
  FQueries.push_back(std::make_unique<TKuraSelectQuery>(Context()));
  FQueries.back()->Parse(true);
  ParseMerges();
  p.SkipToken(')');  // the statement began with "( SELECT"
  p.ParseEndOfStatement();
}

void TKuraSelectStatement::ParseMerges() {
  TKuraSqlParser& p = Parser();
  for (;;) {
    TKuraMergeType type = mtNone;
    // Each check only sets the type when its symbol is the current token; the token is not
    // consumed until NextToken below.
    if (p.CheckTokenSymbol("UNION")) type = mtUnion;
    if (p.CheckTokenSymbol("INTERSECT")) type = mtIntersect;
    if (p.CheckTokenSymbol("EXCEPT")) type = mtExcept;
    if (type == mtNone) return;
    const TKuraSelectQuery& last = *FQueries.back();
    // A block that another block follows may carry neither a written ORDER BY nor TOP; the
    // statement's ordering and TOP come from the last block and the first.
    if (last.OrderByWritten() || last.TopRows() >= 0) p.InvalidExpressionError();
    p.NextToken();
    if (p.SkipSymbol("ALL")) {
      // ALL moves to the next merge type, following the order of kMergeNames in WritePlan: UNION
      // becomes UNION ALL, INTERSECT becomes INTERSECT ALL, EXCEPT becomes EXCEPT ALL.
      type = TKuraMergeType(type + 1);
    } else {
      p.SkipSymbol("DISTINCT");
    }
    // Taken before the opening parenthesis, so the text stored for the plan includes it.
    const size_t start = p.TokenOffset();
    const bool parenthesised = p.SkipToken('(');
    p.ExpectSymbol("SELECT");
    FQueries.push_back(std::make_unique<TKuraSelectQuery>(Context()));
    FQueries.back()->Parse(false);
    if (parenthesised) {
      p.ErrorIfNotSkipToken(')');
      // A parenthesised block may be followed by its own ORDER BY and options; a further merge
      // after them is then refused by the check above.
      FQueries.back()->ParseOrderAndOptions();
    }
    FMergeTypes.push_back(type);
    FMergeTexts.push_back(p.TextSince(start));
  }
}

void TKuraSelectStatement::Prepare() {
  // Every block is prepared first, because its result columns are only fixed by Prepare and
  // CheckMergeColumns compares their counts.
  for (const auto& query : FQueries) query->Prepare();
  CheckMergeColumns();
  TKuraSelectQuery& first = *FQueries.front();
  if (FQueries.size() > 1) {
    // Merged rows carry no hidden columns, so the ORDER BY taken from the last block may name
    // result columns only.
    first.SetOrderByFrom(*FQueries.back());
    first.ResolveOrderBy(first.OrderBy(), true);
  } else {
    first.ResolveOrderBy(first.OrderBy(), false);
  }
  FLiveIndexPos.reset();
  // A live result is tried only for a single block and only when the context asks for one;
  // LiveIndexPos gives nothing when the result must be canned.
  if (Context().WantLiveResult() && FQueries.size() == 1) FLiveIndexPos = first.LiveIndexPos();
}

void TKuraSelectStatement::CheckMergeColumns() const {
  for (size_t i = 1; i < FQueries.size(); ++i) {
    if (FQueries[i]->ResultCount() == FQueries.front()->ResultCount()) continue;
    // The error is placed at the first result column of the block whose count differs, e.g. at c
    // in SELECT a, b UNION SELECT c.
    const TKuraResultField& at = FQueries[i]->ResultFields().front();
    Parser().RaiseSyntaxError(
        "The number of columns in queries involved in a UNION, INTERSECT, or EXCEPT operation "
        "must match in " +
            Parser().ErrorContext(),
        at.Line, at.Column);
  }
}

// --- Execute -------------------------------------------------------------------

void TKuraSelectStatement::Execute() {
  FLive.Close();
  FResult.Close();
  FStagedPeak = 0;
  if (FLiveIndexPos) return ExecuteLive();
  if (FQueries.size() == 1) {
    if (std::unique_ptr<TKuraImageRows> images = FQueries.front()->NewImageRows()) {
      return ExecuteImages(*images);
    }
  }
  ExecuteRows();
}

// A drained result (see TKuraResultSpill) that fails on the way is no
// result: it is closed, as a statement that fails before its table exists
// has none.
void TKuraSelectStatement::ExecuteRows() {
  // Only a single block's rows may be drained into the result while they are generated; merged
  // blocks keep every row in memory for merging and sorting.
  const auto use = FQueries.size() == 1 ? TKuraResultSpill::suResult : TKuraResultSpill::suNone;
  TKuraResultSpill spill(*FQueries.front(), FResult, use);
  std::vector<TKuraResultRow> rows;
  try {
    GenerateRows(rows, spill.Counted() ? &spill : nullptr);
    FStagedPeak = spill.PeakBytes();
    // After a drain the result table already holds the drained rows; the rows still in memory are
    // appended after them, and the rows affected count both.
    if (spill.Drained()) {
      AppendRows(rows);
      return FinishDrained(spill.AppendedRows() + rows.size());
    }
  } catch (...) {
    FResult.Close();  // also a table a failed drain left half made
    throw;
  }
  const TKuraSelectQuery& first = *FQueries.front();
  const bool merged = FQueries.size() > 1;
  std::vector<TKuraFieldDefinition> fields = first.ResultDefinitions(merged);
  // An @@IDENTITY result is created with locale 0 instead of the source's.
  const uint32_t locale = first.IdentityOnly() ? 0 : first.LocaleID();
  FResult.Create(std::move(fields), first.ResultTableName(), locale, rows.size(),
                 first.ResultIndexes(merged));
  AppendRows(rows);
  FResult.Finish();
  SetRowsAffected(int64_t(rows.size()));
  if (Context().GeneratePlan()) WritePlan();
}

void TKuraSelectStatement::FinishDrained(uint64_t rowsAffected) {
  FResult.Finish();
  SetRowsAffected(int64_t(rowsAffected));
  if (Context().GeneratePlan()) WritePlan();
}

// Sorted rows lie scattered in memory (each row's values where it was
// produced): the values of a row a few places on are fetched while this
// one is written.
void TKuraSelectStatement::AppendRows(const std::vector<TKuraResultRow>& rows) {
  // How many rows ahead the prefetch reaches.
  constexpr size_t kAhead = 8;
  for (size_t i = 0; i < rows.size(); ++i) {
    // The emptiness check is needed because back() of an empty row is undefined; the first and the
    // last value of the row ahead are fetched.
    if (i + kAhead < rows.size() && !rows[i + kAhead].empty()) {
      const TKuraResultRow& ahead = rows[i + kAhead];
      __builtin_prefetch(ahead.data());
      __builtin_prefetch(&ahead.back());
    }
    FResult.Append(rows[i]);
  }
}

// Rows left staged after a drain follow the drained ones in row order (the
// ordering index, if any, orders them).
void TKuraSelectStatement::ExecuteImages(TKuraImageRows& rows) {
  const TKuraSelectQuery& query = *FQueries.front();
  TKuraResultSpill spill(*FQueries.front(), FResult, TKuraResultSpill::suResult);
  try {
    GenerateImages(rows, spill);
    FStagedPeak = spill.PeakBytes();
    if (spill.Drained()) {
      // An empty order appends the staged rows in the order they were made.
      FResult.AppendImages(rows, {}, rows.Count());
      return FinishDrained(spill.AppendedRows() + rows.Count());
    }
  } catch (...) {
    FResult.Close();  // also a table a failed drain left half made
    throw;
  }
  const std::vector<uint32_t> order = query.SortedImages(rows);
  size_t count = rows.Count();
  // TOP is applied by count after ordering, e.g. ten staged rows under TOP 3 give count 3, the
  // first three of the order.
  if (query.TopRows() >= 0) count = std::min(count, size_t(query.TopRows()));
  FResult.Create(query.ResultDefinitions(false), query.ResultTableName(), query.LocaleID(), count,
                 query.ResultIndexes(false));
  FResult.AppendImages(rows, order, count);
  FResult.Finish();
  SetRowsAffected(int64_t(count));
  if (Context().GeneratePlan()) WritePlan();
}

// The final 100 % report. An abort asked for there comes after the last
// row: the result is complete, and an abort is never an error.
void TKuraSelectStatement::ReportDone(const std::function<void(int)>& onProgress) {
  try {
    onProgress(100);
  } catch (const EKuraAbort&) {
  }
}

// GenerateRows for one query of staged rows: progress, and an abort that
// keeps the rows so far.
void TKuraSelectStatement::GenerateImages(TKuraImageRows& rows, TKuraResultSpill& spill) {
  TKuraSelectQuery& query = *FQueries.front();
  // With ORDER BY every row must be made before the first TOP rows are known, so the limit is only
  // passed without one; -1 means no limit.
  const int64_t limit = query.OrderBy().empty() ? query.TopRows() : -1;
  const auto& onProgress = Context().Events().OnProgress;
  int last = -1;
  const auto progress = [&](int percent) {
    // Repeated or falling percentages are not reported.
    if (!onProgress || percent <= last) return;
    last = percent;
    onProgress(percent);
  };
  try {
    query.GenerateImages(rows, progress, limit, spill.Counted() ? &spill : nullptr);
  } catch (const EKuraAbort&) {
    return;  // the rows so far are the result
  }
  // The final 100 % is reported only when it was not reported already; an abort returns above
  // without it.
  if (onProgress && last != 100) ReportDone(onProgress);
}

void TKuraSelectStatement::ExecuteLive() {
  FLive.Open(*FQueries.front(), *FLiveIndexPos);
  // The live result's row count is its cursor's record count.
  SetRowsAffected(FLive.Cursor()->GetRecordCount());
  const auto& onProgress = Context().Events().OnProgress;
  if (onProgress) ReportDone(onProgress);
  if (Context().GeneratePlan()) WritePlan();
}

void TKuraSelectStatement::GenerateRows(std::vector<TKuraResultRow>& rows,
                                        TKuraResultSpill* spill) {
  TKuraSelectQuery& first = *FQueries.front();
  const bool single = FQueries.size() == 1;
  // The limit applies only to a single block without ORDER BY, and only the first block receives
  // it and the spill.
  const int64_t limit = single && first.OrderBy().empty() ? first.TopRows() : -1;
  const auto& onProgress = Context().Events().OnProgress;
  int last = -1;
  size_t current = 0;
  const auto progress = [&](int percent) {
    // Each block is an equal share of the whole, e.g. with three blocks the second at 50 % gives
    // (1 * 100 + 50) / 3 = 50 %.
    const int overall = int((current * 100 + size_t(percent)) / FQueries.size());
    if (!onProgress || overall <= last) return;
    last = overall;
    onProgress(overall);
  };
  bool aborted = false;
  for (current = 0; current < FQueries.size() && !aborted; ++current) {
    std::vector<TKuraResultRow> produced;
    try {
      FQueries[current]->Generate(produced, progress, current == 0 ? limit : -1,
                                  current == 0 ? spill : nullptr);
    } catch (const EKuraAbort&) {
      // The loop stops after this block, but its rows so far are still kept and merged.
      aborted = true;  // the rows so far are the result
    }
    if (current == 0) {
      rows = std::move(produced);
      // When merged, the first block's rows are also converted to its own column types, so that
      // row keys compare alike with the converted rows of the other blocks.
      if (!single) ConvertRows(rows, first);
      continue;
    }
    ConvertRows(produced, first);
    Merge(rows, std::move(produced), FMergeTypes[current - 1]);
  }
  if (!aborted && onProgress && last != 100) ReportDone(onProgress);
  SortRows(rows);
  // Sorting comes before TOP, so TOP keeps the first rows of the statement's order.
  if (first.TopRows() >= 0 && int64_t(rows.size()) > first.TopRows()) {
    rows.resize(size_t(first.TopRows()));
  }
}

void TKuraSelectStatement::ConvertRows(std::vector<TKuraResultRow>& rows,
                                       const TKuraSelectQuery& query) const {
  const std::vector<TKuraResultField>& fields = query.ResultFields();
  for (TKuraResultRow& row : rows) {
    // Only result columns are converted; values past them in a row are left as they are.
    for (size_t i = 0; i < fields.size() && i < row.size(); ++i) {
      TKuraValue converted;
      if (!KuraConvertColumnValue(row[i], fields[i].Definition.DataType,
                                  fields[i].Definition.SubType, converted)) {
        ExecuteError(
            "Internal error: type mismatch between columns in UNION, INTERSECT, or EXCEPT "
            "operation");
      }
      row[i] = std::move(converted);
    }
  }
}

void TKuraSelectStatement::Merge(std::vector<TKuraResultRow>& rows,
                                 std::vector<TKuraResultRow> merged, TKuraMergeType type) const {
  const size_t columns = FQueries.front()->ResultCount();
  if (type == mtUnionAll) {
    for (TKuraResultRow& row : merged) rows.push_back(std::move(row));
    return;
  }
  std::unordered_map<std::string, int64_t> right;
  if (type != mtUnion) {
    // For INTERSECT and EXCEPT, each right-hand row key is counted, keyed on the result columns
    // only.
    for (const TKuraResultRow& row : merged) ++right[KuraRowKey(row, columns)];
  }
  if (type == mtUnion) {
    // For UNION the right rows are appended and then removed as duplicates along with the left
    // ones below.
    for (TKuraResultRow& row : merged) rows.push_back(std::move(row));
  }
  const bool distinct = type == mtUnion || type == mtIntersect || type == mtExcept;
  std::unordered_set<std::string> seen;
  std::vector<TKuraResultRow> kept;
  for (TKuraResultRow& row : rows) {
    const std::string key = KuraRowKey(row, columns);
    // The distinct types keep only the first row of each key, in row order.
    if (distinct && !seen.insert(key).second) continue;
    auto it = right.find(key);
    const bool found = it != right.end() && it->second > 0;
    bool keep = true;
    if (type == mtIntersect || type == mtIntersectAll) keep = found;
    if (type == mtExcept || type == mtExceptAll) keep = !found;
    // The ALL types use up one matching right row per left row: left rows x, x, x against right
    // rows x, x give two rows under INTERSECT ALL and one under EXCEPT ALL.
    if (found && (type == mtIntersectAll || type == mtExceptAll)) --it->second;
    if (keep) kept.push_back(std::move(row));
  }
  rows = std::move(kept);
}

void TKuraSelectStatement::SortRows(std::vector<TKuraResultRow>& rows) const {
  FQueries.front()->SortRows(rows);
}

// Each merged block under its own sub-header, then the first block, whose
// rows the merges and the statement's ORDER BY and TOP finish.
void TKuraSelectStatement::WritePlan() const {
  static constexpr const char* kMergeNames[] = {
      "", "UNION", "UNION ALL", "INTERSECT", "INTERSECT ALL", "EXCEPT", "EXCEPT ALL"};
  TKuraSqlPlan& plan = Context().Plan();
  for (size_t i = 1; i < FQueries.size(); ++i) {
    // The merge type indexes kMergeNames; merge i - 1 joins block i to the ones before it.
    plan.SubHeader(std::string(kMergeNames[FMergeTypes[i - 1]]) + " query", FMergeTexts[i - 1]);
    TKuraSelectPlan(plan, *FQueries[i]).Write(false);
    plan.SubFooter();
  }
  TKuraSelectPlan first(plan, *FQueries.front());
  // A live result has its own plan, written through the open live cursor.
  if (FLive.IsOpen()) return first.WriteLive(FLive);
  first.Write(FQueries.size() > 1);
}

}  // namespace kura
