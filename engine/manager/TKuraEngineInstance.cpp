/*
 * Wraps an owned TKuraEngineManager that is either inactive or initialized, guarding both the
 * switch and every setting change with the mutex FSection. Setters only write FSettings while the
 * engine is inactive, and SetActive(true) hands those settings to Initialize, so settings must be
 * made before activation and are fixed until deactivation. Locale queries go to the running
 * manager and demand an active engine. The destructor deactivates, so the manager is reset before
 * it is freed.
 */
#include "engine/manager/TKuraEngineInstance.h"

#include <algorithm>

namespace kura {

namespace {

const char* const kActiveMessage = "Cannot perform this operation when the engine is active";
const char* const kInactiveMessage = "Cannot perform this operation when the engine is not active";

}  // namespace

TKuraEngineInstance::TKuraEngineInstance(TKuraOS* os)
    : FHandle(std::make_unique<TKuraEngineManager>(os)) {}

TKuraEngineInstance::~TKuraEngineInstance() {
  try {
    SetActive(false);
  } catch (const std::exception&) {
    // A shutdown handler that throws cannot stop the destruction.
  }
}

bool TKuraEngineInstance::Active() const {
  std::lock_guard lock(FSection);
  return FHandle->Initialized();
}

void TKuraEngineInstance::SetActive(bool value) {
  std::lock_guard lock(FSection);
  // Asking for the current state does nothing, so neither handler runs twice.
  if (value == FHandle->Initialized()) return;
  if (value) {
    // The startup handler runs before Initialize; if it throws, the engine stays inactive.
    if (FOnStartup) FOnStartup();
    FHandle->Initialize(FSettings);
    return;
  }
  // The manager is reset first, so the shutdown handler sees an inactive engine.
  FHandle->Reset();
  if (FOnShutdown) FOnShutdown();
}

template <class T>
void TKuraEngineInstance::Change(T& field, const T& value) {
  // An unchanged value returns before the lock and the active check, so re-setting the same value
  // succeeds even while the engine is active.
  if (field == value) return;
  std::lock_guard lock(FSection);
  // The field is left untouched when this throws.
  if (FHandle->Initialized()) throw EDatabaseError(kActiveMessage);
  field = value;
}

void TKuraEngineInstance::CheckActive() const {
  if (!Active()) throw EDatabaseError(kInactiveMessage);
}

void TKuraEngineInstance::SetEngineType(TKuraEngineType value) {
  Change(FSettings.EngineType, value);
}

void TKuraEngineInstance::SetEngineSignature(const std::string& value) {
  Change(FSettings.EngineSignature, value);
}

// Unlike Change, this takes the list by value and moves it in, and it throws while active even
// when the list equals the current one.
void TKuraEngineInstance::SetFunctions(std::vector<TKuraFunction> value) {
  std::lock_guard lock(FSection);
  if (FHandle->Initialized()) throw EDatabaseError(kActiveMessage);
  FSettings.Functions = std::move(value);
}

void TKuraEngineInstance::SetLockFileName(const std::string& value) {
  Change(FSettings.LockFileName, value);
}

void TKuraEngineInstance::SetMaxTableDataBufferSize(uint64_t value) {
  // The value is raised to the minimum before comparing: 0 stores MinDataBufferSize, and if the
  // field already holds that minimum the call is a no-op even while active.
  Change(FSettings.Buffers.MaxDataBufferSize,
         std::max(value, TKuraEngineSettings::MinDataBufferSize));
}

void TKuraEngineInstance::SetMaxTableDataBufferCount(uint32_t value) {
  Change(FSettings.Buffers.MaxDataBufferCount,
         std::max(value, TKuraEngineSettings::MinDataBufferCount));
}

void TKuraEngineInstance::SetMaxTableIndexBufferSize(uint64_t value) {
  Change(FSettings.Buffers.MaxIndexBufferSize,
         std::max(value, TKuraEngineSettings::MinIndexBufferSize));
}

void TKuraEngineInstance::SetMaxTableIndexBufferCount(uint32_t value) {
  Change(FSettings.Buffers.MaxIndexBufferCount,
         std::max(value, TKuraEngineSettings::MinIndexBufferCount));
}

void TKuraEngineInstance::SetMaxTableBlobBufferSize(uint64_t value) {
  Change(FSettings.Buffers.MaxBlobBufferSize,
         std::max(value, TKuraEngineSettings::MinBlobBufferSize));
}

void TKuraEngineInstance::SetMaxTableBlobBufferCount(uint32_t value) {
  Change(FSettings.Buffers.MaxBlobBufferCount,
         std::max(value, TKuraEngineSettings::MinBlobBufferCount));
}

void TKuraEngineInstance::SetTableExtension(std::string TKuraTableExtensions::*extension,
                                            const std::string& value) {
  // The member pointer picks which extension in FSettings.Extensions is set; the value is
  // normalised before the equality check.
  Change(FSettings.Extensions.*extension, TKuraEngineSettings::NormalExtension(value));
}

void TKuraEngineInstance::SetCreateTempTablesInDatabase(bool value) {
  Change(FSettings.CreateTempTablesInDatabase, value);
}

void TKuraEngineInstance::SetTableFilterIndexThreshhold(uint8_t value) {
  // Values above 100 are ignored without an error.
  if (value <= 100) Change(FSettings.TableFilterIndexThreshhold, value);
}

void TKuraEngineInstance::SetTableReadLockTimeout(uint16_t value) {
  Change(FSettings.TableReadLockTimeout, value);
}

void TKuraEngineInstance::SetTableWriteLockTimeout(uint16_t value) {
  Change(FSettings.TableWriteLockTimeout, value);
}

void TKuraEngineInstance::SetTableTransLockTimeout(uint16_t value) {
  Change(FSettings.TableTransLockTimeout, value);
}

void TKuraEngineInstance::SetTableMaxReadLockCount(uint16_t value) {
  // Zero is ignored without an error, keeping the previous count.
  if (value != 0) Change(FSettings.TableMaxReadLockCount, value);
}

bool TKuraEngineInstance::IsValidLocale(uint32_t localeID) const {
  // Throws when inactive, although the answer comes from TKuraLocaleList and not the manager.
  CheckActive();
  return TKuraLocaleList::IsValidLocale(localeID);
}

bool TKuraEngineInstance::IsValidLocaleConstant(const std::string& name) const {
  CheckActive();
  return FHandle->Locales().IsValidLocaleConstant(name);
}

uint32_t TKuraEngineInstance::ConvertLocaleConstantToID(const std::string& name) const {
  CheckActive();
  return FHandle->Locales().ConvertLocaleConstantToID(name);
}

std::string TKuraEngineInstance::ConvertIDToLocaleConstant(uint32_t localeID) const {
  CheckActive();
  return FHandle->Locales().ConvertIDToLocaleConstant(localeID);
}

std::vector<std::pair<std::string, uint32_t>> TKuraEngineInstance::GetLocaleNames() const {
  CheckActive();
  return FHandle->Locales().GetLocaleNames();
}

}  // namespace kura
