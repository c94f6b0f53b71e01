// TKuraSession: the session component. It owns one engine session (a
// TKuraSessionManager) while active, carries the session-wide settings and
// keeps the database components attached to it.
//
// Active means FHandle is not null. Activation: the engine component is
// activated, OnStartup fires, an empty SessionName is refused, the default
// session is activated first (unless this is it), the engine starts a
// session and the settings are handed to it in a fixed order (private
// folder, strict change detection, force buffer flush, lock retries, lock
// wait, lock protocol, progress steps, password callback, inside-engine
// flag). A failure after the session started closes it again, so a failed
// activation leaves the component inactive. Deactivation frees every
// attached temporary database, closes the others, closes the engine
// session and fires OnShutdown.
//
// Settings set while active reach the session manager at once; while
// inactive they are only stored. SessionName changes only while inactive
// and is unique among all session components (without regard to case).
//
// Databases: FDatabases lists the attached database components (not owned);
// FTemporaries owns the ones OpenDatabase made for a name no component has.
// A temporary database is freed when its use count falls to 0 and its
// KeepConnection (the session's KeepConnections) is false, by
// DropConnections, or when the session deactivates.
//
// Lock: FDatabaseSection (recursive) guards FDatabases and FTemporaries,
// since server threads may make and free databases of a session while
// another thread enumerates them. Everything else belongs to the thread that
// uses the session.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kura {

class TKuraDatabase;
class TKuraSessionManager;

enum class TLockProtocol { lpPessimistic, lpOptimistic };
enum class TSessionType { stLocal, stRemote };

class TKuraSession : public QObject {
 public:
  using TNotifyEvent = std::function<void(TKuraSession&)>;
  // Asked for a table password: the handler adds passwords with
  // AddPassword and sets `retry` to have the engine try again.
  using TPasswordEvent = std::function<void(TKuraSession&, bool& retry)>;

  explicit TKuraSession(QObject* owner = nullptr);
  ~TKuraSession() override;
  // The module's default session, named "Default".
  static std::unique_ptr<TKuraSession> CreateDefault();

  // --- activation
  bool Active() const { return FHandle != nullptr; }
  void SetActive(bool value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  TKuraSessionManager* Handle() const { return FHandle; }
  bool AcquiredHandle() const { return FAcquiredHandle; }
  bool IsDefault() const { return FDefault; }
  // Reading from a form: Active is only remembered until Loaded.
  void BeginLoad() { FLoading = true; }
  void Loaded();

  // --- names
  const QString& SessionName() const { return FSessionName; }
  void SetSessionName(const QString& value);
  bool AutoSessionName() const { return FAutoSessionName; }
  void SetAutoSessionName(bool value);
  int SessionNumber() const { return FSessionNumber; }
  // The engine session's name: SessionName + "_" + SessionNumber.
  QString EngineSessionName() const;

  // --- settings
  const QString& PrivateDir() const { return FPrivateDir; }
  void SetPrivateDir(const QString& value);
  uint16_t ProgressSteps() const { return FProgressSteps; }
  void SetProgressSteps(uint16_t value);
  bool ForceBufferFlush() const { return FForceBufferFlush; }
  void SetForceBufferFlush(bool value);
  bool StrictChangeDetection() const { return FStrictChangeDetection; }
  void SetStrictChangeDetection(bool value);
  uint8_t LockRetryCount() const { return FLockRetryCount; }
  void SetLockRetryCount(uint8_t value);
  uint16_t LockWaitTime() const { return FLockWaitTime; }
  void SetLockWaitTime(uint16_t value);
  TLockProtocol LockProtocol() const { return FLockProtocol; }
  void SetLockProtocol(TLockProtocol value);
  TSessionType SessionType() const { return FSessionType; }
  void SetSessionType(TSessionType value);
  bool KeepConnections() const { return FKeepConnections; }
  void SetKeepConnections(bool value) { FKeepConnections = value; }
  bool StoreActive() const { return FStoreActive; }
  void SetStoreActive(bool value) { FStoreActive = value; }
  QString EngineVersion() const;
  void SetEngineVersion(const QString&) {}

  // --- databases
  // A connected database of that name (a temporary one when no component
  // has it), its use count raised by one.
  TKuraDatabase& OpenDatabase(const QString& databaseName);
  void CloseDatabase(TKuraDatabase& database);
  TKuraDatabase* FindDatabase(const QString& databaseName) const;
  // Frees every temporary database nobody uses.
  void DropConnections();
  void GetTableNames(const QString& databaseName, QStringList& list);
  void GetDatabaseNames(QStringList& list) const;
  int DatabaseCount() const;

  // --- passwords (the session must be active)
  void AddPassword(const QString& password);
  void RemovePassword(const QString& password);
  void RemoveAllPasswords();

  TNotifyEvent OnStartup, OnShutdown;
  TPasswordEvent OnPassword;

 private:
  friend class TKuraDatabase;

  // Called by TKuraDatabase as it joins or leaves this session.
  void AttachDatabase(TKuraDatabase& database);
  void DetachDatabase(TKuraDatabase& database);
  std::vector<TKuraDatabase*> Databases() const;
  bool HasDatabase(const TKuraDatabase& database) const;
  void FreeTemporary(TKuraDatabase& database);
  TKuraDatabase* FindByName(const QString& databaseName, bool includeUnnamed) const;
  std::unique_ptr<TKuraDatabase> MakeTemporary(const QString& databaseName);

  void StartSession();
  void StopSession();
  void ApplySettings();
  void CloseHandle() noexcept;
  void CheckInactive() const;
  void CheckActive() const;
  void UpdateAutoSessionName();
  void CheckOwnerSessions() const;
  void ReleaseDatabases() noexcept;
  template <class T, class Apply>
  void Change(T& field, T value, Apply apply);

  TKuraSessionManager* FHandle = nullptr;
  bool FAcquiredHandle = false;
  std::vector<TKuraDatabase*> FDatabases;
  std::vector<std::unique_ptr<TKuraDatabase>> FTemporaries;
  mutable std::recursive_mutex FDatabaseSection;
  bool FLoading = false;
  bool FStreamedActive = false;
  bool FStoreActive = true;
  bool FKeepConnections = true;
  bool FDefault = false;
  bool FAutoSessionName = false;
  bool FUpdatingAutoSessionName = false;
  QString FSessionName;
  int FSessionNumber = -1;
  QString FPrivateDir;
  uint16_t FProgressSteps = 20;
  bool FForceBufferFlush = false;
  bool FStrictChangeDetection = false;
  uint8_t FLockRetryCount = 15;
  uint16_t FLockWaitTime = 100;
  TLockProtocol FLockProtocol = TLockProtocol::lpPessimistic;
  TSessionType FSessionType = TSessionType::stLocal;
};

}  // namespace kura
