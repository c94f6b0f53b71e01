// TKuraShiftedDatabase: a database seen through other file extensions: the
// table's normal names become its upgrade names (".dup", ".iup", ".bup").
// The upgrade opens the copies of an old table under those names with an
// ordinary table manager. Everything else is the wrapped database's.
#pragma once

#include <string>

#include "engine/table/IKuraTableDatabase.h"

namespace kura {

class TKuraShiftedDatabase : public IKuraTableDatabase {
 public:
  explicit TKuraShiftedDatabase(IKuraTableDatabase& inner) : FInner(inner) {
    const TKuraTableExtensions& e = inner.Extensions();
    FExtensions = e;
    FExtensions.Data = FExtensions.DataTemp = e.DataUpgrade;
    FExtensions.Index = FExtensions.IndexTemp = e.IndexUpgrade;
    FExtensions.Blob = FExtensions.BlobTemp = e.BlobUpgrade;
  }

  const std::string& Directory() const override { return FInner.Directory(); }
  bool InMemory() const override { return FInner.InMemory(); }
  bool ReadOnly() const override { return FInner.ReadOnly(); }
  bool KeepTablesOpen() const override { return false; }
  std::string ProperDatabaseName() const override { return FInner.ProperDatabaseName(); }
  TKuraFileRegistry& Registry() override { return FInner.Registry(); }
  TKuraDatabaseLockManager& LockManager() override { return FInner.LockManager(); }
  TKuraPasswordList& Passwords() override { return FInner.Passwords(); }
  const TKuraTableExtensions& Extensions() const override { return FExtensions; }
  const TKuraBufferSettings& BufferSettings() const override { return FInner.BufferSettings(); }
  const TKuraEngineSignature& Signature() const override { return FInner.Signature(); }
  bool ForceBufferFlush() const override { return false; }

 private:
  IKuraTableDatabase& FInner;
  TKuraTableExtensions FExtensions;
};

}  // namespace kura
