// TKuraSelectStatement: a whole SELECT statement: the first query, the
// queries merged into it by UNION, INTERSECT and EXCEPT, the ORDER BY and
// TOP of the whole, and the canned result table.
//
// Execution:
//   1. every query produces its rows (TKuraSelectQuery::Generate); the
//      master table's progress goes to OnProgress, scaled over the
//      queries; an EKuraAbort thrown by OnProgress stops the generation
//      and the rows so far are the result, without an error
//   2. merges in statement order, rows converted to the first query's
//      column types, equal meaning equal in every column (NULL = NULL):
//
//        | UNION          | rows of both, each distinct row once           |
//        | UNION ALL      | rows of both                                   |
//        | INTERSECT      | distinct rows found in both                    |
//        | INTERSECT ALL  | each row as often as in the smaller side       |
//        | EXCEPT         | distinct rows of the left found not at right   |
//        | EXCEPT ALL     | each right row removes one equal left row      |
//
//   3. stable sort by the ORDER BY items (NULL first; NOCASE for strings)
//   4. TOP cuts the rows to n
//   5. the rows go into the result table (TKuraResultTable) in that order;
//      an ORDER BY that no source index serves becomes the result's
//      ordering index (its primary index), which the result cursor reads
//
// A single query whose result columns are all plain copies of source
// columns (TKuraSelectQuery::NewImageRows) stages its rows as record images
// instead of lists of values: the same rows, sorted and cut the same way,
// whose bytes go into the result table as they are.
//
// Staging is bounded for a single query (TKuraResultSpill): past the
// budget its rows go into the result table as they are made, or (ORDER BY
// with TOP) are cut to TOP as they come; the rows still staged at the end
// follow the ones already in the table. Progress and abort are the same on
// both paths: an abort ends the generation, and the rows so far, with TOP
// applied, are the result.
//
// Live results: when the caller asked for one (TKuraSqlContext::
// WantLiveResult) and the statement is a single query that its source
// table's own cursor can answer (TKuraSelectQuery::LiveIndexPos), decided
// at prepare, Execute skips all of the above and hands out that cursor
// with the WHERE condition as its filter (TKuraLiveResult); rows affected
// is the number of rows it shows.
//
// The source tables are opened at prepare and closed with the statement;
// the result cursor lives until the statement is freed or executed again.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sql/core/TKuraSqlStatement.h"
#include "sql/select/TKuraLiveResult.h"
#include "sql/select/TKuraResultSpill.h"
#include "sql/select/TKuraResultTable.h"
#include "sql/select/TKuraSelectQuery.h"

namespace kura {

enum TKuraMergeType : uint8_t {
  mtNone,
  mtUnion,
  mtUnionAll,
  mtIntersect,
  mtIntersectAll,
  mtExcept,
  mtExceptAll
};

class TKuraSelectStatement : public TKuraSqlStatement {
 public:
  explicit TKuraSelectStatement(TKuraSqlContext& context)
      : TKuraSqlStatement(context, skSelect), FResult(context.Database()) {}
  ~TKuraSelectStatement() override;

  void Parse() override;
  void Prepare() override;
  void Execute() override;
  std::string TableName() const override;
  TKuraCursor* ResultCursor() const override;
  bool ResultIsLive() const override { return FLive.IsOpen(); }
  std::vector<TKuraResultColumn> ResultColumns() const override { return FLive.Columns(); }
  // The canned result after Execute: its cursor (ResultCursor), the table's
  // name and the database it is in (the session's in-memory database for a
  // small temporary result, else the temporary-table location or the INTO
  // table's database). Valid until the statement is executed again or freed.
  const TKuraResultTable& Result() const { return FResult; }

  // The rows of the statement without a result table (INSERT ... SELECT);
  // with `spill`, past its budget some rows may have gone into the result.
  void GenerateRows(std::vector<TKuraResultRow>& rows, TKuraResultSpill* spill = nullptr);
  // The most bytes the last Execute held staged, when it counted them
  // (TKuraResultSpill); 0 otherwise.
  uint64_t StagedPeak() const { return FStagedPeak; }
  const TKuraSelectQuery& FirstQuery() const { return *FQueries.front(); }
  size_t MergeCount() const { return FMergeTypes.size(); }

 private:
  void ParseMerges();
  void CheckMergeColumns() const;
  void Merge(std::vector<TKuraResultRow>& rows, std::vector<TKuraResultRow> merged,
             TKuraMergeType type) const;
  void ConvertRows(std::vector<TKuraResultRow>& rows, const TKuraSelectQuery& query) const;
  void SortRows(std::vector<TKuraResultRow>& rows) const;
  void AppendRows(const std::vector<TKuraResultRow>& rows);
  void ExecuteRows();
  void ExecuteImages(TKuraImageRows& rows);
  void FinishDrained(uint64_t rowsAffected);
  void GenerateImages(TKuraImageRows& rows, TKuraResultSpill& spill);
  void WritePlan() const;
  static void ReportDone(const std::function<void(int)>& onProgress);
  void ExecuteLive();

  std::vector<std::unique_ptr<TKuraSelectQuery>> FQueries;
  std::vector<TKuraMergeType> FMergeTypes;  // one per query after the first
  std::vector<std::string> FMergeTexts;     // each merged query as written
  TKuraResultTable FResult;
  std::optional<uint8_t> FLiveIndexPos;  // set at prepare when the result is live
  TKuraLiveResult FLive;
  uint64_t FStagedPeak = 0;
};

// The SELECT statement object for the query manager.
std::unique_ptr<TKuraSqlStatement> KuraNewSelectStatement(TKuraSqlContext& context);

}  // namespace kura
