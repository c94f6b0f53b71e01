/*
 * A session component registers with the session list. When activated it starts an engine session,
 * bringing up the engine and the default session first, and pushes its settings into the engine's
 * session manager. It also tracks the databases that use it. Temporary databases made by
 * OpenDatabase are owned in FTemporaries, counted by FRefCount, and freed by CloseDatabase or
 * DropConnections. FDatabaseSection guards both lists, and callers that close or free databases
 * iterate over a copy from Databases(). Stopping closes the databases before the engine session
 * handle.
 */
#include "data/components/TKuraSession.h"

#include <QDir>
#include <algorithm>

#include "data/components/IKuraSessionUser.h"
#include "data/components/KuraComponentMessages.h"
#include "data/components/TKuraDatabase.h"
#include "data/components/TKuraEngine.h"
#include "data/components/TKuraSessionList.h"
#include "data/framework/DatabaseError.h"
#include "engine/manager/TKuraDatabaseManager.h"
#include "engine/manager/TKuraEngineManager.h"
#include "engine/manager/TKuraSessionManager.h"

namespace kura {

namespace {

constexpr uint16_t MaxProgressSteps = 100;

}  // namespace

// The session joins the session list here and leaves it in the destructor, so Find and Sessions
// see every live component. The private directory starts as the system temp path.
TKuraSession::TKuraSession(QObject* owner) : QObject(owner), FPrivateDir(QDir::tempPath()) {
  KuraSessions().Add(*this);
}

// Only this factory sets FDefault. The "Default" name is assigned directly, which skips
// SetSessionName's duplicate check.
std::unique_ptr<TKuraSession> TKuraSession::CreateDefault() {
  auto session = std::make_unique<TKuraSession>();
  session->FDefault = true;
  session->FSessionName = QStringLiteral("Default");
  return session;
}

// The session leaves the engine first; databases of other sessions' forms
// that are still attached move to the default session without a session
// name (the default session itself only lets them go).
TKuraSession::~TKuraSession() {
  try {
    SetActive(false);
  } catch (...) {
    CloseHandle();
  }
  // An auto-named session returns its number so another session can take it.
  if (FAutoSessionName) KuraSessions().ReleaseNumber(FSessionNumber);
  ReleaseDatabases();
  KuraSessions().Remove(*this);
}

void TKuraSession::ReleaseDatabases() noexcept {
  std::vector<std::unique_ptr<TKuraDatabase>> temporaries;
  {
    std::lock_guard lock(FDatabaseSection);
    // The temporaries leave the list under the lock and are destroyed after the lock is released,
    // since their destruction calls back into this session.
    temporaries.swap(FTemporaries);
  }
  temporaries.clear();
  // The loop runs over a copy because detaching and moving change FDatabases. A close error is
  // swallowed so the remaining databases are still released.
  for (TKuraDatabase* database : Databases()) {
    try {
      database->Close();
    } catch (...) {
    }
    if (FDefault) {
      DetachDatabase(*database);
      database->FSession = nullptr;
    } else {
      database->MoveToSession(&KuraDefaultSession());
      database->FSessionName.clear();
    }
  }
}

// --- activation -----------------------------------------------------------

void TKuraSession::SetActive(bool value) {
  // While the component is loading, the requested state is only remembered, and Loaded applies it.
  if (FLoading) {
    FStreamedActive = value;
    return;
  }
  if (value == Active()) return;
  if (value) {
    StartSession();
  } else {
    StopSession();
  }
}

void TKuraSession::Loaded() {
  FLoading = false;
  // The auto name is set before activating, because StartSession raises on an empty session name.
  if (FAutoSessionName) UpdateAutoSessionName();
  if (FStreamedActive) SetActive(true);
}

void TKuraSession::StartSession() {
  // The engine is up before OnStartup, and the name is checked after it, so the handler can still
  // set one.
  KuraEngine().SetActive(true);
  if (OnStartup) OnStartup(*this);
  if (FSessionName.isEmpty()) DatabaseError(SKuraMsg::SessionNameMissing);
  if (FSessionType == TSessionType::stRemote) DatabaseError(SKuraMsg::RemoteSessionUnsupported);
  // A non-default session brings up the default session first; the default session skips this
  // step.
  if (!FDefault) KuraDefaultSession().SetActive(true);
  FHandle = &KuraEngineInstance().Manager().StartSession();
  // A handle started here counts as not acquired, so CloseHandle closes it through the engine
  // manager.
  FAcquiredHandle = false;
  try {
    ApplySettings();
  } catch (...) {
    // If a setting fails, the handle is closed again so the session is not left active with only
    // part of its settings.
    CloseHandle();
    throw;
  }
}

void TKuraSession::ApplySettings() {
  FHandle->SetPrivateDirectory(FPrivateDir.toStdString());
  FHandle->SetStrictChangeDetection(FStrictChangeDetection);
  FHandle->SetForceBufferFlush(FForceBufferFlush);
  FHandle->SetLockRetries(FLockRetryCount);
  FHandle->SetLockWait(FLockWaitTime);
  FHandle->SetLockProtocol(static_cast<uint8_t>(FLockProtocol));
  FHandle->SetProgress(FProgressSteps);
  // The engine's retry decision is the OnPassword handler's flag; with no handler it is false.
  FHandle->SetOnPassword([this](const std::string&, TKuraPasswordList&) {
    bool retry = false;
    if (OnPassword) OnPassword(*this, retry);
    return retry;
  });
  FHandle->SetInsideEngine(false);
}

void TKuraSession::StopSession() {
  for (TKuraDatabase* database : Databases()) {
    // Databases that left the list after the copy was taken, or that hold an acquired handle, are
    // skipped.
    if (!HasDatabase(*database) || database->AcquiredHandle()) continue;
    if (database->Temporary()) {
      FreeTemporary(*database);
    } else {
      database->Close();
    }
  }
  CloseHandle();
  if (OnShutdown) OnShutdown(*this);
}

void TKuraSession::CloseHandle() noexcept {
  // The field is cleared before the engine call, so a re-entrant call finds no handle. An acquired
  // handle is only dropped, not closed.
  TKuraSessionManager* handle = std::exchange(FHandle, nullptr);
  if (handle && !FAcquiredHandle) KuraEngineInstance().Manager().CloseSession(*handle);
  FAcquiredHandle = false;
}

void TKuraSession::CheckInactive() const {
  if (Active()) DatabaseError(SKuraMsg::SessionActive);
}

void TKuraSession::CheckActive() const {
  if (!Active()) DatabaseError(SKuraMsg::SessionInactive);
}

// --- names ----------------------------------------------------------------

void TKuraSession::SetSessionName(const QString& value) {
  // Only UpdateAutoSessionName can rename an auto-named session, because it sets
  // FUpdatingAutoSessionName around the call.
  if (FAutoSessionName && !FUpdatingAutoSessionName) DatabaseError(SKuraMsg::AutoSessionActive);
  // During loading the name is stored without the activity and duplicate checks.
  if (FLoading) {
    FSessionName = value;
    return;
  }
  if (value == FSessionName) return;
  CheckInactive();
  TKuraSession* other = KuraSessions().Find(value);
  // Several sessions may share the empty name, but any other name must be unique in the session
  // list.
  if (!value.isEmpty() && other && other != this) {
    DatabaseErrorFmt(SKuraMsg::SessionNameExists, value);
  }
  FSessionName = value;
}

QString TKuraSession::EngineSessionName() const {
  // Example: the name "Work" with number 2 gives "Work_2".
  return FSessionName + QLatin1Char('_') + QString::number(FSessionNumber);
}

void TKuraSession::SetAutoSessionName(bool value) {
  if (value == FAutoSessionName) return;
  CheckInactive();
  // The owner is checked before anything changes. The name is set now, or by Loaded when the
  // component is loading.
  if (value) CheckOwnerSessions();
  FAutoSessionName = value;
  if (value) {
    if (!FLoading) UpdateAutoSessionName();
    return;
  }
  // Turning the option off returns the number and sets FSessionNumber to -1, but keeps the current
  // name.
  KuraSessions().ReleaseNumber(std::exchange(FSessionNumber, -1));
}

// An auto-named session must be its owner's only session component.
void TKuraSession::CheckOwnerSessions() const {
  if (!parent()) return;
  bool otherSession = false;
  for (TKuraSession* session : KuraSessions().Sessions()) {
    if (session == this || session->parent() != parent()) continue;
    if (session->FAutoSessionName) DatabaseError(SKuraMsg::AutoSessionExists);
    otherSession = true;
  }
  if (otherSession) DatabaseError(SKuraMsg::AutoSessionNotOnly);
}

// Names the session "<component name>_<number + 1>" and hands the name to
// every database and dataset of the same owner.
void TKuraSession::UpdateAutoSessionName() {
  // A number is taken only once and reused by later calls. Example: objectName "Session1" with
  // number 0 gives the name "Session1_1".
  if (FSessionNumber < 0) FSessionNumber = KuraSessions().AcquireNumber();
  const QString name = QStringLiteral("%1_%2").arg(objectName()).arg(FSessionNumber + 1);
  FUpdatingAutoSessionName = true;
  try {
    SetSessionName(name);
  } catch (...) {
    FUpdatingAutoSessionName = false;
    throw;
  }
  FUpdatingAutoSessionName = false;
  for (IKuraSessionUser* user : KuraSessions().Users()) {
    // Only users with the same parent get the name; a session without a parent names no user.
    if (parent() && user->SessionUserOwner() == parent()) user->AssignAutoSessionName(name);
  }
}

// --- settings -------------------------------------------------------------

template <class T, class Apply>
void TKuraSession::Change(T& field, T value, Apply apply) {
  // An unchanged value does nothing. A changed value is stored and, while the session is active,
  // pushed to the live handle; otherwise ApplySettings sends it at the next start.
  if (field == value) return;
  field = value;
  if (Active()) apply(*FHandle);
}

void TKuraSession::SetPrivateDir(const QString& value) {
  Change(FPrivateDir, value,
         [&](TKuraSessionManager& s) { s.SetPrivateDirectory(value.toStdString()); });
}

void TKuraSession::SetProgressSteps(uint16_t value) {
  // Values above 100 are ignored without an error.
  if (value > MaxProgressSteps) return;
  Change(FProgressSteps, value, [&](TKuraSessionManager& s) { s.SetProgress(value); });
}

void TKuraSession::SetForceBufferFlush(bool value) {
  Change(FForceBufferFlush, value, [&](TKuraSessionManager& s) { s.SetForceBufferFlush(value); });
}

void TKuraSession::SetStrictChangeDetection(bool value) {
  Change(FStrictChangeDetection, value,
         [&](TKuraSessionManager& s) { s.SetStrictChangeDetection(value); });
}

void TKuraSession::SetLockRetryCount(uint8_t value) {
  Change(FLockRetryCount, value, [&](TKuraSessionManager& s) { s.SetLockRetries(value); });
}

void TKuraSession::SetLockWaitTime(uint16_t value) {
  Change(FLockWaitTime, value, [&](TKuraSessionManager& s) { s.SetLockWait(value); });
}

void TKuraSession::SetLockProtocol(TLockProtocol value) {
  Change(FLockProtocol, value,
         [&](TKuraSessionManager& s) { s.SetLockProtocol(static_cast<uint8_t>(value)); });
}

void TKuraSession::SetSessionType(TSessionType value) {
  if (value == FSessionType) return;
  CheckInactive();
  FSessionType = value;
}

QString TKuraSession::EngineVersion() const {
  return KuraEngine().EngineVersion();
}

// --- databases ------------------------------------------------------------

void TKuraSession::AttachDatabase(TKuraDatabase& database) {
  std::lock_guard lock(FDatabaseSection);
  // A database already in the list is not added again.
  if (std::find(FDatabases.begin(), FDatabases.end(), &database) == FDatabases.end()) {
    FDatabases.push_back(&database);
  }
}

void TKuraSession::DetachDatabase(TKuraDatabase& database) {
  std::lock_guard lock(FDatabaseSection);
  std::erase(FDatabases, &database);
}

std::vector<TKuraDatabase*> TKuraSession::Databases() const {
  std::lock_guard lock(FDatabaseSection);
  // Returns a copy, so callers can close or free databases while iterating without holding the
  // lock.
  return FDatabases;
}

bool TKuraSession::HasDatabase(const TKuraDatabase& database) const {
  std::lock_guard lock(FDatabaseSection);
  return std::find(FDatabases.begin(), FDatabases.end(), &database) != FDatabases.end();
}

// The owned object leaves the list before it is destroyed, so that nothing
// its destruction triggers (datasets closing, CloseDatabase) finds it there.
void TKuraSession::FreeTemporary(TKuraDatabase& database) {
  std::unique_ptr<TKuraDatabase> freed;
  {
    std::lock_guard lock(FDatabaseSection);
    auto it = std::find_if(FTemporaries.begin(), FTemporaries.end(),
                           [&](const auto& owned) { return owned.get() == &database; });
    // Only databases owned here as temporaries are freed; any other database is left alone.
    if (it == FTemporaries.end()) return;
    // The owned object is moved out, so it is destroyed when the function returns, after the lock
    // is released.
    freed = std::move(*it);
    FTemporaries.erase(it);
  }
}

TKuraDatabase* TKuraSession::FindByName(const QString& databaseName, bool includeUnnamed) const {
  std::lock_guard lock(FDatabaseSection);
  for (TKuraDatabase* database : FDatabases) {
    // Unnamed databases that are not temporary are skipped unless includeUnnamed is set. Matching
    // ignores case, so "sales" finds "Sales".
    if (database->DatabaseName().isEmpty() && !includeUnnamed && !database->Temporary()) continue;
    if (database->DatabaseName().compare(databaseName, Qt::CaseInsensitive) == 0) return database;
  }
  return nullptr;
}

TKuraDatabase* TKuraSession::FindDatabase(const QString& databaseName) const {
  return FindByName(databaseName, false);
}

std::unique_ptr<TKuraDatabase> TKuraSession::MakeTemporary(const QString& databaseName) {
  std::unique_ptr<TKuraDatabase> database(new TKuraDatabase(*this, databaseName));
  // The temporary inherits the session's KeepConnections setting.
  database->SetKeepConnection(FKeepConnections);
  return database;
}

TKuraDatabase& TKuraSession::OpenDatabase(const QString& databaseName) {
  SetActive(true);
  TKuraDatabase* database = FindDatabase(databaseName);
  std::unique_ptr<TKuraDatabase> created;
  if (!database) {
    created = MakeTemporary(databaseName);
    database = created.get();
  }
  database->Open();
  // A new temporary joins FTemporaries only after Open succeeds. If Open raises, created destroys
  // it.
  if (created) {
    std::lock_guard lock(FDatabaseSection);
    FTemporaries.push_back(std::move(created));
  }
  // Each OpenDatabase adds one use, which a CloseDatabase must give back.
  ++database->FRefCount;
  return *database;
}

// A database that is disconnecting or being destroyed only gives up the
// use: it is already on its way out.
void TKuraSession::CloseDatabase(TKuraDatabase& database) {
  if (database.FRefCount <= 0) return;
  // Example: after two opens, the first close takes the count from 2 to 1 and returns. The second
  // close reaches 0 and closes or frees the database, unless it keeps its connection.
  if (--database.FRefCount > 0 || database.FKeepConnection) return;
  if (database.FClosing || database.FDestroying) return;
  if (database.Temporary()) {
    FreeTemporary(database);
  } else {
    database.Close();
  }
}

void TKuraSession::DropConnections() {
  for (TKuraDatabase* database : Databases()) {
    if (!HasDatabase(*database) || !database->Temporary()) continue;
    // Only temporaries with no open uses and no datasets are freed.
    if (database->FRefCount == 0 && database->DataSetCount() == 0) FreeTemporary(*database);
  }
}

void TKuraSession::GetTableNames(const QString& databaseName, QStringList& list) {
  list.clear();
  TKuraDatabase& database = OpenDatabase(databaseName);
  try {
    list = database.TableNames();
  } catch (...) {
    // The database is closed on both paths, so the use taken by OpenDatabase is given back either
    // way.
    CloseDatabase(database);
    throw;
  }
  CloseDatabase(database);
}

void TKuraSession::GetDatabaseNames(QStringList& list) const {
  list.clear();
  for (TKuraDatabase* database : Databases()) {
    // Unnamed databases are left out, and the names are sorted ignoring case.
    if (!database->DatabaseName().isEmpty()) list.append(database->DatabaseName());
  }
  list.sort(Qt::CaseInsensitive);
}

int TKuraSession::DatabaseCount() const {
  std::lock_guard lock(FDatabaseSection);
  return static_cast<int>(FDatabases.size());
}

// --- passwords ------------------------------------------------------------

void TKuraSession::AddPassword(const QString& password) {
  // The password goes to the engine session, so this raises unless the session is active.
  CheckActive();
  FHandle->AddPassword(password.toStdString());
}

void TKuraSession::RemovePassword(const QString& password) {
  CheckActive();
  FHandle->DeletePassword(password.toStdString());
}

void TKuraSession::RemoveAllPasswords() {
  CheckActive();
  FHandle->DeleteAllPasswords();
}

}  // namespace kura
