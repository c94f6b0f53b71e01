// TKuraSubSelect: one `IN (SELECT ...)` of a query's WHERE or HAVING.
//
// Parsed where it stands in the condition, it leaves a marker node as the
// predicate's second operand (eoSUBIN / eoNOTSUBIN):
//
//   | predicate operand | node                                           |
//   |-------------------|------------------------------------------------|
//   | 0                 | the tested expression                          |
//   | 1                 | the marker: a constant typed as the sub-query's |
//   |                   | column; its operands are the sub-query's values |
//
// Prepare (before the enclosing query verifies its condition) checks that
// the sub-query yields exactly one column and gives the marker its type.
// Run (before every scan of the enclosing query) executes the sub-query
// once and puts its distinct values below the marker; the evaluator then
// tests them as it tests an IN list (NULL equals NULL there, as in IS NULL).
//
// Only uncorrelated sub-queries exist: the sub-query verifies its columns
// against its own tables, so a column of the enclosing query is unknown
// there and refused with the usual positioned error.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/expr/TKuraExprToken.h"

namespace kura {

class TKuraSelectQuery;
class TKuraSqlContext;

class TKuraSubSelect {
 public:
  explicit TKuraSubSelect(TKuraSqlContext& context);
  ~TKuraSubSelect();
  TKuraSubSelect(const TKuraSubSelect&) = delete;
  TKuraSubSelect& operator=(const TKuraSubSelect&) = delete;

  // From the SELECT keyword to the end of the sub-query (the ')' is left
  // for the caller). Returns the marker node; the tree that receives it
  // owns it, and it must outlive this object's use (Run).
  TKuraExprToken::TPtr Parse();
  void Prepare();
  void Run();
  void Close();

  // For the plan: the sub-query as written, its query (after Run: how it
  // produced its rows), and the marker that carries its values.
  const std::string& Text() const { return FText; }
  const TKuraSelectQuery& Query() const { return *FQuery; }
  const TKuraExprToken& Marker() const { return *FMarker; }

 private:
  TKuraSqlContext& FContext;
  std::unique_ptr<TKuraSelectQuery> FQuery;
  TKuraExprToken* FMarker = nullptr;
  std::string FText;
  int32_t FLine = 0;
  int32_t FColumn = 0;
};

}  // namespace kura
