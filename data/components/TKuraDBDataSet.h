// TKuraDBDataSet: a dataset bound to a session and a database by name.
//
// Holding the database: the dataset holds it for a set of reasons
// (FDBFlags: 0 cursor open, 1 query prepared, 3 checking existence or
// creating, 4 reading field definitions, 5 reading index definitions), each
// set and cleared in pairs around an operation. The first reason asks the
// session named by SessionName (empty: the default session) for
// OpenDatabase(DatabaseName), after letting a database component of that
// name that still waits in the default session join the session it names;
// the dataset then registers with the database, which closes it when it
// disconnects. The last reason cleared unregisters and gives the database
// back with CloseDatabase. So a DatabaseName no component has opens a
// temporary database, and a folder path opens that folder.
//
// DatabaseName and SessionName change only while the dataset is closed
// and the database is not held.
#pragma once

#include <QString>
#include <bitset>

#include "data/components/IKuraSessionUser.h"
#include "data/components/TKuraDataSet.h"

class QObject;

namespace kura {

class TKuraDatabase;
class TKuraDatabaseManager;
class TKuraSession;

class TKuraDBDataSet : public TKuraDataSet, public IKuraSessionUser {
 public:
  enum TDBFlag { dbfOpened = 0, dbfPrepared = 1, dbfTable = 3, dbfFieldList = 4, dbfIndexList = 5 };

  explicit TKuraDBDataSet(QObject* owner = nullptr);
  ~TKuraDBDataSet() override;

  const QString& DatabaseName() const { return FDatabaseName; }
  void SetDatabaseName(const QString& value);
  const QString& SessionName() const { return FSessionName; }
  void SetSessionName(const QString& value);
  // The database component while held, else nullptr.
  TKuraDatabase* Database() const { return FDatabase; }
  // The session SessionName names; raises for an unknown name.
  TKuraSession& DBSession() const;

  // --- IKuraSessionUser
  QObject* SessionUserOwner() const override { return FOwner; }
  void AssignAutoSessionName(const QString& name) override;

 protected:
  void SetDBFlag(TDBFlag flag, bool value);
  bool DBFlag(TDBFlag flag) const { return FDBFlags.test(size_t(flag)); }
  // The engine database of the held database component.
  TKuraDatabaseManager& DatabaseHandle() const;
  void DestroyHandle() override { SetDBFlag(dbfOpened, false); }

 private:
  void HoldDatabase();
  void ReleaseDatabase() noexcept;

  QObject* FOwner;
  std::bitset<8> FDBFlags;
  TKuraDatabase* FDatabase = nullptr;
  QString FDatabaseName, FSessionName;
};

}  // namespace kura
