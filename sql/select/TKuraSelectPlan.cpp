/*
 * Writes the text of a query plan into a TKuraSqlPlan, section by section, for a canned or a live
 * SELECT. Write gives the result shape and order first, then lets TKuraSourcePlan describe the
 * tables, joins, WHERE and scan, and puts the sub-query sections between the tables and the joins.
 * The row-order line reads the row source's state after a Scan: the driver, its key range and its
 * sub-query filters. Each sub-query is written by a nested TKuraSelectPlan on the same plan
 * object, framed by SubHeader and SubFooter.
 */
#include "sql/select/TKuraSelectPlan.h"

#include "engine/cursor/TKuraCursor.h"
#include "engine/cursor/TKuraCursorFilter.h"
#include "engine/index/TKuraIndexFile.h"
#include "engine/records/TKuraDataFile.h"
#include "engine/table/TKuraTableManager.h"
#include "sql/core/TKuraSqlPlan.h"
#include "sql/select/TKuraLiveResult.h"
#include "sql/select/TKuraSelectQuery.h"
#include "sql/select/TKuraSourcePlan.h"
#include "sql/select/TKuraSubSelect.h"

namespace kura {
namespace {

// A count with its noun: 1 gives "1 distinct value", 3 gives "3 distinct values".
std::string Values(size_t count) {
  return std::to_string(count) + " distinct value" + (count == 1 ? "" : "s");
}

}  // namespace

TKuraSelectPlan::TKuraSelectPlan(TKuraSqlPlan& plan, const TKuraSelectQuery& query)
    : FPlan(plan), FQuery(query) {}

// The sections appear in this call order; an identity-only query gets the result section alone.
void TKuraSelectPlan::Write(bool merged) {
  WriteResult(merged);
  if (FQuery.IdentityOnly()) return;
  TKuraSourcePlan source(FPlan, FQuery.Source(), FQuery.JoinOptions());
  source.WriteTables();
  WriteSubQueries(FPlan, FQuery.SubSelects(), FQuery.WhereSubSelectCount(), source);
  source.WriteJoins();
  source.WriteWhere();
  source.WriteScan();
}

// A live result reads only the first table through its own cursor, so no join, range or scan
// sections follow.
void TKuraSelectPlan::WriteLive(const TKuraLiveResult& live) {
  const TKuraSourceTable& table = FQuery.Source().Table(0);
  TKuraCursor& cursor = *live.Cursor();
  FPlan.Section("Result Set Generation");
  FPlan.Add("Result set will be live");
  FPlan.Add("");
  FPlan.Add("Result set will consist of one or more rows");
  FPlan.Add("");
  FPlan.Add(cursor.IndexPos() == 0
                ? "Result set will be ordered by the primary index for the table " +
                      table.TableName()
                : "Result set will be ordered by the secondary index " + cursor.IndexName() +
                      " for the table " + table.TableName());
  FPlan.Add("");
  FPlan.Section("Tables Involved");
  FPlan.Add(table.TableName() + " (correlation name " + table.AliasName() +
            "): " + std::to_string(cursor.TableManager().DataFile().GetRecordCount()) +
            " records, read through its own cursor, which is the result");
  FPlan.Add("");
  // A zero handle means no expression filter was set, so no WHERE section is written.
  if (live.FilterHandle() == 0) return;
  const TKuraCursorFilter* filter = cursor.ExpressionFilter(live.FilterHandle());
  // A handle the cursor does not resolve is reported as un-optimized.
  const TKuraOptimizeLevel level = filter != nullptr ? filter->OptimizeLevel() : olNone;
  const std::string where = FQuery.WhereText();
  if (level == olNone) {
    FPlan.Section("Scan Expression Execution");
    FPlan.Expression(where,
                     "is UN-OPTIMIZED and will be applied to each candidate row in the result "
                     "set as the result set is generated");
    return;
  }
  FPlan.Section(level == olFull ? "WHERE Clause Execution (Optimized Only)"
                                : "WHERE Clause Execution (Optimized and Un-Optimized)");
  FPlan.Expression(where, level == olFull
                              ? "is OPTIMIZED: it is a filter on the table " + table.TableName() +
                                    " that its indexes answer alone"
                              : "is PARTIALLY OPTIMIZED: it is a filter on the table " +
                                    table.TableName() +
                                    " whose candidates its indexes find; the rest of it is "
                                    "applied to each candidate");
}

void TKuraSelectPlan::WriteResult(bool merged) {
  FPlan.Section("Result Set Generation");
  FPlan.Add("Result set will be canned");
  FPlan.Add("");
  WriteRows();
  WriteOrder();
  // The merge line comes after the row and order lines, and the HAVING line comes last.
  if (merged) {
    FPlan.Add(
        "Result set will be merged with another result set by the UNION, INTERSECT, or EXCEPT "
        "operations, and any distinct merging will use a temporary index");
    FPlan.Add("");
  }
  if (!FQuery.HavingText().empty()) {
    FPlan.Expression(FQuery.HavingText(),
                     "will be applied to each grouped row in the result set after the result set "
                     "is generated");
  }
}

void TKuraSelectPlan::WriteRows() {
  // The checks run in this order, so a single grouped row outranks grouping and grouping outranks
  // DISTINCT in the first line; a grouped DISTINCT query still gets the duplicate-removal line
  // below.
  if (FQuery.SingleRowResult()) {
    FPlan.Add("Result set will consist of one grouped row");
  } else if (FQuery.Grouped()) {
    FPlan.Add("Result set will consist of one or more grouped rows");
  } else if (FQuery.Distinct()) {
    FPlan.Add("Result set will consist of one or more distinct rows");
  } else {
    FPlan.Add("Result set will consist of one or more rows");
  }
  FPlan.Add("");
  if (FQuery.Distinct()) {
    FPlan.Add(
        "Duplicate result set rows will be removed using a temporary index on all of the result "
        "set columns");
    FPlan.Add("");
  }
  // Group columns are listed only for a grouping that can yield several rows.
  if (!FQuery.Grouped() || FQuery.SingleRowResult()) return;
  FPlan.Add("Result set will be grouped by the following column(s) using a temporary index:");
  FPlan.Add("");
  for (const TKuraGroupByField& field : FQuery.GroupBy()) {
    // ColumnNumber counts from 1 into the result columns; a group on an expression shows the
    // expression's literal text instead.
    const size_t i = size_t(field.ColumnNumber - 1);
    FPlan.Add(field.ExpressionTokens ? field.ExpressionTokens->FTokenLiteral
                                     : FQuery.ResultFields()[i].ResultName);
  }
  FPlan.Add("");
}

// The order of rows read from the master table: the index of its key
// range, else physical order (also when a filter's set is read).
std::string TKuraSelectPlan::SourceOrder() const {
  const TKuraRowSource& source = FQuery.Source();
  const TKuraSourceTable& master = source.Driver();
  bool filtered = false;
  // Only a filter on the driving table whose use is suFilter counts: such a filter makes that
  // table read its records in physical order, even when a key range was chosen.
  for (const auto& filter : source.SubSelectFilters()) {
    filtered = filtered ||
               (&filter->Table() == &master && filter->Use() == TKuraSubSelectFilter::suFilter);
  }
  // A range field of 0 means the whole driving table was read.
  if (source.MasterRangeField() == 0 || filtered) {
    return "Result set will be in physical record order for the table " + master.TableName();
  }
  return IndexOrder(master.Cursor().IndexPos(), master);
}

// The line for rows in the order of index `slot` of the table read first.
std::string TKuraSelectPlan::IndexOrder(size_t slot, const TKuraSourceTable& master) const {
  // Slot 0 is the primary index; any other slot takes its name from the table's index file.
  if (slot == 0) {
    return "Result set will be ordered by the primary index for the table " + master.TableName();
  }
  const TKuraIndexFile& indexes = master.Cursor().TableManager().IndexFile();
  return "Result set will be ordered by the secondary index " +
         indexes.GetIndexDefinition(slot).IndexName + " for the table " + master.TableName();
}

void TKuraSelectPlan::WriteOrder() {
  // An ORDER BY an index of the table gives exactly needs no index of the
  // result: the rows are put in that index's order.
  if (const std::optional<uint8_t> pos = FQuery.OrderByIndexPos()) {
    FPlan.Add(IndexOrder(*pos, FQuery.Source().Table(0)));
    FPlan.Add("");
    return;
  }
  // With no ORDER BY, a single-row or identity-only result gets no order line, a grouped result
  // follows its grouping index, and any other follows the order the rows were read in.
  if (FQuery.OrderBy().empty()) {
    if (FQuery.SingleRowResult() || FQuery.IdentityOnly()) return;
    FPlan.Add(FQuery.Grouped() ? "Result set will be ordered by the temporary index created for "
                                 "the grouping"
                               : SourceOrder());
    FPlan.Add("");
    return;
  }
  FPlan.Add(std::string("Result set will be ordered by the following column(s) using a ") +
            (FQuery.OrderByCaseInsensitive() ? "case-insensitive" : "case-sensitive") +
            " temporary index:");
  FPlan.Add("");
  for (const TKuraOrderByField& field : FQuery.OrderBy()) {
    // A ResultIndex past the result columns marks an ORDER BY expression that is not in the select
    // list, so its literal text names it.
    const size_t i = size_t(field.ResultIndex);
    const std::string name = i < FQuery.ResultCount() ? FQuery.ResultFields()[i].ResultName
                                                      : field.ExpressionTokens->FTokenLiteral;
    FPlan.Add(name + (field.Descending ? " DESC" : " ASC"));
  }
  FPlan.Add("");
}

// Sub-queries before `havingFrom` belong to WHERE and may have become filters; those from it
// onward belong to HAVING. With havingFrom 2 and three sub-queries, the first two are looked up as
// filters and the third is tested per grouped row.
void TKuraSelectPlan::WriteSubQueries(
    TKuraSqlPlan& plan, const std::vector<std::unique_ptr<TKuraSubSelect>>& subSelects,
    size_t havingFrom, const TKuraSourcePlan& source) {
  if (subSelects.empty()) return;
  plan.Section("Sub-Query Execution");
  for (size_t i = 0; i < subSelects.size(); ++i) {
    const TKuraSubSelect& sub = *subSelects[i];
    // The value count is the number of argument tokens on the sub-query's marker.
    const size_t values = sub.Marker().FArgumentExpTokens.size();
    const TKuraSubSelectFilter* filter = i < havingFrom ? source.FilterOf(sub.Marker()) : nullptr;
    std::string use = "is executed once before the rows are read; its " + Values(values);
    if (i >= havingFrom) {
      use += " are tested against each grouped row as part of the HAVING condition";
    } else if (filter != nullptr && filter->Use() == TKuraSubSelectFilter::suNoRows) {
      use = "is executed once before the rows are read and gives no value the column " +
            filter->ColumnName() + " can hold: no record of the table " +
            filter->Table().TableName() + " is read";
    } else if (filter != nullptr && filter->Use() == TKuraSubSelectFilter::suFilter) {
      use += " form a filter on the column " + filter->ColumnName() + " of the table " +
             filter->Table().TableName() + ", looked up in " +
             TKuraSourcePlan::IndexPhrase(filter->Table(), size_t(filter->IndexSlot()));
    } else {
      use += " are tested against each candidate row as part of the scan expression";
    }
    plan.Add("The sub-query:");
    plan.Add("");
    plan.AddText(sub.Text());
    plan.Add("");
    plan.Add(use);
    plan.Add("");
    plan.SubHeader("Sub-query", sub.Text());
    // The nested plan is written with merged false, and its sections come out between SubHeader
    // and SubFooter.
    TKuraSelectPlan(plan, sub.Query()).Write(false);
    plan.SubFooter();
  }
}

}  // namespace kura
