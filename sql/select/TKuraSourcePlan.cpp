/*
 * Turns what a TKuraRowSource did during its scan into plan text, written section by section into
 * a TKuraSqlPlan. WriteTables, WriteJoins, WriteWhere and WriteScan each read the source's tables,
 * join steps, sub-select filters, master range and scan terms, and write nothing when their part
 * does not apply. Shared helpers build the phrases: IndexPhrase names an index slot, ColumnName
 * qualifies a column by its table's alias, and ReadOrder and JoinLine describe one table each. The
 * source is only read here, so the text reflects its state at the time of each call.
 */
#include "sql/select/TKuraSourcePlan.h"

#include "engine/index/TKuraIndexFile.h"
#include "engine/records/TKuraDataFile.h"
#include "engine/table/TKuraTableManager.h"
#include "sql/core/TKuraSqlPlan.h"
#include "sql/select/TKuraRowSource.h"

namespace kura {
namespace {

// Every count but 1 takes the "s", so 0 gives "0 records" and 1 gives "1 record".
std::string Plural(size_t count, const std::string& word) {
  return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

// Every other join type, jtNone included, is a table listed after a comma; JoinLine words such a
// table differently when ON terms join it.
const char* JoinKind(TKuraJoinType type) {
  switch (type) {
    case jtInner:
      return "INNER JOIN";
    case jtLeftOuter:
      return "LEFT OUTER JOIN";
    case jtRightOuter:
      return "RIGHT OUTER JOIN";
    default:
      return "a comma (no ON condition)";
  }
}

// A term of an AND chain as it reads there: an OR in parentheses.
std::string TermText(const TKuraExprToken& term) {
  // The parentheses keep the OR's meaning once WriteScan joins several terms with AND.
  const bool isOr = term.FTokenType == etBINARY && term.FTokenOperator == eoOR;
  return isOr ? "(" + term.FTokenLiteral + ")" : term.FTokenLiteral;
}

}  // namespace

// Only references to the plan and the source are kept, so both must outlive this object.
TKuraSourcePlan::TKuraSourcePlan(TKuraSqlPlan& plan, const TKuraRowSource& source,
                                 TKuraJoinOptions options)
    : FPlan(plan), FSource(source), FOptions(options) {}

// The field number is mapped to the table that owns it, so a column of a join reads as its alias,
// a dot and its field name.
std::string TKuraSourcePlan::ColumnName(int16_t fieldNumber) const {
  const TKuraSourceTable& table = FSource.Table(FSource.TableOf(fieldNumber));
  return table.AliasName() + "." + FSource.FieldDefinition(fieldNumber).FieldName;
}

const TKuraSubSelectFilter* TKuraSourcePlan::FilterOf(const TKuraExprToken& marker) const {
  for (const auto& filter : FSource.SubSelectFilters()) {
    const TKuraExprToken& other = filter->Predicate().Argument(1);
    // A filter matches when its sub-query argument is the marker itself or a token at the same
    // line and column of the statement text; the first match is returned.
    if (&other == &marker || (other.FLine == marker.FLine && other.FColumn == marker.FColumn)) {
      return filter.get();
    }
  }
  return nullptr;
}

std::string TKuraSourcePlan::IndexPhrase(const TKuraSourceTable& table, size_t slot) {
  // Slot 0 is the primary index; every other slot is named from the index file's definition for
  // that slot.
  if (slot == 0) return "its primary index";
  return "its index " +
         table.Cursor().TableManager().IndexFile().GetIndexDefinition(slot).IndexName;
}

std::string TKuraSourcePlan::ReadOrder(size_t table) const {
  const TKuraSourceTable& source = FSource.Table(table);
  // The checks run in priority order: a source with no rows at all, an index lookup step, a
  // sub-select filter on this table, the driver's master range, and last a full physical scan.
  if (FSource.NoRows()) return "not at all: a filter lets no record of the statement through";
  bool filtered = false;
  // Only filters used as suFilter and built on this very table (compared by address) count.
  for (const auto& filter : FSource.SubSelectFilters()) {
    filtered = filtered ||
               (&filter->Table() == &source && filter->Use() == TKuraSubSelectFilter::suFilter);
  }
  // The driver is the first step's table, or any table when no steps were planned.
  const bool driver = FSource.Steps().empty() || FSource.Steps().front().Table == table;
  for (const TKuraJoinStep& step : FSource.Steps()) {
    if (step.Table == table && step.Lookup) {
      return "through " + IndexPhrase(source, size_t(step.IndexPos)) +
             ", only the records whose key meets a row of the tables before it";
    }
  }
  // A table after the driver that is not looked up is read in full into memory, hence this prefix.
  const std::string where = driver ? "" : "once into memory, ";
  if (filtered) {
    return where + "only the records its filters let through, in physical record order";
  }
  // The range names the cursor's current index and applies to the driver only.
  if (driver && FSource.MasterRangeField() != 0) {
    return "through a range of " + IndexPhrase(source, source.Cursor().IndexPos()) +
           " on the column " + FSource.FieldDefinition(FSource.MasterRangeField()).FieldName;
  }
  return where + "every record in physical record order";
}

void TKuraSourcePlan::WriteTables() {
  FPlan.Section("Tables Involved");
  for (size_t i = 0; i < FSource.TableCount(); ++i) {
    const TKuraSourceTable& table = FSource.Table(i);
    // This is the data file's record count when the plan is written, not the number of rows the
    // statement produced.
    const size_t records = size_t(table.Cursor().TableManager().DataFile().GetRecordCount());
    FPlan.Add(table.TableName() + " (correlation name " + table.AliasName() +
              "): " + Plural(records, "record") + ", read " + ReadOrder(i));
  }
  FPlan.Add("");
}

std::string TKuraSourcePlan::JoinLine(const TKuraJoinStep& step) const {
  TKuraSourceTable& table = FSource.Table(step.Table);
  // The table written first, joined later, is joined by the ON terms it
  // takes part in.
  const bool byOn = table.JoinType() == jtNone && !step.Terms.empty();
  std::string line = table.AliasName() + " is joined by " +
                     (byOn ? "INNER JOIN" : JoinKind(table.JoinType())) + ", ";
  // A non-zero KeyField means an equality key joins this table: Lookup means its index finds the
  // rows, otherwise a hash of the equality does.
  if (step.KeyField != 0) {
    const std::string origin =
        step.KeyFromWhere ? " (an equality of the WHERE clause)" : " (from the ON condition)";
    const std::string equality =
        ColumnName(step.KeyField) + " = " + ColumnName(step.OuterField) + origin;
    if (step.Lookup) {
      return line + "its rows found through " + IndexPhrase(table, size_t(step.IndexPos)) +
             " for each row before it: " + equality;
    }
    return line + "its rows found through a hash of " + equality;
  }
  // Without a key, a comma table is tried against every row and left to WHERE.
  if (table.JoinType() == jtNone) return line + "every row tried, the WHERE clause decides";
  // Here the table has an explicit join type, so its ON tokens are read for the text.
  return line + "the ON condition tested against every row: " + table.JoinTokens()->FTokenLiteral;
}

void TKuraSourcePlan::WriteJoins() {
  // A single table, or one without planned steps, has no join sections.
  if (FSource.TableCount() < 2 || FSource.Steps().empty()) return;
  const std::vector<TKuraJoinStep>& steps = FSource.Steps();
  const TKuraSourceTable& driver = FSource.Table(steps.front().Table);
  if (FOptions.NoJoinOptimize) {
    FPlan.Section("Join Ordering");
    FPlan.Add(
        "The join optimizer is switched off (NOJOINOPTIMIZE): the tables are joined in "
        "the order they are written, each to the rows of the tables before it:");
  } else {
    FPlan.Section("Optimized Join Ordering");
    FPlan.Add(std::string(FSource.Reordered()
                              ? "The optimizer joins the tables in this order, "
                              : "The optimizer keeps the order in which the tables are written, ") +
              "each joined to the rows of the tables before it (outer joins keep their "
              "places):");
  }
  FPlan.Add("");
  std::string order;
  for (const TKuraJoinStep& step : steps) {
    // Steps over tables with aliases c, o and i give "Order: c, o, i".
    order += (order.empty() ? "" : ", ") + FSource.Table(step.Table).AliasName();
  }
  FPlan.Add("Order: " + order);
  FPlan.Add(driver.AliasName() + " is read first" +
            (FSource.DriverReason().empty() ? "" : ": " + FSource.DriverReason()));
  // Step 0 is the driver, already told by the "is read first" line; each later step gets its own
  // line.
  for (size_t level = 1; level < steps.size(); ++level) FPlan.Add(JoinLine(steps[level]));
  FPlan.Add("");
  FPlan.Section("Join Execution");
  if (FOptions.JoinOptimizeCosts) {
    FPlan.Add("Costs ARE being taken into account when executing this join");
    FPlan.Add(
        "Remove the JOINOPTIMIZECOSTS clause at the end of the SQL statement to force the "
        "optimizer to stop considering costs when optimizing this join");
  } else {
    FPlan.Add("Costs ARE NOT being taken into account when executing this join");
    FPlan.Add(
        "Use the JOINOPTIMIZECOSTS clause at the end of the SQL statement to force the "
        "optimizer to consider costs when optimizing this join");
  }
  FPlan.Add("");
}

std::string TKuraSourcePlan::FilterVerdict(const TKuraSubSelectFilter& filter) const {
  const std::string table = filter.Table().TableName();
  // suNoRows means the sub-query's values ruled out every record, so the table is not read at all.
  if (filter.Use() == TKuraSubSelectFilter::suNoRows) {
    return "is OPTIMIZED: its sub-query gave no value the column " + filter.ColumnName() +
           " can hold, so no record of the table " + table + " is read";
  }
  return "is OPTIMIZED: it is a filter on the table " + table + " answered by " +
         IndexPhrase(filter.Table(), size_t(filter.IndexSlot())) + " on the column " +
         filter.ColumnName() +
         (filter.Level() == olPartial ? " (the candidates it finds are then tested)" : "") + "; " +
         Plural(filter.RecordCount(), "record") + " pass it";
}

void TKuraSourcePlan::WriteWhere() {
  const TKuraExprToken* where = FSource.Where();
  const bool range = FSource.MasterRangeField() != 0;
  bool filters = false;
  for (const auto& filter : FSource.SubSelectFilters()) {
    filters = filters || filter->Use() != TKuraSubSelectFilter::suScan;
  }
  // Nothing is written without a WHERE clause, or when neither a range nor a non-scan filter
  // answered part of it.
  if (where == nullptr || (!range && !filters)) return;
  // A master range makes the title the mixed one even when no scan term is left.
  const bool scan = range || !FSource.ScanTerms().empty();
  FPlan.Section(scan ? "WHERE Clause Execution (Optimized and Un-Optimized)"
                     : "WHERE Clause Execution (Optimized Only)");
  for (const auto& filter : FSource.SubSelectFilters()) {
    if (filter->Use() == TKuraSubSelectFilter::suScan) continue;
    FPlan.Expression(filter->Predicate().FTokenLiteral, FilterVerdict(*filter));
  }
  if (range) {
    // The range belongs to the first step's table, the driver read through its cursor's index.
    const TKuraSourceTable& master = FSource.Table(FSource.Steps().front().Table);
    FPlan.Add("The table " + master.TableName() + " will be read through a range of " +
              IndexPhrase(master, master.Cursor().IndexPos()) + " on the column " +
              FSource.FieldDefinition(FSource.MasterRangeField()).FieldName +
              ", taken from the bounds the expression:");
    FPlan.Add("");
    FPlan.AddText(where->FTokenLiteral);
    FPlan.Add("");
    // An exact range needs no further test; otherwise each record in it is tested against the
    // whole expression.
    FPlan.Add(FSource.MasterRangeExact()
                  ? "puts on that column; the range holds exactly the records that satisfy it"
                  : "puts on that column; the expression is then applied to each record in the "
                    "range");
    FPlan.Add("");
  }
}

void TKuraSourcePlan::WriteScan() {
  const std::vector<const TKuraExprToken*> terms = FSource.ScanTerms();
  if (terms.empty()) return;
  std::string text;
  for (const TKuraExprToken* term : terms) {
    if (!text.empty()) text += " AND ";
    // Terms "a = 1" and "b = 2 OR c = 3" give "a = 1 AND (b = 2 OR c = 3)"; a single term is
    // written without parentheses.
    text += terms.size() == 1 ? term->FTokenLiteral : TermText(*term);
  }
  FPlan.Section("Scan Expression Execution");
  FPlan.Expression(text,
                   "is UN-OPTIMIZED and will be applied to each candidate row in the result set "
                   "as the result set is generated");
}

}  // namespace kura
