#include "engine/manager/TKuraEngineManager.h"

#include <algorithm>
#include <cstdio>

#include "engine/error/EKuraEngineError.h"
#include "engine/manager/TKuraDatabaseManager.h"
#include "engine/manager/TKuraSessionManager.h"

namespace kura {

namespace {

[[noreturn]] void RaiseFunctionError(const char* text, const std::string& name) {
  std::string message = text;
  const size_t at = message.find("%s");
  if (at != std::string::npos) message.replace(at, 2, name);
  throw EDatabaseError(message);
}

}  // namespace

TKuraEngineManager::TKuraEngineManager(TKuraOS* os)
    : FOS(os), FRegistry(std::make_unique<TKuraFileRegistry>(os)) {}

TKuraEngineManager::~TKuraEngineManager() {
  Reset();
}

void TKuraEngineManager::Initialize(const TKuraEngineSettings& settings) {
  if (FInitialized) return;
  FillFunctions(settings.Functions);
  FLocaleList.Build();
  FSettings = settings;
  FSignature = TKuraEngineSignature::FromText(settings.EngineSignature);
  FInitialized = true;
}

void TKuraEngineManager::FillFunctions(const std::vector<TKuraFunction>& functions) {
  if (functions.size() > MaxFunctions) {
    throw EDatabaseError("Too many custom functions (at most 1023)");
  }
  std::vector<TKuraFunctionDefinition> table;
  for (const TKuraFunction& function : functions) {
    if (function.ResultType == 0) {
      RaiseFunctionError("No function result type for function '%s'", function.Name);
    }
    if (function.Params.size() > TKuraFunctionDefinition::MaxParams) {
      RaiseFunctionError("Too many parameters for function '%s'", function.Name);
    }
    TKuraFunctionDefinition definition;
    definition.FunctionName = function.Name.substr(0, TKuraFunctionDefinition::MaxNameLength);
    definition.ResultType = function.ResultType;
    definition.ResultSubType = function.ResultSubType;
    definition.ParamCount = uint8_t(function.Params.size());
    for (size_t i = 0; i < function.Params.size(); ++i) {
      if (function.Params[i].first == 0) {
        RaiseFunctionError("Function parameter data type missing for function '%s'", function.Name);
      }
      definition.ParamDefinitions[i] = function.Params[i];
    }
    table.push_back(std::move(definition));
  }
  FFunctionDefinitions = std::move(table);
}

void TKuraEngineManager::Reset() {
  {
    std::lock_guard lock(FSessionManagerSection);
    while (!FSessionManagerList.empty()) FSessionManagerList.pop_back();
  }
  FFunctionDefinitions.clear();
  DeleteMemoryFiles();
  FLocaleList.Clear();
  FInitialized = false;
}

// Every session is gone, so no file object is in use any more: a fresh
// registry drops the memory files (and their data) of the old one.
void TKuraEngineManager::DeleteMemoryFiles() {
  FRegistry = std::make_unique<TKuraFileRegistry>(FOS);
}

TKuraSessionManager& TKuraEngineManager::StartSession() {
  std::lock_guard lock(FSessionManagerSection);
  FSessionManagerList.push_back(std::make_unique<TKuraSessionManager>(*this, FNextSessionID++));
  return *FSessionManagerList.back();
}

void TKuraEngineManager::CloseSession(TKuraSessionManager& session) {
  std::unique_ptr<TKuraSessionManager> freed;
  {
    std::lock_guard lock(FSessionManagerSection);
    auto it = std::find_if(FSessionManagerList.begin(), FSessionManagerList.end(),
                           [&](const auto& s) { return s.get() == &session; });
    if (it == FSessionManagerList.end()) return;
    freed = std::move(*it);
    FSessionManagerList.erase(it);
  }
}

size_t TKuraEngineManager::SessionCount() {
  std::lock_guard lock(FSessionManagerSection);
  return FSessionManagerList.size();
}

TKuraLocaleSettings TKuraEngineManager::GetLocaleSettings() const {
  std::lock_guard lock(FProcessLocaleGuard);
  return FProcessLocale;
}

void TKuraEngineManager::SetLocaleSettings(const TKuraLocaleSettings& settings) {
  std::lock_guard lock(FProcessLocaleGuard);
  FProcessLocale = settings;
}

const TKuraFunctionDefinition* TKuraEngineManager::GetFunctionDefinitionByPos(size_t index) const {
  if (index == 0 || index > FFunctionDefinitions.size()) return nullptr;
  return &FFunctionDefinitions[index - 1];
}

const TKuraFunctionDefinition* TKuraEngineManager::GetFunctionDefinitionByName(
    const std::string& name) const {
  for (const TKuraFunctionDefinition& definition : FFunctionDefinitions) {
    if (KuraCompareNames(definition.FunctionName, name) == 0) return &definition;
  }
  return nullptr;
}

// The session's InsideEngine flag is set while the hook runs and restored
// afterwards, also when the hook throws.
void TKuraEngineManager::TransactionTrigger(TKuraTransactionTriggerKind kind,
                                            TKuraSessionManager& session,
                                            const std::vector<std::string>& tables,
                                            TKuraDatabaseManager& database) {
  if (FHooks == nullptr) return;
  const bool wasInside = session.InsideEngine();
  session.SetInsideEngine(true);
  try {
    FHooks->TransactionTrigger(kind, session, tables, database);
  } catch (const EKuraEngineError&) {
    session.SetInsideEngine(wasInside);
    throw;
  } catch (const std::exception& e) {
    session.SetInsideEngine(wasInside);
    KuraRaise(KURA_TRANSTRIGGERERROR,
              {.DatabaseName = database.ProperDatabaseName(), .Message = e.what()});
  }
  session.SetInsideEngine(wasInside);
}

}  // namespace kura
