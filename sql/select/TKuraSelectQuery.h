// TKuraSelectQuery: one SELECT block (a statement has one, plus one per
// UNION, INTERSECT or EXCEPT): its grammar, its checks and the rows it
// produces, before they are merged, ordered, cut to TOP and stored.
//
//   SELECT @@IDENTITY
//   SELECT [ALL] [DISTINCT] item [[AS] name], ... [INTO table]
//     FROM source [, source | join ...]
//     [WHERE condition] [GROUP BY column | number, ...] [HAVING condition]
//     [ORDER BY column | number [ASC | DESC], ... [NOCASE]]
//     [TOP n] [LOCALE ...] [ENCRYPTED WITH 'password']
//     [NOJOINOPTIMIZE] [JOINOPTIMIZECOSTS] [NOWHEREJOINS]
//
// Row generation (Generate), by the shape of the query:
//   plain      each joined row passing WHERE gives one row; with DISTINCT
//              only the first of equal rows is kept
//   grouped    rows are gathered by the GROUP BY values; aggregates
//              accumulate per group; the groups are ordered by their
//              values (ascending, NULL first), then the select list and
//              HAVING are computed per group
//   one group  aggregates only, no GROUP BY: exactly one row, also over
//              no rows at all
// Each produced row holds the result columns, then one hidden sort key per
// ORDER BY item that is not a result column, then (grouped rows) the value
// of each GROUP BY item that is not a result column.
//
// Hidden result columns (FHiddenResultFields) store those values in the
// canned result table (field flag Hidden, left out of the record hash and
// of what the components show), so that its ordering and "GroupBy"
// indexes can be built over them. A merged result has none: its ORDER BY
// names result columns only, and the merged rows carry no grouping.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/expr/TKuraExprEvaluator.h"
#include "sql/select/KuraSelectValues.h"
#include "sql/select/TKuraAggregate.h"
#include "sql/select/TKuraImageRows.h"
#include "sql/select/TKuraJoinOptions.h"
#include "sql/select/TKuraOutputRecord.h"
#include "sql/select/TKuraResultField.h"
#include "sql/select/TKuraResultTable.h"
#include "sql/select/TKuraRowSource.h"

namespace kura {

class TKuraResultSpill;
class TKuraSqlContext;
class TKuraSqlParser;
class TKuraSubSelect;

class TKuraSelectQuery {
 public:
  using TProgress = std::function<void(int percent)>;

  explicit TKuraSelectQuery(TKuraSqlContext& context);
  ~TKuraSelectQuery();
  TKuraSelectQuery(const TKuraSelectQuery&) = delete;
  TKuraSelectQuery& operator=(const TKuraSelectQuery&) = delete;

  // From the token after SELECT through the options; `topLevel` allows INTO.
  void Parse(bool topLevel);
  // The query of an INSERT: COMMIT after a table begins the INSERT's
  // COMMIT clause instead of naming the table. Set before Parse.
  void SetInsertSelect() { FInsertSelect = true; }
  // ORDER BY and the options, as they may follow a parenthesised query.
  void ParseOrderAndOptions();
  // Opens the sources (and the IN sub-queries' first), verifies every expression and fixes the
  // result columns. `orderBy` (may be this query's own) is resolved against them.
  void Prepare();
  void ResolveOrderBy(std::vector<TKuraOrderByField>& orderBy, bool resultColumnsOnly);
  // `spill` (may be null) counts each plain row staged and takes the rows
  // past its budget; `limit` counts every row made, taken or not.
  void Generate(std::vector<TKuraResultRow>& rows, const TProgress& progress, int64_t limit,
                TKuraResultSpill* spill = nullptr);
  // After Prepare and ResolveOrderBy: rows staged as record images
  // (TKuraImageRows) with their copy plan, when every result column is a
  // plain copy of a source column of the same definition (no blob) and the
  // query has no DISTINCT, grouping, aggregates, hidden columns or
  // @@IDENTITY; null otherwise (rows are then lists of values).
  std::unique_ptr<TKuraImageRows> NewImageRows() const;
  // Generate for staged rows: the same rows in the same order.
  void GenerateImages(TKuraImageRows& rows, const TProgress& progress, int64_t limit,
                      TKuraResultSpill* spill = nullptr);
  // The order SortRows would give staged rows (row numbers); empty
  // without ORDER BY.
  std::vector<uint32_t> SortedImages(const TKuraImageRows& rows) const;
  void Close();

  const std::vector<TKuraResultField>& ResultFields() const { return FResultFields; }
  size_t ResultCount() const { return FResultFields.size(); }
  std::vector<TKuraOrderByField>& OrderBy() { return FOrderBy; }
  const std::vector<TKuraOrderByField>& OrderBy() const { return FOrderBy; }
  bool OrderByWritten() const { return FOrderByWritten; }
  bool OrderByCaseInsensitive() const { return FOrderByCaseInsensitive; }
  int64_t TopRows() const { return FTopRows; }
  void SetOrderByFrom(TKuraSelectQuery& last);
  bool Distinct() const { return FDistinctResult; }
  bool Grouped() const { return FGroupedResult; }
  bool SingleRowResult() const { return FSingleRowResult; }
  bool IdentityOnly() const { return FIdentityOnly; }
  const std::string& ResultTableName() const { return FResultTableName; }
  TKuraRowSource& Source() { return FSource; }
  const TKuraRowSource& Source() const { return FSource; }
  uint32_t LocaleID() const { return FSource.LocaleID(); }
  const TKuraExprEvaluator& OutputEvaluator() const { return *FOutputEvaluator; }
  // Stable sort of result rows by this query's ORDER BY (NULL first, NOCASE
  // for strings when asked); rows equal in every ORDER BY column keep their
  // order.
  void SortRows(std::vector<TKuraResultRow>& rows) const;
  std::string WhereText() const;
  std::string HavingText() const;
  // After Prepare and ResolveOrderBy: the index position of the source
  // table through which a live result of this query is read, or nothing
  // when the result must be canned. Live takes a single table, a select
  // list of plain columns (or *), no INTO, DISTINCT, grouping, aggregates,
  // HAVING, TOP, @@IDENTITY or IN sub-query, and either no ORDER BY (the
  // primary index) or one that an existing index gives exactly: the same
  // fields in the same order, each in the same direction, and (for
  // strings) the same case sensitivity as NOCASE asks.
  std::optional<uint8_t> LiveIndexPos() const;
  // The source index that gives the ORDER BY exactly (as above), for a
  // query of one table; nothing otherwise.
  std::optional<uint8_t> OrderByIndexPos() const;
  // The ordering index of a canned result whose ORDER BY no source index
  // gives: its primary index over the ORDER BY result columns (their
  // directions, NOCASE as written) and then the record ID, which makes it
  // unique and keeps rows of equal keys in the order they were produced.
  // Nothing without ORDER BY, when an item sorts on a column that is not
  // in the result, or when an existing index serves the ORDER BY.
  std::optional<TKuraIndexDefinition> ResultOrderingIndex() const;
  // That index's definition also when a source index serves the ORDER BY.
  std::optional<TKuraIndexDefinition> OrderingIndexDefinition() const;
  // The canned result's columns: the result columns, then (unless merged)
  // the hidden ones.
  std::vector<TKuraFieldDefinition> ResultDefinitions(bool merged) const;
  // The canned result's indexes: the primary one (the ordering index, else
  // for a grouped result of many rows its grouping key and the record ID,
  // else none: the record ID), the secondary "GroupBy" over the GROUP BY
  // columns (full key compression, not unique) for a grouped result of
  // many rows, and "Distinct" on the record hash (duplicate-byte
  // compression, not unique) for a DISTINCT result. None of the grouping
  // or distinct ones for a merged result.
  TKuraResultIndexes ResultIndexes(bool merged) const;
  const std::vector<TKuraFieldDefinition>& HiddenResultFields() const {
    return FHiddenResultFields;
  }
  // For the plan.
  const std::vector<std::unique_ptr<TKuraSubSelect>>& SubSelects() const { return FSubSelects; }
  // Sub-queries before this position are in WHERE, the others in HAVING.
  size_t WhereSubSelectCount() const { return FWhereSubSelects; }
  const std::vector<TKuraGroupByField>& GroupBy() const { return FGroupBy; }
  const TKuraJoinOptions& JoinOptions() const { return FJoinOptions; }

 private:
  TKuraExprToken::TPtr ParseCondition(TKuraParseOptions options);
  void ParseSelectList();
  void ParseFrom();
  void ParseGroupBy();
  void ParseOrderBy();
  void ParseOptions();

  void ExpandAllColumns();
  void VerifyResultFields();
  void SetResultDefinition(TKuraResultField& field);
  TKuraFieldDefinition DefinitionOf(const TKuraExprToken& t) const;
  void AddHiddenColumn(const TKuraExprToken& t);
  std::optional<TKuraIndexDefinition> GroupingIndex() const;
  void NameResults();
  void CheckAggregates();
  void ResolveGroupBy();
  void MatchGroupByColumns();
  void PrepareHaving();
  [[noreturn]] void SyntaxError(const std::string& message, int32_t line, int32_t column) const;

  bool LiveShape() const;
  int16_t OrderBySourceField(const TKuraOrderByField& field) const;

  // Row numbers 0..count-1 stably sorted by the ORDER BY items;
  // valueOf(row, k) is the value of item k in that row.
  template <class TValueOf>
  std::vector<uint32_t> SortedOrder(size_t count, const TValueOf& valueOf) const;
  void GeneratePlain(std::vector<TKuraResultRow>& rows, const TProgress& progress, int64_t limit,
                     TKuraResultSpill* spill);
  TKuraExprToken& GroupByTree(const TKuraGroupByField& field);
  void GenerateGrouped(std::vector<TKuraResultRow>& rows, const TProgress& progress);
  void GenerateIdentity(std::vector<TKuraResultRow>& rows);
  TKuraResultRow ProduceRow(bool grouped);

  TKuraSqlContext& FContext;
  // IN (SELECT ...) of WHERE and HAVING, in text order; run before a scan.
  std::vector<std::unique_ptr<TKuraSubSelect>> FSubSelects;
  TKuraRowSource FSource;
  std::unique_ptr<TKuraOutputRecord> FOutput;
  std::unique_ptr<TKuraExprEvaluator> FOutputEvaluator;
  std::vector<TKuraResultField> FResultFields;
  std::vector<TKuraFieldDefinition> FHiddenResultFields;  // sort keys, then group values
  const TKuraResultRow* FGroupKey = nullptr;              // of the group being produced
  std::vector<TKuraOrderByField> FOrderBy;
  std::vector<TKuraGroupByField> FGroupBy;
  std::vector<TKuraAggregate> FAggregates;
  TKuraExprToken::TPtr FWhere;
  TKuraExprToken::TPtr FHaving;
  std::string FResultTableName;
  TKuraJoinOptions FJoinOptions;
  size_t FWhereSubSelects = 0;
  int64_t FTopRows = -1;
  bool FIdentityOnly = false;
  bool FInsertSelect = false;
  bool FDistinctResult = false;
  bool FGroupedResult = false;
  bool FSingleRowResult = false;
  bool FOrderByWritten = false;
  bool FOrderByCaseInsensitive = false;
  int32_t FHavingLine = 0;
  int32_t FHavingColumn = 0;
};

}  // namespace kura
