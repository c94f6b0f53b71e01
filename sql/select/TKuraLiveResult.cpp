/*
 * Exposes the first source table's cursor as a live result. Open records each result column's name
 * and field number, sets the requested index, registers as a client of a shared table, installs
 * the WHERE condition as a cursor filter and rewinds. Close undoes whatever was set up, and both
 * the destructor and Open call it first, so reopening releases the previous filter and client
 * count.
 */
#include "sql/select/TKuraLiveResult.h"

#include <memory>

#include "engine/cursor/TKuraCursor.h"
#include "engine/error/EKuraEngineError.h"
#include "engine/expr/TKuraExprToken.h"
#include "engine/table/TKuraTableManager.h"
#include "sql/select/TKuraSelectQuery.h"
#include "sql/select/TKuraWhereFilter.h"

namespace kura {

TKuraLiveResult::~TKuraLiveResult() {
  Close();
}

void TKuraLiveResult::Open(const TKuraSelectQuery& query, uint8_t indexPos) {
  Close();
  TKuraCursor& cursor = query.Source().Table(0).Cursor();
  FColumns.clear();
  for (const TKuraResultField& field : query.ResultFields()) {
    FColumns.push_back({field.ResultName, field.ExpressionTokens->FFieldNumber});
  }
  cursor.SetIndexPos(indexPos);
  FCursor = &cursor;
  MarkResultSet();
  try {
    if (TKuraExprToken* where = query.Source().Where()) ApplyWhere(*where);
    cursor.SetToBegin();
  } catch (...) {
    Close();
    throw;
  }
}

// A shared source table counts the live results that show it; an
// exclusive one has no other client to tell.
void TKuraLiveResult::MarkResultSet() {
  FIsResultSet = true;
  FClient = !FCursor->Options().Exclusive;
  if (FClient) FCursor->TableManager().IncClientCount();
}

void TKuraLiveResult::ApplyWhere(TKuraExprToken& condition) {
  // The condition's text is tried first; if the engine rejects it, a filter object evaluating the
  // statement's tree is added instead.
  if (TextFilterable(condition)) {
    try {
      FFilter = FCursor->AddFilter(condition.FTokenLiteral);
    } catch (const EKuraEngineError&) {
      FFilter = 0;  // verified as SQL, so the statement's own tree answers it
    }
  }
  // Only a text filter is activated here.
  if (FFilter != 0) {
    FCursor->ActivateFilter(FFilter);
    return;
  }
  FFilter = FCursor->AddFilter(std::make_shared<TKuraWhereFilter>(*FCursor, condition));
}

bool TKuraLiveResult::TextFilterable(const TKuraExprToken& condition) {
  // A parameter, a source alias, a custom function or a sub-query IN test anywhere in the tree,
  // including parameter and argument subtrees, rules out the text form.
  if (condition.FIsParameter || !condition.FSourceAlias.empty() ||
      condition.FTokenOperator == eoCUSTOMFUNC || condition.FTokenOperator == eoSUBIN ||
      condition.FTokenOperator == eoNOTSUBIN) {
    return false;
  }
  for (const TKuraExprToken* child : {condition.FLeftExpToken.get(), condition.FRightExpToken.get(),
                                      condition.FParamExpToken.get()}) {
    if (child != nullptr && !TextFilterable(*child)) return false;
  }
  for (const TKuraExprToken::TPtr& argument : condition.FArgumentExpTokens) {
    if (!TextFilterable(*argument)) return false;
  }
  return true;
}

void TKuraLiveResult::Close() noexcept {
  if (FCursor != nullptr && FFilter != 0) {
    try {
      FCursor->DropFilter(FFilter);
    } catch (...) {  // the cursor closes with the statement either way
    }
  }
  // Only a result that incremented the count decrements it, so a second Close leaves the count
  // unchanged.
  if (FCursor != nullptr && FClient) FCursor->TableManager().DecClientCount();
  FClient = false;
  FIsResultSet = false;
  FFilter = 0;
  FCursor = nullptr;
  FColumns.clear();
}

}  // namespace kura
