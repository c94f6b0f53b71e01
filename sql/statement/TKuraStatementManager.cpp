/*
 * Drives one statement through parse, prepare and execute, with a fresh TKuraSqlContext for each
 * parse. ParseStatement resets the manager and builds a TKuraQueryManager; PrepareStatement adds
 * the prepare step and marks the manager prepared. ExecuteStatement runs the query and then copies
 * its rows and time. The result accessors reach the query manager's statement and give null, false
 * or empty when there is none.
 */
#include "sql/statement/TKuraStatementManager.h"

#include "engine/error/KuraErrorCodes.h"
#include "engine/manager/TKuraDatabaseManager.h"

namespace kura {

TKuraStatementManager::TKuraStatementManager(TKuraDatabaseManager& database) : FDatabase(database) {
  Reset();
}

TKuraStatementManager::~TKuraStatementManager() = default;

void TKuraStatementManager::Reset() {
  FQueryManager.reset();
  FContext = std::make_unique<TKuraSqlContext>(FDatabase);
  FPrepared = false;
  FStatementType = skUnknown;
  FTableName.clear();
  FParametersCount = 0;
}

void TKuraStatementManager::ParseStatement(std::string_view sqlText, int32_t sqlLineOffset,
                                           int32_t sqlColumnOffset) {
  // The event handlers are moved out before Reset replaces the context and moved back afterwards,
  // so handlers set through Events survive every new parse.
  TKuraSqlEvents events = std::move(FContext->Events());
  Reset();
  FContext->Events() = std::move(events);
  const std::string dbName = FContext->ErrorDatabaseName();
  TKuraSqlParser& parser = FContext->Parser();
  parser.SetErrorInfo(KURA_SQLPARSE, dbName, "", "SQL statement");
  parser.SetExpression(sqlText, sqlLineOffset, sqlColumnOffset);
  FContext->Verifier().SetErrorInfo(KURA_SQLPARSE, dbName, "", "SQL statement");
  parser.ClearParameters();
  // The query manager is kept local and stored only after ParseQuery returns, so a parse error
  // leaves FQueryManager null as Reset left it.
  auto query = std::make_unique<TKuraQueryManager>(*FContext);
  // ParseQuery recognises the kind from the current token, so the first token must be read before
  // it is called.
  parser.NextToken();
  query->ParseQuery();
  FStatementType = query->QueryType();
  FParametersCount = parser.Parameters().size();
  FQueryManager = std::move(query);
}

void TKuraStatementManager::PrepareStatement(std::string_view sqlText, int32_t sqlLineOffset,
                                             int32_t sqlColumnOffset) {
  ParseStatement(sqlText, sqlLineOffset, sqlColumnOffset);
  FContext->SetWantLiveResult(FWantLiveResult);
  try {
    FQueryManager->PrepareQuery();
  } catch (...) {
    // Dropping the query manager here leaves FPrepared false, and ResultCursor and ResultIsLive
    // then give null and false.
    FQueryManager.reset();
    throw;
  }
  if (KuraIsTableKind(FStatementType) && FQueryManager->Statement() != nullptr) {
    FTableName = FQueryManager->Statement()->TableName();
  }
  FPrepared = true;
}

void TKuraStatementManager::SetParameterValue(size_t index, const TKuraValue& value) {
  const auto& parameters = FContext->Parser().Parameters();
  // An index at or past the parameter count is ignored without an error.
  if (index < parameters.size()) parameters[index]->SetValue(value);
}

void TKuraStatementManager::ExecuteStatement(bool generatePlan) {
  if (!FPrepared) ExecuteError("The statement has not been prepared");
  FContext->SetGeneratePlan(generatePlan);
  FContext->Plan().Clear();
  FPlanGenerated = generatePlan;
  FRowsAffected = 0;
  FExecutionTime = 0;
  FQueryManager->ExecuteQuery();
  FRowsAffected = FQueryManager->RowsAffected();
  FExecutionTime = FQueryManager->ExecutionTime();
}

std::string TKuraStatementManager::PlanText() const {
  return FPlanGenerated ? FContext->Plan().Text() : std::string();
}

TKuraCursor* TKuraStatementManager::ResultCursor() const {
  return FQueryManager && FQueryManager->Statement() ? FQueryManager->Statement()->ResultCursor()
                                                     : nullptr;
}

bool TKuraStatementManager::ResultIsLive() const {
  return FQueryManager && FQueryManager->Statement() && FQueryManager->Statement()->ResultIsLive();
}

std::vector<TKuraResultColumn> TKuraStatementManager::ResultColumns() const {
  if (!ResultIsLive()) return {};
  return FQueryManager->Statement()->ResultColumns();
}

void TKuraStatementManager::ExecuteError(const std::string& message) const {
  FContext->ExecuteError(message);
}

}  // namespace kura
