// TKuraDatabase: the database component: a named folder of tables (or the
// in-memory database "Memory") in one session. It owns one engine database
// (a TKuraDatabaseManager, through its session manager) while connected.
//
// Connected means FHandle is not null. Connecting: BeforeConnect fires; an
// empty name is refused (temporary databases excepted); the session named
// by SessionName is looked up (empty: the default session; unknown:
// "Session name '%s' is not valid"), the database moves to its list, the
// name is checked against that list, the session is activated, and the
// session manager opens the folder (for "Memory", the in-memory database).
// A failure anywhere leaves the component disconnected. Disconnecting
// closes every dataset registered with the database first.
//
// Setting SessionName joins that session at once when it exists, else the
// database joins it when it connects. Names and folders change only while
// disconnected. Paths use "/" on this
// platform: a "\" given in a name or folder becomes "/". A database that is
// not temporary may not have a path as its name. Directory is kept without
// blanks at either end and without trailing separators (a lone "/" stays).
//
// Ownership: a component made by a form belongs to its owner (QObject
// parent); a temporary one, made by its session's OpenDatabase, belongs to
// the session. The database is attached to its session's list from its
// creation (the owner if the owner is a session, else the default session)
// until its destruction.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

#include "data/components/IKuraSessionUser.h"

namespace kura {

class TDataSet;
class TKuraDatabaseManager;
class TKuraDatabaseBackup;
class TKuraSession;

class TKuraDatabase : public QObject, public IKuraSessionUser {
 public:
  using TNotifyEvent = std::function<void(TKuraDatabase&)>;
  using TProgressEvent =
      std::function<void(TKuraDatabase&, const QString& step, double percentDone)>;
  using TLogEvent = std::function<void(TKuraDatabase&, const QString& message)>;

  explicit TKuraDatabase(QObject* owner = nullptr);
  ~TKuraDatabase() override;

  // --- connection
  bool Connected() const { return FHandle != nullptr; }
  void SetConnected(bool value);
  void Open() { SetConnected(true); }
  void Close() { SetConnected(false); }
  TKuraDatabaseManager* Handle() const { return FHandle; }
  bool AcquiredHandle() const { return FAcquiredHandle; }
  bool Temporary() const { return FTemporary; }
  int RefCount() const { return FRefCount; }
  // Reading from a form: names are stored unchecked and Connected only
  // remembered until Loaded, which binds to the session.
  void BeginLoad() { FLoading = true; }
  void Loaded();

  // --- names
  const QString& DatabaseName() const { return FDatabaseName; }
  void SetDatabaseName(const QString& value);
  const QString& Directory() const { return FDirectory; }
  void SetDirectory(const QString& value);
  const QString& SessionName() const { return FSessionName; }
  void SetSessionName(const QString& value);
  TKuraSession* Session() const { return FSession; }
  bool KeepConnection() const { return FKeepConnection; }
  void SetKeepConnection(bool value) { FKeepConnection = value; }
  bool KeepTablesOpen() const { return FKeepTablesOpen; }
  void SetKeepTablesOpen(bool value);
  bool StoreConnected() const { return FStoreConnected; }
  void SetStoreConnected(bool value) { FStoreConnected = value; }
  QString EngineVersion() const;
  void SetEngineVersion(const QString&) {}
  QStringList TableNames();
  // Moves the database to the session its SessionName names and activates
  // that session (a dataset does this for a database made before its
  // session existed).
  void BindToNamedSession();

  // --- transactions
  bool InTransaction() const;
  // An empty list starts an unrestricted transaction.
  void StartTransaction(const QStringList& tables = {});
  void Commit(bool forceFlush = true);
  void Rollback();

  // --- datasets
  void RegisterDataSet(TDataSet& dataSet);
  void UnregisterDataSet(TDataSet& dataSet);
  int DataSetCount() const { return static_cast<int>(FDataSets.size()); }
  void CloseDataSets();

  // --- backup files
  // Each needs a connected database and answers whether the engine's
  // operation succeeded; a failure is not raised: its message is the log
  // line "Error during backup (restore) of database ..." (through OnBackupLog
  // / OnRestoreLog when assigned) and LastBackupError. A failed restore
  // leaves every table as it was.
  bool Backup(const QString& fileName, const QString& description, const QStringList& tables,
              uint8_t compression);
  bool BackupInfo(const QString& fileName, QString& description, QStringList& tables,
                  QDateTime& backedUp);
  bool Restore(const QString& fileName, const QStringList& tables);
  // The message of the last failed Backup, BackupInfo or Restore; empty
  // after a success.
  const QString& LastBackupError() const { return FLastBackupError; }

  TNotifyEvent BeforeConnect, OnStartTransaction, OnCommit, OnRollback;
  TProgressEvent OnBackupProgress, OnRestoreProgress;
  TLogEvent OnBackupLog, OnRestoreLog;

  // --- IKuraSessionUser
  QObject* SessionUserOwner() const override { return parent(); }
  void AssignAutoSessionName(const QString& name) override;

 private:
  friend class TKuraSession;

  // A temporary database of `session` (made by OpenDatabase).
  TKuraDatabase(TKuraSession& session, const QString& databaseName);
  void DoConnect();
  void DoDisconnect();
  // The session SessionName names; raises for an unknown name.
  TKuraSession& NamedSession() const;
  void MoveToSession(TKuraSession* session);
  void CheckDatabaseName(const QString& name, TKuraSession& session);
  void CheckDisconnected() const;
  void CheckConnected() const;
  void CheckNoTransaction() const;
  void CheckTransaction() const;
  void RouteBackupEvents(TKuraDatabaseBackup& backup, const TProgressEvent& progress,
                         const TLogEvent& log);

  bool FStoreConnected = true;
  bool FKeepConnection = true;
  bool FKeepTablesOpen = false;
  bool FTemporary = false;
  int FRefCount = 0;
  bool FAcquiredHandle = false;
  TKuraDatabaseManager* FHandle = nullptr;
  TKuraSession* FSession = nullptr;
  QString FSessionName, FDatabaseName, FDirectory;
  std::vector<TDataSet*> FDataSets;
  QString FLastBackupError;
  bool FLoading = false;
  bool FStreamedConnected = false;
  bool FClosing = false;
  bool FDestroying = false;
};

}  // namespace kura
