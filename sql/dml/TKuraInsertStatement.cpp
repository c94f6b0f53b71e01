/*
 * Runs INSERT. Parse reads the target, an optional column list and either one VALUES tuple or a
 * query. Prepare opens the target, turns the query's result columns into typed placeholder values,
 * fills an implicit column list, and checks counts and types. Execute appends one record for
 * VALUES. For a query it first produces every row, then appends them inside a TKuraDmlTransaction
 * by one of three paths: copying staged images directly, reading back a drained temporary table,
 * or storing values from rows held in memory.
 */
#include "sql/dml/TKuraInsertStatement.h"

#include <algorithm>

#include "engine/cursor/TKuraCursor.h"
#include "sql/dml/TKuraDmlProgress.h"

namespace kura {
namespace {

constexpr const char* kCountMismatch =
    "The number of columns must match match the number of values";

}  // namespace

TKuraInsertStatement::~TKuraInsertStatement() {
  // Only an INSERT ... SELECT has a query to close; a VALUES insert leaves FSelect empty.
  if (FSelect) FSelect->Close();
}

// --- Parse ---------------------------------------------------------------------

void TKuraInsertStatement::Parse() {
  TKuraSqlParser& p = Parser();
  p.ExpectSymbol("INTO");
  ParseTarget({"EXCLUSIVE", "VALUES", "SELECT"});
  bool parenthesisedSelect = false;
  // A '(' right after the target opens either the column list or a parenthesised query; the word
  // after it decides which.
  if (p.SkipToken('(')) {
    parenthesisedSelect = p.CheckTokenSymbol("SELECT");
    if (!parenthesisedSelect) {
      do {
        FUpdateFields.push_back(ParseColumn());
      } while (p.SkipToken(','));
      p.ErrorIfNotSkipToken(')');
      // After the column list, a further '(' can only open a parenthesised query.
      parenthesisedSelect = OpensSelect();
    }
  }
  if (parenthesisedSelect || p.CheckTokenSymbol("SELECT")) {
    ParseSelect(parenthesisedSelect);
  } else if (p.SkipSymbol("VALUES")) {
    ParseValues();
  } else {
    p.ExpectedExpressionError("VALUES or SELECT");
  }
  ParseOptions(false);
  p.ParseEndOfStatement();
}

// "(SELECT" after the column list: the query in parentheses.
bool TKuraInsertStatement::OpensSelect() {
  TKuraSqlParser& p = Parser();
  if (!p.CheckToken('(')) return false;
  p.MarkSaveToken();
  p.NextToken();
  if (!p.CheckTokenSymbol("SELECT")) p.ExpectedExpressionError("VALUES or SELECT", true);
  return true;
}

void TKuraInsertStatement::ParseValues() {
  TKuraSqlParser& p = Parser();
  p.ErrorIfNotSkipToken('(');
  do {
    FUpdateValues.push_back(ParseValue(pmAllowExtPredicates | pmAllowParameters));
  } while (p.SkipToken(','));
  p.ErrorIfNotSkipToken(')');
}

// A query of its own: no INTO and no merges (the end of the statement, or
// the COMMIT clause, must follow it).
void TKuraInsertStatement::ParseSelect(bool parenthesised) {
  TKuraSqlParser& p = Parser();
  p.ExpectSymbol("SELECT");
  FSelect = std::make_unique<TKuraSelectQuery>(Context());
  FSelect->SetInsertSelect();
  FSelect->Parse(false);
  // Only the parenthesised form needs a ')' here; its '(' was already taken by Parse or
  // OpensSelect.
  if (parenthesised) p.ErrorIfNotSkipToken(')');
}

// --- Prepare -------------------------------------------------------------------

void TKuraInsertStatement::Prepare() {
  // The target is opened first, since AllColumns and ResolveColumn read its field list.
  OpenTarget();
  if (FSelect) {
    FSelect->Prepare();
    FSelect->ResolveOrderBy(FSelect->OrderBy(), false);
    // Values are taken from the query before any implicit column list is built, so CheckCounts
    // compares visible result columns with target columns.
    SelectValues();
  }
  if (FUpdateFields.empty()) AllColumns();
  for (TKuraUpdateField& field : FUpdateFields) ResolveColumn(field);
  // Run before VerifyValue so that fields and values can be paired by index.
  CheckCounts();
  for (size_t i = 0; i < FUpdateFields.size(); ++i) {
    VerifyValue(FUpdateFields[i], FUpdateValues[i], false);
  }
}

void TKuraInsertStatement::AllColumns() {
  FAllColumns = true;
  const TKuraRecordFields& fields = Target().Fields();
  // Field positions are 1-based. The column reference built for each field is placed at the target
  // name's position, so errors about it point there.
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

// Each visible result column of the query is one value: a constant of the
// column's type standing at the select item, so the column checks and
// their errors are those of a written value.
void TKuraInsertStatement::SelectValues() {
  const std::vector<TKuraResultField>& results = FSelect->ResultFields();
  for (size_t i = 0; i < results.size(); ++i) {
    const TKuraResultField& result = results[i];
    if (result.Definition.Hidden) continue;
    const TKuraExprToken* tree = result.ExpressionTokens.get();
    auto value = std::make_unique<TKuraExprToken>(etCONST, eoCONST);
    // With an expression tree the placeholder takes that tree's type, subtype, size and decimals.
    // Without one it falls back to the result definition, with size 0.
    value->FDataType = tree ? tree->FDataType : result.Definition.DataType;
    value->FSubType = tree ? tree->FSubType : result.Definition.SubType;
    value->FDataSize = tree ? tree->FDataSize : 0;
    value->FDataDecimals = tree ? tree->FDataDecimals : result.Definition.Decimals;
    // Only the type matters at prepare; at execute the row's own value is read instead through
    // FResultColumn.
    value->FValue = TKuraValue::Null(value->FDataType, value->FSubType, value->FDataSize);
    value->FTokenLiteral = tree ? tree->FTokenLiteral : result.ResultName;
    value->FLine = result.Line;
    value->FColumn = result.Column;
    TKuraUpdateValue entry;
    entry.FExpressionLiteral = value->FTokenLiteral;
    entry.FExpressionTokens = std::move(value);
    // The index also counts hidden columns, so it addresses the full result row, not just the
    // visible part.
    entry.FResultColumn = int32_t(i);
    FUpdateValues.push_back(std::move(entry));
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
    // For example, 3 implicit columns with 5 values point at the fourth value, the first surplus;
    // 3 columns with 2 values point at the second, the last value.
    at = FUpdateValues[values > columns ? columns : values - 1].FExpressionTokens.get();
  } else {
    // For example, 3 written columns with 5 values point at the third column, the last one; 3
    // columns with 2 values also point at the third, the first column without a value.
    at = FUpdateFields[values > columns ? columns - 1 : values].FExpressionTokens.get();
  }
  Context().Verifier().GeneralError(*at, kCountMismatch);
}

// --- Execute -------------------------------------------------------------------

void TKuraInsertStatement::Execute() {
  if (FSelect) return ExecuteSelect();
  ExecuteValues();
}

void TKuraInsertStatement::ExecuteValues() {
  SetRowsAffected(0);
  TKuraCursor& target = Target();
  std::vector<uint8_t> record = target.NewRecordBuffer();
  // Defaults go in first, so only the listed fields are overwritten.
  target.InitRecord(record);
  try {
    for (size_t i = 0; i < FUpdateFields.size(); ++i) {
      StoreValue(record, FUpdateFields[i], Evaluate(FUpdateValues[i]),
                 FUpdateValues[i].FExpressionLiteral, false);
    }
    target.AppendRecord(record);
  } catch (...) {
    // Blobs already written for this record are cancelled before the error is passed on.
    if (FHasBlobFields) target.CancelAllBlobs(record);
    throw;
  }
  // Reached only when the append succeeded, so a failed insert reports 0 rows.
  SetRowsAffected(1);
}

// Every row is produced before the first is appended (drained ones
// included: the table holding them is finished first).
void TKuraInsertStatement::ExecuteSelect() {
  std::unique_ptr<TKuraImageRows> images;
  TKuraImageCopy copy;
  // The image path is tried first; if any pair fails to match, PlanImages returns false and the
  // rows go through values instead.
  if (PlanImages(images, copy)) return ExecuteImages(*images, copy);
  TKuraResultTable drained(Context().Database());
  TKuraResultSpill spill(*FSelect, drained, TKuraResultSpill::suInsert);
  const std::vector<TKuraResultRow> rows = SelectRows(spill);
  // Once the spill budget is passed, the rows still in memory are appended after those already
  // drained, so the table holds every row in order and the count covers both.
  if (spill.Drained()) {
    for (const TKuraResultRow& row : rows) drained.Append(row);
    drained.Finish();
    return InsertDrained(drained, spill.AppendedRows() + rows.size(), nullptr);
  }
  RunInTransaction([&](TKuraDmlTransaction& transaction) {
    TKuraDmlProgress progress(Context().Events(), int64_t(rows.size()));
    std::vector<uint8_t> record = Target().NewRecordBuffer();
    for (const TKuraResultRow& row : rows) {
      progress.Step();
      InsertRow(record, row);
      transaction.RowDone();
    }
    progress.Done();
  });
}

std::vector<TKuraResultRow> TKuraInsertStatement::SelectRows(TKuraResultSpill& spill) {
  std::vector<TKuraResultRow> rows;
  const bool ordered = !FSelect->OrderBy().empty();
  // With ORDER BY the query produces all rows (-1), because the top rows are known only after
  // sorting; without it, TOP limits generation. The spill is passed only when spill.Counted()
  // holds.
  FSelect->Generate(rows, {}, ordered ? -1 : FSelect->TopRows(),
                    spill.Counted() ? &spill : nullptr);
  SortRows(rows);
  const int64_t top = FSelect->TopRows();
  // TOP is applied after the sort, and a negative TOP means no limit; TOP 10 over 25 sorted rows
  // keeps the first 10.
  if (top >= 0 && int64_t(rows.size()) > top) rows.resize(size_t(top));
  return rows;
}

// The query's ORDER BY decides the order the rows are appended in (and so
// their auto-increment values): NULL first, NOCASE for strings.
void TKuraInsertStatement::SortRows(std::vector<TKuraResultRow>& rows) const {
  FSelect->SortRows(rows);
}

void TKuraInsertStatement::InsertRow(std::span<uint8_t> record, const TKuraResultRow& row) {
  TKuraCursor& target = Target();
  target.InitRecord(record);
  try {
    for (size_t i = 0; i < FUpdateFields.size(); ++i) {
      // Each field takes the result column recorded for its value in SelectValues.
      StoreValue(record, FUpdateFields[i], row[size_t(FUpdateValues[i].FResultColumn)], {}, false);
    }
    target.AppendRecord(record, false);
  } catch (...) {
    if (FHasBlobFields) target.CancelAllBlobs(record);
    throw;
  }
}

bool TKuraInsertStatement::PlanImages(std::unique_ptr<TKuraImageRows>& rows,
                                      TKuraImageCopy& copy) const {
  // NewImageRows returns null when the query cannot stage images, which rules out the copy path.
  rows = FSelect->NewImageRows();
  if (!rows) return false;
  const TKuraRecordFields& staged = rows->Fields();
  const TKuraRecordFields& target = Target().Fields();
  for (size_t i = 0; i < FUpdateFields.size(); ++i) {
    // Result columns are 0-based and staged fields 1-based. A column out of range, or any pair
    // that is not Copyable, sends the whole insert back to values.
    const size_t column = size_t(FUpdateValues[i].FResultColumn) + 1;
    if (FUpdateValues[i].FResultColumn < 0 || column > staged.FieldCount() ||
        !copy.AddColumn(staged.Field(column), target.Field(FUpdateFields[i].FFieldNum))) {
      return false;
    }
  }
  return true;
}

// The rows of a drained query, read back in the order of their table: as
// values, or (`copy`) as images whose fields lie where the staged rows had
// them (TKuraResultSpill checked that the table took them as they were).
void TKuraInsertStatement::InsertDrained(TKuraResultTable& drained, uint64_t count,
                                         const TKuraImageCopy* copy) {
  RunInTransaction([&](TKuraDmlTransaction& transaction) {
    TKuraDmlProgress progress(Context().Events(), int64_t(count));
    TKuraCursor& source = *drained.Cursor();
    std::vector<uint8_t> image = source.NewRecordBuffer();
    std::vector<uint8_t> record = Target().NewRecordBuffer();
    TKuraResultRow row;
    // GetNextRecord returns 0 while it reads a record; rows come back in the temporary table's
    // order.
    while (source.GetNextRecord(image) == 0) {
      progress.Step();
      if (copy != nullptr) {
        // Each copy starts from a freshly initialised record, so fields that are not copied keep
        // their defaults.
        Target().InitRecord(record);
        copy->Apply(image, record);
        Target().AppendRecord(record, false);
      } else {
        row.clear();
        // The row holds every result column, hidden ones included, so the FResultColumn indexes
        // address it as they would an in-memory row.
        for (size_t pos = 1; pos <= FSelect->ResultCount(); ++pos) {
          row.push_back(source.Fields().GetField(image, pos));
        }
        InsertRow(record, row);
      }
      transaction.RowDone();
    }
    progress.Done();
  });
}

// SelectRows and the append loop of ExecuteSelect for staged rows.
void TKuraInsertStatement::ExecuteImages(TKuraImageRows& rows, const TKuraImageCopy& copy) {
  const int64_t top = FSelect->TopRows();
  TKuraResultTable drained(Context().Database());
  TKuraResultSpill spill(*FSelect, drained, TKuraResultSpill::suInsert);
  // As in SelectRows, TOP limits generation only when there is no ORDER BY.
  FSelect->GenerateImages(rows, {}, FSelect->OrderBy().empty() ? top : -1,
                          spill.Counted() ? &spill : nullptr);
  if (spill.Drained()) {
    // The images still staged in memory are appended after those already drained.
    drained.AppendImages(rows, {}, rows.Count());
    drained.Finish();
    return InsertDrained(drained, spill.AppendedRows() + rows.Count(), &copy);
  }
  // An empty order means the staged order stands, and the loop then uses i directly.
  const std::vector<uint32_t> order = FSelect->SortedImages(rows);
  size_t count = rows.Count();
  // TOP is applied over the sorted order; TOP 3 over 8 staged rows appends the first 3 positions
  // of order.
  if (top >= 0) count = std::min(count, size_t(top));
  RunInTransaction([&](TKuraDmlTransaction& transaction) {
    TKuraDmlProgress progress(Context().Events(), int64_t(count));
    TKuraCursor& target = Target();
    std::vector<uint8_t> record = target.NewRecordBuffer();
    for (size_t i = 0; i < count; ++i) {
      progress.Step();
      target.InitRecord(record);
      copy.Apply(rows.Row(order.empty() ? i : order[i]), record);
      target.AppendRecord(record, false);
      transaction.RowDone();
    }
    progress.Done();
  });
}

}  // namespace kura
