/*
 * Carries one IN sub-query through its three phases. Parse reads the SELECT into its own query and
 * returns a null constant marker that the enclosing condition's tree takes over. Prepare checks
 * the single result column and copies its type onto the marker. Run executes the query and hangs
 * the distinct first-column values under the marker as constant operands. FMarker is only a raw
 * pointer into that tree, so Prepare and Run depend on the tree still holding the marker.
 */
#include "sql/select/TKuraSubSelect.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "sql/core/TKuraSqlContext.h"
#include "sql/select/KuraSelectValues.h"
#include "sql/select/TKuraSelectQuery.h"

namespace kura {

TKuraSubSelect::TKuraSubSelect(TKuraSqlContext& context)
    : FContext(context), FQuery(std::make_unique<TKuraSelectQuery>(context)) {}

TKuraSubSelect::~TKuraSubSelect() = default;

TKuraExprToken::TPtr TKuraSubSelect::Parse() {
  TKuraSqlParser& p = FContext.Parser();
  // The position is taken before SELECT is consumed, so the marker, and errors reported at it,
  // point at the start of the sub-query.
  FLine = p.CurLine();
  FColumn = p.CurColumn();
  const size_t start = p.TokenOffset();
  p.ExpectSymbol("SELECT");
  FQuery->Parse(false);
  FText = p.TextSince(start);
  auto marker = std::make_unique<TKuraExprToken>(etCONST, eoSUBIN);
  marker->FLine = FLine;
  marker->FColumn = FColumn;
  // The marker carries no value of its own: Prepare gives it a type and Run gives it operands.
  marker->SetNull();
  FMarker = marker.get();
  return marker;
}

void TKuraSubSelect::Prepare() {
  FQuery->Prepare();
  FQuery->ResolveOrderBy(FQuery->OrderBy(), false);
  // The error is placed at the second column, e.g. for `SELECT a, b` it points at b.
  if (FQuery->ResultCount() > 1) {
    const TKuraResultField& second = FQuery->ResultFields()[1];
    const TKuraSqlParser& p = FContext.Parser();
    p.RaiseSyntaxError(
        "The number of columns in an IN sub-query cannot be more than 1 in " + p.ErrorContext(),
        second.Line, second.Column);
  }
  const TKuraFieldDefinition& column = FQuery->ResultFields().front().Definition;
  FMarker->FDataType = column.DataType;
  FMarker->FSubType = column.SubType;
  FMarker->FDataSize = column.Length;
  FMarker->FDataDecimals = column.Decimals;
}

// ORDER BY matters only together with TOP: it decides which rows are kept.
void TKuraSubSelect::Run() {
  std::vector<TKuraResultRow> rows;
  const int64_t top = FQuery->TopRows();
  const auto& orderBy = FQuery->OrderBy();
  // Without ORDER BY the TOP limit goes straight to Generate; with ORDER BY every row is generated
  // (-1), then sorted and cut, e.g. TOP 3 ORDER BY x keeps the 3 first rows after sorting.
  FQuery->Generate(
      rows, [](int) {}, orderBy.empty() ? top : -1);
  if (top >= 0 && !orderBy.empty()) {
    FQuery->SortRows(rows);
    if (int64_t(rows.size()) > top) rows.resize(size_t(top));
  }
  // The previous run's operands and value set are dropped, so a re-run does not pile up values.
  FMarker->FArgumentExpTokens.clear();
  FMarker->FValueSet.reset();
  std::unordered_set<std::string> seen;
  for (TKuraResultRow& row : rows) {
    // Rows are keyed on their first column only, so values 1, 1, 2 give two operands; because this
    // runs after TOP, TOP 3 may leave fewer than 3 values.
    if (!seen.insert(KuraRowKey(row, 1)).second) continue;
    auto value = std::make_unique<TKuraExprToken>(etCONST, eoCONST);
    value->FDataType = FMarker->FDataType;
    value->FSubType = FMarker->FSubType;
    value->FDataSize = FMarker->FDataSize;
    value->FDataDecimals = FMarker->FDataDecimals;
    value->FValue = std::move(row.front());
    FMarker->AddArgument(std::move(value));
  }
}

void TKuraSubSelect::Close() {
  FQuery->Close();
}

}  // namespace kura
