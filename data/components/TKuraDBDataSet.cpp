/*
 * Binds a dataset to a session and database by name: construction registers it as a session user,
 * SetDBFlag holds the database on the first reason set and releases it on the last cleared, and
 * destruction drops every reason before releasing and unregistering.
 */
#include "data/components/TKuraDBDataSet.h"

#include "data/components/KuraComponentMessages.h"
#include "data/components/TKuraDatabase.h"
#include "data/components/TKuraEngine.h"
#include "data/components/TKuraSession.h"
#include "data/components/TKuraSessionList.h"
#include "data/framework/DatabaseError.h"

namespace kura {

TKuraDBDataSet::TKuraDBDataSet(QObject* owner) : FOwner(owner) {
  KuraSessions().AddUser(*this);
}

TKuraDBDataSet::~TKuraDBDataSet() {
  // The flags are cleared without SetDBFlag, so the single ReleaseDatabase call below gives the
  // database back once.
  FDBFlags.reset();
  ReleaseDatabase();
  KuraSessions().RemoveUser(*this);
}

void TKuraDBDataSet::SetDatabaseName(const QString& value) {
  if (value == FDatabaseName) return;
  // Raises while a database is held even with the dataset closed, since the held database was
  // opened under the current name.
  if (FDatabase) DatabaseError(SKuraMsg::DatabaseOpen);
  CheckInactive();
  FDatabaseName = value;
}

void TKuraDBDataSet::SetSessionName(const QString& value) {
  if (value == FSessionName) return;
  if (FDatabase) DatabaseError(SKuraMsg::DatabaseOpen);
  CheckInactive();
  FSessionName = value;
}

void TKuraDBDataSet::AssignAutoSessionName(const QString& name) {
  if (!Active() && !FDatabase) FSessionName = name;
}

TKuraSession& TKuraDBDataSet::DBSession() const {
  if (FSessionName.isEmpty()) return KuraDefaultSession();
  TKuraSession* session = KuraSessions().Find(FSessionName);
  if (!session) DatabaseErrorFmt(SKuraMsg::SessionNameInvalid, FSessionName);
  return *session;
}

TKuraDatabaseManager& TKuraDBDataSet::DatabaseHandle() const {
  if (!FDatabase || !FDatabase->Handle()) DatabaseError(SKuraMsg::DatabaseClosed);
  return *FDatabase->Handle();
}

void TKuraDBDataSet::SetDBFlag(TDBFlag flag, bool value) {
  // Setting a set flag or clearing a clear one changes nothing, keeping holds paired: setting
  // dbfOpened then dbfTable opens once, and clearing both closes once.
  if (DBFlag(flag) == value) return;
  if (value) {
    if (FDBFlags.none()) HoldDatabase();
    FDBFlags.set(size_t(flag));
    return;
  }
  FDBFlags.reset(size_t(flag));
  if (FDBFlags.none()) ReleaseDatabase();
}

// A database component made before its session existed still waits in the
// default session: it joins the session it names first.
void TKuraDBDataSet::HoldDatabase() {
  TKuraSession& session = DBSession();
  if (&session != &KuraDefaultSession() && !session.FindDatabase(FDatabaseName)) {
    if (TKuraDatabase* waiting = KuraDefaultSession().FindDatabase(FDatabaseName)) {
      waiting->BindToNamedSession();
    }
  }
  TKuraDatabase& database = session.OpenDatabase(FDatabaseName);
  database.RegisterDataSet(*this);
  FDatabase = &database;
}

void TKuraDBDataSet::ReleaseDatabase() noexcept {
  // The pointer is cleared first, so a second call does nothing; CloseDatabase errors are
  // swallowed because this method is noexcept.
  TKuraDatabase* database = std::exchange(FDatabase, nullptr);
  if (!database) return;
  database->UnregisterDataSet(*this);
  try {
    if (TKuraSession* session = database->Session()) session->CloseDatabase(*database);
  } catch (...) {
  }
}

}  // namespace kura
