// TKuraEngineManager: the process's engine: the file registry, the locale
// list, the settings copied at activation, the custom function table, the
// hooks and the session managers (owned).
//
// Activation (Initialize): the locale list is built, the settings are
// copied (signature with its MD5 digest), and the function table is filled
// from the Functions collection; a function without a result type or with
// a parameter without a data type stops it with a database error and the
// engine stays inactive. Reset frees every session (and with them their
// databases, tables and files), deletes the memory files, empties the
// function table and the locale list.
//
// Locks: FSessionManagerSection guards the session list, FLocaleSection the
// swap of the process's locale settings (held by an upgrade between
// LockLocaleSettings and UnlockLocaleSettings). The error state is the
// process's (KuraErrors()), which guards itself.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/error/TKuraErrorState.h"
#include "engine/file/TKuraFileRegistry.h"
#include "engine/format/KuraFormatVersion.h"
#include "engine/manager/IKuraEngineHooks.h"
#include "engine/manager/TKuraEngineSettings.h"
#include "engine/manager/TKuraFunctionDefinition.h"
#include "engine/manager/TKuraLocaleList.h"
#include "engine/manager/TKuraLocaleSettings.h"

namespace kura {

class TKuraSessionManager;

class TKuraEngineManager {
 public:
  static constexpr size_t MaxFunctions = 1023;
  static constexpr int64_t MaximumFileSize = 128'000'000'000;
  static constexpr uint32_t MaximumNumRecords = 1'000'000'000;

  // os: the OS under the registry's physical files (nullptr: KuraOS()).
  explicit TKuraEngineManager(TKuraOS* os = nullptr);
  ~TKuraEngineManager();
  TKuraEngineManager(const TKuraEngineManager&) = delete;
  TKuraEngineManager& operator=(const TKuraEngineManager&) = delete;

  void Initialize(const TKuraEngineSettings& settings);
  void Reset();
  bool Initialized() const { return FInitialized; }

  TKuraSessionManager& StartSession();
  void CloseSession(TKuraSessionManager& session);
  size_t SessionCount();

  TKuraFileRegistry& Registry() { return *FRegistry; }
  TKuraErrorState& Errors() { return KuraErrors(); }
  const TKuraLocaleList& Locales() const { return FLocaleList; }
  const TKuraEngineSettings& Settings() const { return FSettings; }
  const TKuraEngineSignature& Signature() const { return FSignature; }

  TKuraLocaleSettings GetDefaultLocaleSettings(uint32_t localeID) const {
    return TKuraLocaleSettings::Default(localeID);
  }
  TKuraLocaleSettings GetLocaleSettings() const;
  void SetLocaleSettings(const TKuraLocaleSettings& settings);
  void LockLocaleSettings() { FLocaleSection.lock(); }
  void UnlockLocaleSettings() { FLocaleSection.unlock(); }

  size_t FunctionCount() const { return FFunctionDefinitions.size(); }
  // 1-based; nullptr for 0 or past the count.
  const TKuraFunctionDefinition* GetFunctionDefinitionByPos(size_t index) const;
  const TKuraFunctionDefinition* GetFunctionDefinitionByName(const std::string& name) const;

  // The hooks (IKuraEngineHooks); each call is a no-op without them.
  void SetHooks(IKuraEngineHooks* hooks) { FHooks = hooks; }
  bool HasHooks() const { return FHooks != nullptr; }
  void Trigger(TKuraTriggerKind kind, TKuraSessionManager& session, const TKuraHookRecord& record,
               TKuraDatabaseManager& database);
  TKuraErrorResponse Error(TKuraErrorHookKind kind, TKuraSessionManager& session,
                           const EKuraEngineError& error, const TKuraHookRecord& record,
                           TKuraDatabaseManager& database);
  void RecordLockTrigger(TKuraLockTriggerKind kind, TKuraSessionManager& session,
                         uint32_t recordNumber, const std::string& tableName,
                         TKuraDatabaseManager& database);
  void TransactionTrigger(TKuraTransactionTriggerKind kind, TKuraSessionManager& session,
                          const std::vector<std::string>& tables, TKuraDatabaseManager& database);
  void SQLTrigger(TKuraSessionManager& session, TKuraDatabaseManager& database,
                  int64_t rowsAffected, double executionSeconds, const std::string& statement,
                  int statementKind);
  // Calls the custom function `name` (one of the function table) with
  // `params`. The handler's result: null or empty gives null; for a blob
  // result type, and a string result type whose text is longer than 512
  // bytes, the text or bytes as they are; otherwise converted to the
  // definition's result type, null when it does not convert. 11314 naming
  // the function when it is not defined or the handler throws.
  TKuraValue CustomFunction(const std::string& name, const std::vector<TKuraValue>& params);

 private:
  void FillFunctions(const std::vector<TKuraFunction>& functions);
  // Runs `call` with the session's InsideEngine flag set; a non-engine
  // exception becomes `code` with `context` and the exception's message.
  template <class TCall>
  auto RunHook(TKuraSessionManager* session, uint16_t code, TKuraErrorContext context, TCall&& call)
      -> decltype(call());
  static TKuraValue FunctionResult(const TKuraFunctionDefinition& definition,
                                   const TKuraValue& result);
  void DeleteMemoryFiles();

  bool FInitialized = false;
  TKuraOS* FOS;
  std::unique_ptr<TKuraFileRegistry> FRegistry;
  TKuraLocaleList FLocaleList;
  std::mutex FLocaleSection;
  mutable std::mutex FProcessLocaleGuard;
  TKuraLocaleSettings FProcessLocale;
  std::mutex FSessionManagerSection;
  std::vector<std::unique_ptr<TKuraSessionManager>> FSessionManagerList;
  uint32_t FNextSessionID = 1;
  TKuraEngineSettings FSettings;
  TKuraEngineSignature FSignature;
  std::vector<TKuraFunctionDefinition> FFunctionDefinitions;
  IKuraEngineHooks* FHooks = nullptr;
};

}  // namespace kura
