/*
 * Carries out the database component's work: connecting and disconnecting, name, folder and
 * session changes, transactions, the list of registered datasets, and backup files. The connection
 * state lives only in FHandle. DoConnect settles the session, checks the name and folder, and then
 * has the session's manager open the engine database. DoDisconnect closes the registered datasets
 * first and then the engine database. Setters turn "\" into "/" and raise while connected, except
 * during loading, when they store values raw until Loaded. Each backup call builds its own
 * TKuraDatabaseBackup and sends its callbacks to the component's events.
 */
#include "data/components/TKuraDatabase.h"

#include <QFileInfo>
#include <algorithm>
#include <cerrno>

#include "data/components/KuraComponentMessages.h"
#include "data/components/TKuraEngine.h"
#include "data/components/TKuraSession.h"
#include "data/components/TKuraSessionList.h"
#include "data/framework/DatabaseError.h"
#include "data/framework/TDataSet.h"
#include "data/framework/TDateTimeConv.h"
#include "engine/backup/TKuraDatabaseBackup.h"
#include "engine/error/TKuraErrorState.h"
#include "engine/manager/TKuraDatabaseManager.h"
#include "engine/manager/TKuraSessionManager.h"

namespace kura {

namespace {

QString WithSlashes(const QString& text) {
  QString result = text;
  result.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return result;
}

// Only the space character is stripped, not tabs or other whitespace; for example, "  a b "
// becomes "a b".
QString TrimBlanks(const QString& text) {
  qsizetype first = 0, last = text.size();
  while (first < last && text[first] == QLatin1Char(' ')) ++first;
  while (last > first && text[last - 1] == QLatin1Char(' ')) --last;
  return text.mid(first, last - first);
}

// A folder as the component keeps it: "/" separators, no blanks at either
// end, no trailing separators except for the root itself.
QString NormalFolder(const QString& folder) {
  QString result = TrimBlanks(WithSlashes(folder));
  while (result.size() > 1 && result.endsWith(QLatin1Char('/'))) result.chop(1);
  return result;
}

// Any "/" counts, including a leading or trailing one.
bool HasPath(const QString& name) {
  return name.contains(QLatin1Char('/'));
}

bool IsMemoryName(const QString& name) {
  return TKuraDatabaseManager::IsMemoryName(name.toStdString());
}

// The database name as the engine takes it: without leading or trailing
// separators.
std::string EngineName(const QString& name) {
  // Only outer separators go: "/x/" becomes "x", while "a/b" stays as it is.
  QString result = name;
  while (result.startsWith(QLatin1Char('/'))) result.remove(0, 1);
  while (result.endsWith(QLatin1Char('/'))) result.chop(1);
  return result.toStdString();
}

// The engine would open a missing folder as a read-only database without
// a lock file; a folder that is not there is an error of the connection.
void CheckFolderExists(const QString& folder) {
  // An empty Directory is not checked, and DoConnect then passes the engine an empty folder.
  if (folder.isEmpty()) return;
  const QFileInfo info(folder);
  if (info.isDir()) return;
  // ENOTDIR when the path exists but is not a folder, ENOENT when nothing is there. The folder
  // fills both the database and table names of the raised error.
  const uint16_t code = KuraErrors().OSError(info.exists() ? ENOTDIR : ENOENT);
  KuraRaise(code, {.DatabaseName = folder.toStdString(), .TableName = folder.toStdString()});
}

}  // namespace

// SessionName stays empty here, so at connection NamedSession gives the default session, even when
// the owner is another session. AddUser is undone by RemoveUser in the destructor.
TKuraDatabase::TKuraDatabase(QObject* owner) : QObject(owner) {
  auto* ownerSession = dynamic_cast<TKuraSession*>(owner);
  FSession = ownerSession ? ownerSession : &KuraDefaultSession();
  FSession->AttachDatabase(*this);
  KuraSessions().AddUser(*this);
}

TKuraDatabase::TKuraDatabase(TKuraSession& session, const QString& databaseName)
    : FTemporary(true), FSession(&session), FSessionName(session.SessionName()) {
  FDatabaseName = WithSlashes(databaseName);
  // A temporary database named by a path uses that path as its folder: "C:\db\" gives the name
  // "C:/db/" and the Directory "C:/db". The memory name never becomes a folder.
  if (HasPath(FDatabaseName) && !IsMemoryName(FDatabaseName)) {
    FDirectory = NormalFolder(FDatabaseName);
  }
  FSession->AttachDatabase(*this);
  KuraSessions().AddUser(*this);
}

TKuraDatabase::~TKuraDatabase() {
  FDestroying = true;
  // Errors from Close are swallowed so that detaching from the session and from the session list
  // still happens.
  try {
    Close();
  } catch (...) {
  }
  if (FSession) FSession->DetachDatabase(*this);
  KuraSessions().RemoveUser(*this);
}

// --- connection -------------------------------------------------------------

void TKuraDatabase::SetConnected(bool value) {
  // While loading, the value is only remembered; Loaded connects if it was true.
  if (FLoading) {
    FStreamedConnected = value;
    return;
  }
  if (value) {
    DoConnect();
  } else {
    DoDisconnect();
  }
}

void TKuraDatabase::Loaded() {
  // FLoading is cleared first so that the SetConnected call below connects instead of storing the
  // value again. An unknown session name is not raised here; it raises from NamedSession when
  // DoConnect runs.
  FLoading = false;
  if (!FSessionName.isEmpty() && KuraSessions().Find(FSessionName)) {
    MoveToSession(&NamedSession());
  }
  if (FStreamedConnected) SetConnected(true);
}

void TKuraDatabase::DoConnect() {
  // An already connected database returns before BeforeConnect fires.
  if (Connected()) return;
  if (BeforeConnect) BeforeConnect(*this);
  if (FDatabaseName.isEmpty() && !FTemporary) DatabaseError(SKuraMsg::DatabaseNameMissing);
  TKuraSession& session = NamedSession();
  // The database joins the session's list before the name check, which works because
  // CheckDatabaseName skips a match that is this database itself.
  MoveToSession(&session);
  CheckDatabaseName(FDatabaseName, session);
  session.SetActive(true);
  const bool memory = IsMemoryName(FDatabaseName);
  if (!memory) CheckFolderExists(FDirectory);
  const std::string folder = memory ? std::string() : FDirectory.toStdString();
  // FHandle is set last, so a raise from any earlier step leaves Connected() false. A handle
  // opened here is not acquired, so DoDisconnect closes it through its session.
  FHandle =
      &session.Handle()->OpenDatabase(EngineName(FDatabaseName), folder, true, FKeepTablesOpen);
  FAcquiredHandle = false;
}

// Datasets close first (each through its own Close, which gives its use of
// the database back); FClosing keeps those calls from closing this
// database a second time.
void TKuraDatabase::DoDisconnect() {
  if (!Connected()) return;
  FClosing = true;
  try {
    CloseDataSets();
  } catch (...) {
    FClosing = false;
    throw;
  }
  // FHandle is nulled before the engine close, so the component already reads as disconnected
  // during that close and after a raise from it.
  TKuraDatabaseManager* handle = std::exchange(FHandle, nullptr);
  if (!FAcquiredHandle) handle->Session().CloseDatabase(*handle);
  FAcquiredHandle = false;
  FRefCount = 0;
  FClosing = false;
}

TKuraSession& TKuraDatabase::NamedSession() const {
  // An empty SessionName never raises; it means the default session.
  if (FSessionName.isEmpty()) return KuraDefaultSession();
  TKuraSession* session = KuraSessions().Find(FSessionName);
  if (!session) DatabaseErrorFmt(SKuraMsg::SessionNameInvalid, FSessionName);
  return *session;
}

void TKuraDatabase::MoveToSession(TKuraSession* session) {
  // The old session detaches before the new one attaches, so the database is never in two
  // sessions' lists.
  if (session == FSession) return;
  if (FSession) FSession->DetachDatabase(*this);
  FSession = session;
  if (FSession) FSession->AttachDatabase(*this);
}

void TKuraDatabase::BindToNamedSession() {
  TKuraSession& session = NamedSession();
  MoveToSession(&session);
  session.SetActive(true);
}

void TKuraDatabase::CheckDisconnected() const {
  if (Connected()) DatabaseError(SKuraMsg::DatabaseOpen);
}

void TKuraDatabase::CheckConnected() const {
  if (!Connected()) DatabaseError(SKuraMsg::DatabaseClosed);
}

// --- names ------------------------------------------------------------------

// A name already used in `session` frees a temporary database that nobody
// uses and is refused otherwise.
void TKuraDatabase::CheckDatabaseName(const QString& name, TKuraSession& session) {
  // A path name is refused for a non-temporary database before the empty-name shortcut. An empty
  // name is never compared with other databases.
  if (!FTemporary && HasPath(name)) DatabaseErrorFmt(SKuraMsg::DatabaseNameInvalid, name);
  if (name.isEmpty()) return;
  TKuraDatabase* other = session.FindByName(name, false);
  if (!other || other == this) return;
  // A temporary database that still has one registered dataset, or a nonzero RefCount, is not
  // freed: the name counts as taken and raises.
  if (other->Temporary() && other->FRefCount == 0 && other->DataSetCount() == 0) {
    session.FreeTemporary(*other);
    return;
  }
  DatabaseErrorFmt(SKuraMsg::DatabaseNameExists, name);
}

void TKuraDatabase::SetDatabaseName(const QString& value) {
  // During loading the value is kept raw, with no slash conversion and no name check.
  if (FLoading) {
    FDatabaseName = value;
    return;
  }
  CheckDisconnected();
  const QString name = WithSlashes(value);
  // The comparison happens after conversion, so setting "a\b" when the name is already "a/b"
  // changes nothing and checks nothing.
  if (name == FDatabaseName) return;
  if (FSession) CheckDatabaseName(name, *FSession);
  FDatabaseName = name;
}

void TKuraDatabase::SetDirectory(const QString& value) {
  if (FLoading) {
    FDirectory = value;
    return;
  }
  CheckDisconnected();
  FDirectory = NormalFolder(value);
}

// Joins the named session at once when it exists (so that its
// OpenDatabase and FindDatabase see this database), else at connection.
void TKuraDatabase::SetSessionName(const QString& value) {
  if (FLoading) {
    FSessionName = value;
    return;
  }
  CheckDisconnected();
  // An empty value means the default session. An unknown name gives null, so only the name is
  // stored and the session is resolved at connection.
  TKuraSession* session = value.isEmpty() ? &KuraDefaultSession() : KuraSessions().Find(value);
  if (session && session != FSession) {
    // A name clash in the new session raises before the move, leaving both FSession and
    // SessionName unchanged.
    CheckDatabaseName(FDatabaseName, *session);
    MoveToSession(session);
  }
  FSessionName = value;
}

void TKuraDatabase::AssignAutoSessionName(const QString& name) {
  // A connected database keeps its session name.
  if (!Connected()) FSessionName = name;
}

void TKuraDatabase::SetKeepTablesOpen(bool value) {
  // Only stored; it takes effect at the next connection, where DoConnect hands it to OpenDatabase.
  FKeepTablesOpen = value;
}

QString TKuraDatabase::EngineVersion() const {
  return KuraEngine().EngineVersion();
}

QStringList TKuraDatabase::TableNames() {
  CheckConnected();
  QStringList names;
  for (const std::string& name : FHandle->ListTableNames()) {
    names.append(QString::fromStdString(name));
  }
  // Sorted without regard to case: "b", "A", "c" gives "A", "b", "c".
  names.sort(Qt::CaseInsensitive);
  return names;
}

// --- transactions -----------------------------------------------------------

bool TKuraDatabase::InTransaction() const {
  // A closed database answers false instead of raising.
  return FHandle && FHandle->InTransaction();
}

void TKuraDatabase::CheckNoTransaction() const {
  CheckConnected();
  if (InTransaction()) DatabaseErrorFmt(SKuraMsg::DatabaseInTransaction, FDatabaseName);
}

void TKuraDatabase::CheckTransaction() const {
  CheckConnected();
  if (!InTransaction()) DatabaseErrorFmt(SKuraMsg::DatabaseNoTransaction, FDatabaseName);
}

void TKuraDatabase::StartTransaction(const QStringList& tables) {
  CheckNoTransaction();
  // The event fires after the checks but before the engine starts, so it has already run when the
  // engine's start raises.
  if (OnStartTransaction) OnStartTransaction(*this);
  std::vector<std::string> names;
  for (const QString& table : tables) names.push_back(table.toStdString());
  FHandle->StartTransaction(names);
}

void TKuraDatabase::Commit(bool forceFlush) {
  CheckTransaction();
  // OnCommit fires only after the engine's commit returns; a raising commit skips it.
  FHandle->CommitTransaction(forceFlush, true);
  if (OnCommit) OnCommit(*this);
}

void TKuraDatabase::Rollback() {
  CheckTransaction();
  FHandle->RollbackTransaction();
  if (OnRollback) OnRollback(*this);
}

// --- datasets ---------------------------------------------------------------

void TKuraDatabase::RegisterDataSet(TDataSet& dataSet) {
  // Registering twice keeps one entry.
  if (std::find(FDataSets.begin(), FDataSets.end(), &dataSet) == FDataSets.end()) {
    FDataSets.push_back(&dataSet);
  }
}

void TKuraDatabase::UnregisterDataSet(TDataSet& dataSet) {
  std::erase(FDataSets, &dataSet);
}

void TKuraDatabase::CloseDataSets() {
  // The loop works on a copy and re-checks membership, because closing a dataset can change
  // FDataSets; a dataset dropped from the list while an earlier one closes is skipped.
  const std::vector<TDataSet*> dataSets = FDataSets;
  for (TDataSet* dataSet : dataSets) {
    if (std::find(FDataSets.begin(), FDataSets.end(), dataSet) != FDataSets.end()) {
      dataSet->Close();
    }
  }
}

// --- backup files -------------------------------------------------------------

namespace {

std::vector<std::string> EngineNames(const QStringList& tables) {
  std::vector<std::string> names;
  names.reserve(size_t(tables.size()));
  for (const QString& table : tables) names.push_back(table.toStdString());
  return names;
}

}  // namespace

// The operation's callbacks lead to this component's events for as long as
// `backup` lives (one call); only assigned events are asked for.
void TKuraDatabase::RouteBackupEvents(TKuraDatabaseBackup& backup, const TProgressEvent& progress,
                                      const TLogEvent& log) {
  if (progress) {
    // The engine's integer percent reaches the event as the double that TProgressEvent takes.
    backup.SetOnSteppedProgress([this, &progress](const std::string& status, int percent) {
      progress(*this, QString::fromStdString(status), percent);
    });
  }
  if (log) {
    backup.SetOnLog(
        [this, &log](const std::string& line) { log(*this, QString::fromStdString(line)); });
  }
}

bool TKuraDatabase::Backup(const QString& fileName, const QString& description,
                           const QStringList& tables, uint8_t compression) {
  CheckConnected();
  TKuraDatabaseBackup backup(*FHandle);
  RouteBackupEvents(backup, OnBackupProgress, OnBackupLog);
  // Passes along whether each event is assigned.
  const bool done =
      backup.Backup(fileName.toStdString(), description.toStdString(), bool(OnBackupLog),
                    bool(OnBackupProgress), EngineNames(tables), compression);
  // A success clears the message left by an earlier failure.
  FLastBackupError = done ? QString() : QString::fromStdString(backup.LastError());
  return done;
}

bool TKuraDatabase::BackupInfo(const QString& fileName, QString& description, QStringList& tables,
                               QDateTime& backedUp) {
  CheckConnected();
  TKuraDatabaseBackup backup(*FHandle);
  std::string text;
  std::vector<std::string> names;
  TDateTime stamp = 0;
  // The table list is cleared before the call, so it is empty after a failure; description and
  // backedUp keep their old values then.
  tables.clear();
  const bool done = backup.BackupInfo(fileName.toStdString(), text, names, stamp);
  FLastBackupError = done ? QString() : QString::fromStdString(backup.LastError());
  if (!done) return false;
  description = QString::fromStdString(text);
  for (const std::string& name : names) tables.append(QString::fromStdString(name));
  // The engine's TDateTime stamp is converted to a QDateTime only after a success.
  backedUp = TDateTimeConv::ToDateTime(stamp);
  return true;
}

bool TKuraDatabase::Restore(const QString& fileName, const QStringList& tables) {
  CheckConnected();
  TKuraDatabaseBackup backup(*FHandle);
  RouteBackupEvents(backup, OnRestoreProgress, OnRestoreLog);
  const bool done = backup.Restore(fileName.toStdString(), EngineNames(tables), bool(OnRestoreLog),
                                   bool(OnRestoreProgress));
  FLastBackupError = done ? QString() : QString::fromStdString(backup.LastError());
  return done;
}

}  // namespace kura
