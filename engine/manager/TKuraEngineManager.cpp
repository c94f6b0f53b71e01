/*
 * Implements the engine manager: Initialize fills the custom function table, builds the locale
 * list and copies the settings, and Reset undoes all of it, sessions first, then the memory files,
 * the function table and the locale list. Sessions are created by StartSession and freed by
 * CloseSession or Reset, held as unique_ptrs in a list guarded by FSessionManagerSection. Each
 * hook entry point returns early when no hooks object is set and otherwise goes through RunHook,
 * which marks the session as inside the engine and turns other exceptions into engine errors with
 * a per-hook code. CustomFunction finds the definition by name, calls the hook and shapes its
 * result to the declared result type through FunctionResult.
 */
#include "engine/manager/TKuraEngineManager.h"

#include <algorithm>
#include <cstdio>

#include "engine/error/EKuraEngineError.h"
#include "engine/manager/TKuraDatabaseManager.h"
#include "engine/manager/TKuraSessionManager.h"
#include "engine/types/KuraValueConversion.h"

namespace kura {

namespace {

// Types whose value lives in Bytes; FunctionResult treats an empty one as no value, and only these
// take the long-string path.
bool IsTextual(uint8_t dataType) {
  return dataType == dtString || dataType == dtBlob || dataType == dtBytes ||
         dataType == dtVarBytes;
}

// Only the first "%s" is replaced by the name, and a text without "%s" is used as it is; the
// function always throws.
[[noreturn]] void RaiseFunctionError(const char* text, const std::string& name) {
  std::string message = text;
  const size_t at = message.find("%s");
  if (at != std::string::npos) message.replace(at, 2, name);
  throw EDatabaseError(message);
}

}  // namespace

TKuraEngineManager::TKuraEngineManager(TKuraOS* os)
    : FOS(os), FRegistry(std::make_unique<TKuraFileRegistry>(os)) {}

// Destruction runs the same teardown as deactivation, so sessions still open are freed here.
TKuraEngineManager::~TKuraEngineManager() {
  Reset();
}

void TKuraEngineManager::Initialize(const TKuraEngineSettings& settings) {
  // A second Initialize while initialized is ignored, settings included; Reset must come first for
  // new settings to apply.
  if (FInitialized) return;
  // Filled first: when a function is refused, nothing else has changed yet and FInitialized stays
  // false.
  FillFunctions(settings.Functions);
  FLocaleList.Build();
  FSettings = settings;
  FSignature = TKuraEngineSignature::FromText(settings.EngineSignature);
  FInitialized = true;
}

void TKuraEngineManager::FillFunctions(const std::vector<TKuraFunction>& functions) {
  // The limit counts items: 1023 functions pass, 1024 throw before any is examined.
  if (functions.size() > MaxFunctions) {
    throw EDatabaseError("Too many custom functions (at most 1023)");
  }
  std::vector<TKuraFunctionDefinition> table;
  for (const TKuraFunction& function : functions) {
    // Functions are checked in collection order, so the first bad one names the error.
    if (function.ResultType == 0) {
      RaiseFunctionError("No function result type for function '%s'", function.Name);
    }
    if (function.Params.size() > TKuraFunctionDefinition::MaxParams) {
      RaiseFunctionError("Too many parameters for function '%s'", function.Name);
    }
    TKuraFunctionDefinition definition;
    // Longer names are cut to 128 characters; lookups and hook calls then use the cut name.
    definition.FunctionName = function.Name.substr(0, TKuraFunctionDefinition::MaxNameLength);
    definition.ResultType = function.ResultType;
    definition.ResultSubType = function.ResultSubType;
    // The count fits in a byte because it was checked against 64 above.
    definition.ParamCount = uint8_t(function.Params.size());
    for (size_t i = 0; i < function.Params.size(); ++i) {
      if (function.Params[i].first == 0) {
        RaiseFunctionError("Function parameter data type missing for function '%s'", function.Name);
      }
      definition.ParamDefinitions[i] = function.Params[i];
    }
    table.push_back(std::move(definition));
  }
  // Built in a local vector and moved in only after every function passed, so a refusal leaves the
  // old table untouched.
  FFunctionDefinitions = std::move(table);
}

void TKuraEngineManager::Reset() {
  {
    std::lock_guard lock(FSessionManagerSection);
    while (!FSessionManagerList.empty()) FSessionManagerList.pop_back();
  }
  FFunctionDefinitions.clear();
  // Only after the sessions are gone, because replacing the registry relies on no file object
  // being in use.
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
  // IDs count up from 1 and are not reused after CloseSession or Reset; the returned reference
  // stays valid until the session is closed, since the list moves only the pointers.
  FSessionManagerList.push_back(std::make_unique<TKuraSessionManager>(*this, FNextSessionID++));
  return *FSessionManagerList.back();
}

void TKuraEngineManager::CloseSession(TKuraSessionManager& session) {
  // Holds the removed session so that its destructor runs after the lock below is released, not
  // while the list is locked.
  std::unique_ptr<TKuraSessionManager> freed;
  {
    std::lock_guard lock(FSessionManagerSection);
    auto it = std::find_if(FSessionManagerList.begin(), FSessionManagerList.end(),
                           [&](const auto& s) { return s.get() == &session; });
    // A session that is not in the list is ignored, so a second close does nothing.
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
  // Returns a copy under its own mutex, which is separate from the FLocaleSection that
  // LockLocaleSettings holds.
  std::lock_guard lock(FProcessLocaleGuard);
  return FProcessLocale;
}

void TKuraEngineManager::SetLocaleSettings(const TKuraLocaleSettings& settings) {
  std::lock_guard lock(FProcessLocaleGuard);
  FProcessLocale = settings;
}

const TKuraFunctionDefinition* TKuraEngineManager::GetFunctionDefinitionByPos(size_t index) const {
  // Example: with 3 functions, index 1 gives the first, 3 gives the last, and 0 or 4 give nullptr.
  if (index == 0 || index > FFunctionDefinitions.size()) return nullptr;
  return &FFunctionDefinitions[index - 1];
}

const TKuraFunctionDefinition* TKuraEngineManager::GetFunctionDefinitionByName(
    const std::string& name) const {
  for (const TKuraFunctionDefinition& definition : FFunctionDefinitions) {
    // With duplicate names, the first in table order wins.
    if (KuraCompareNames(definition.FunctionName, name) == 0) return &definition;
  }
  return nullptr;
}

// --- Hooks -------------------------------------------------------------------

// The session's InsideEngine flag is set while the hook runs and restored
// afterwards, also when the hook throws.
template <class TCall>
auto TKuraEngineManager::RunHook(TKuraSessionManager* session, uint16_t code,
                                 TKuraErrorContext context, TCall&& call) -> decltype(call()) {
  // The previous value is kept so that a hook called while another runs restores the outer state
  // instead of clearing it.
  const bool wasInside = session != nullptr && session->InsideEngine();
  if (session != nullptr) session->SetInsideEngine(true);
  struct TRestore {
    TKuraSessionManager* Session;
    bool Value;
    // Runs both on return and when an exception leaves, so the flag never stays changed after the
    // hook.
    ~TRestore() {
      if (Session != nullptr) Session->SetInsideEngine(Value);
    }
  } restore{session, wasInside};
  try {
    return call();
  } catch (const EKuraEngineError&) {
    throw;
  } catch (const std::exception& e) {
    context.Message = e.what();
    KuraRaise(code, context);
  }
}

void TKuraEngineManager::Trigger(TKuraTriggerKind kind, TKuraSessionManager& session,
                                 const TKuraHookRecord& record, TKuraDatabaseManager& database) {
  if (FHooks == nullptr) return;
  RunHook(&session, KURA_TRIGGERERROR, {.TableName = record.TableName},
          [&] { FHooks->Trigger(kind, session, record, database); });
}

TKuraErrorResponse TKuraEngineManager::Error(TKuraErrorHookKind kind, TKuraSessionManager& session,
                                             const EKuraEngineError& error,
                                             const TKuraHookRecord& record,
                                             TKuraDatabaseManager& database) {
  // Without hooks the answer is erFail.
  if (FHooks == nullptr) return erFail;
  return RunHook(&session, KURA_TRIGGERERROR, {.TableName = record.TableName},
                 [&] { return FHooks->Error(kind, session, error, record, database); });
}

void TKuraEngineManager::RecordLockTrigger(TKuraLockTriggerKind kind, TKuraSessionManager& session,
                                           uint32_t recordNumber, const std::string& tableName,
                                           TKuraDatabaseManager& database) {
  if (FHooks == nullptr) return;
  RunHook(&session, KURA_TRIGGERERROR, {.TableName = tableName},
          [&] { FHooks->RecordLockTrigger(kind, session, recordNumber, tableName, database); });
}

void TKuraEngineManager::TransactionTrigger(TKuraTransactionTriggerKind kind,
                                            TKuraSessionManager& session,
                                            const std::vector<std::string>& tables,
                                            TKuraDatabaseManager& database) {
  if (FHooks == nullptr) return;
  // Transaction and SQL hook errors name the database; the other hooks name the table.
  RunHook(&session, KURA_TRANSTRIGGERERROR, {.DatabaseName = database.ProperDatabaseName()},
          [&] { FHooks->TransactionTrigger(kind, session, tables, database); });
}

void TKuraEngineManager::SQLTrigger(TKuraSessionManager& session, TKuraDatabaseManager& database,
                                    int64_t rowsAffected, double executionSeconds,
                                    const std::string& statement, int statementKind) {
  if (FHooks == nullptr) return;
  RunHook(&session, KURA_SQLHOOKERROR, {.DatabaseName = database.ProperDatabaseName()}, [&] {
    FHooks->SQLTrigger(session, database, rowsAffected, executionSeconds, statement, statementKind);
  });
}

// --- Custom functions ----------------------------------------------------------

TKuraValue TKuraEngineManager::CustomFunction(const std::string& name,
                                              const std::vector<TKuraValue>& params) {
  const TKuraFunctionDefinition* definition = GetFunctionDefinitionByName(name);
  if (definition == nullptr) {
    // Raised before any hook runs, with the caller's name in the context.
    KuraRaise(KURA_TRIGGERERROR, {.TableName = name, .Message = "Unknown function"});
  }
  TKuraValue result;
  const bool handled =
      FHooks != nullptr && RunHook(nullptr, KURA_TRIGGERERROR, {.TableName = name}, [&] {
        return FHooks->CustomFunction(definition->FunctionName, params, result);
      });
  // An unhandled call still yields a null of the declared result type.
  if (!handled) return TKuraValue::Null(definition->ResultType, definition->ResultSubType);
  return FunctionResult(*definition, result);
}

TKuraValue TKuraEngineManager::FunctionResult(const TKuraFunctionDefinition& definition,
                                              const TKuraValue& result) {
  const TKuraValue null = TKuraValue::Null(definition.ResultType, definition.ResultSubType);
  // Example: a handler result that is an empty string or an empty blob gives the same typed null
  // as an explicit null.
  if (result.IsNull || (result.Bytes.empty() && IsTextual(result.DataType))) return null;
  constexpr size_t LongText = 512;
  // Blob result types take the bytes as they are, whatever type the handler returned.
  if (definition.ResultType == dtBlob) {
    return TKuraValue::Blob(result.Bytes, definition.ResultSubType);
  }
  // Example: a 600-byte string for a string function is returned without conversion; a 100-byte
  // one goes on to conversion.
  if (definition.ResultType == dtString && IsTextual(result.DataType) &&
      result.Bytes.size() > LongText) {
    return TKuraValue::String(result.Bytes, definition.ResultSubType);
  }
  TKuraValue converted;
  // String targets get room for 513 bytes, one more than the long-text limit; other types pass
  // size 0.
  const uint32_t size = definition.ResultType == dtString ? LongText + 1 : 0;
  if (!KuraConvertValue(result, {definition.ResultType, definition.ResultSubType, size, 4},
                        converted)) {
    // A value that does not convert gives a null, not an error.
    return null;
  }
  return converted;
}

}  // namespace kura
