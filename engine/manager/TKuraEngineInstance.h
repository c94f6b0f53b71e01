// TKuraEngineInstance: the process's engine as the engine component sees
// it: the settings (TKuraEngineSettings), the activation state and the one
// engine manager it owns.
//
// Settings change only while the engine is inactive: every setter except
// those of Active, FilterRecordCounts and StoreActive throws EDatabaseError
// "Cannot perform this operation when the engine is active" when the value
// would change while active; the same value again is accepted silently.
// The locale queries need an active engine ("... is not active").
//
// Activation (SetActive(true), under FSection): OnStartup, then the engine
// manager's Initialize; a failure there leaves the engine inactive.
// Deactivation: the engine manager's Reset (every session, database, table
// and file goes), then OnShutdown. Destruction deactivates.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/manager/TKuraEngineManager.h"
#include "engine/manager/TKuraEngineSettings.h"

namespace kura {

class TKuraEngineInstance {
 public:
  explicit TKuraEngineInstance(TKuraOS* os = nullptr);
  ~TKuraEngineInstance();
  TKuraEngineInstance(const TKuraEngineInstance&) = delete;
  TKuraEngineInstance& operator=(const TKuraEngineInstance&) = delete;

  bool Active() const;
  void SetActive(bool value);
  const TKuraEngineSettings& Settings() const { return FSettings; }
  TKuraEngineManager& Manager() { return *FHandle; }

  void SetEngineVersion(const std::string&) {}
  void SetEngineType(TKuraEngineType value);
  void SetEngineSignature(const std::string& value);
  void SetFunctions(std::vector<TKuraFunction> value);
  void SetFilterRecordCounts(bool value) { FSettings.FilterRecordCounts = value; }
  void SetLockFileName(const std::string& value);
  void SetMaxTableDataBufferSize(uint64_t value);
  void SetMaxTableDataBufferCount(uint32_t value);
  void SetMaxTableIndexBufferSize(uint64_t value);
  void SetMaxTableIndexBufferCount(uint32_t value);
  void SetMaxTableBlobBufferSize(uint64_t value);
  void SetMaxTableBlobBufferCount(uint32_t value);
  void SetStoreActive(bool value) { FSettings.StoreActive = value; }
  // Any of the twelve: SetTableExtension(&TKuraTableExtensions::Data, "xyz").
  void SetTableExtension(std::string TKuraTableExtensions::*extension, const std::string& value);
  void SetCreateTempTablesInDatabase(bool value);
  void SetTableFilterIndexThreshhold(uint8_t value);
  void SetTableReadLockTimeout(uint16_t value);
  void SetTableWriteLockTimeout(uint16_t value);
  void SetTableTransLockTimeout(uint16_t value);
  void SetTableMaxReadLockCount(uint16_t value);

  void SetOnStartup(std::function<void()> handler) { FOnStartup = std::move(handler); }
  void SetOnShutdown(std::function<void()> handler) { FOnShutdown = std::move(handler); }

  // Locale queries (the engine must be active).
  bool IsValidLocale(uint32_t localeID) const;
  bool IsValidLocaleConstant(const std::string& name) const;
  uint32_t ConvertLocaleConstantToID(const std::string& name) const;
  std::string ConvertIDToLocaleConstant(uint32_t localeID) const;
  std::vector<std::pair<std::string, uint32_t>> GetLocaleNames() const;

 private:
  template <class T>
  void Change(T& field, const T& value);
  void CheckActive() const;

  mutable std::mutex FSection;
  TKuraEngineSettings FSettings;
  std::unique_ptr<TKuraEngineManager> FHandle;
  std::function<void()> FOnStartup;
  std::function<void()> FOnShutdown;
};

}  // namespace kura
