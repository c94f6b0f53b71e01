/*
 * Keeps one session's copy of the shared table list in step with the lock file, and takes the
 * lock-file and database-wide locks. Open creates the file if missing, opens it shared, then reads
 * the list under a read slot; AddTable rereads and extends the list under the write lock. Table
 * lock managers are created in list order, so each one's ID is its 1-based list position.
 * FUpdateCount mirrors the file's count so an unchanged list is not parsed again, and -1 forces a
 * reread. FReadOnly, set when opening fails, turns the lock calls into no-ops.
 */
#include "engine/locks/TKuraDatabaseLockManager.h"

#include <mutex>

#include "engine/error/EKuraEngineError.h"
#include "engine/error/TKuraErrorState.h"
#include "engine/file/TKuraFileRegistry.h"
#include "engine/format/KuraFormatBytes.h"
#include "engine/locks/TKuraLockLayout.h"

namespace kura {

namespace {

constexpr size_t kHeadSize = 8;  // update count, list size
constexpr size_t kMaxNameSize = 255;
// The largest list size the head may claim: 4 plus 4095 names of one length byte and up to 255
// bytes each, 4 + 4095 × 256 = 1048324.
constexpr uint32_t kMaxListSize = 4 + TKuraLockLayout::MaxTableID * (1 + kMaxNameSize);

// Memory lock files have no exclusive create; sessions of the process
// serialise their creation here instead.
std::mutex& MemoryCreateSection() {
  // A function-local static is built once, on first use, even when sessions call in at the same
  // time.
  static std::mutex section;
  return section;
}

// Counts written to the file stay in 1..2147483647, so they never equal 0 (a new session's count)
// or -1 (forced reread): 7 gives 8, 2147483647 gives 1, -5 gives 1.
int32_t NextUpdateCount(int32_t count) {
  return count >= 2147483647 || count < 0 ? 1 : count + 1;
}

// A name goes into the list only when it is non-empty and its length fits the single length byte.
bool Representable(const std::string& name) {
  return !name.empty() && name.size() <= kMaxNameSize;
}

}  // namespace

// FLockFile and FWaiter are built on the registry and its OS, so the registry must outlive this
// manager; nothing is opened until Open.
TKuraDatabaseLockManager::TKuraDatabaseLockManager(TKuraLockIdentity identity,
                                                   std::string directory, bool inMemory,
                                                   TKuraLockSettings settings,
                                                   TKuraFileRegistry& registry)
    : FIdentity(std::move(identity)),
      FDirectory(std::move(directory)),
      FInMemory(inMemory),
      FSettings(std::move(settings)),
      FRegistry(registry),
      FLockFile(registry),
      FWaiter(registry.OS()) {}

TKuraDatabaseLockManager::~TKuraDatabaseLockManager() {
  // ReleaseAll is noexcept, so destruction cannot raise even when an unlock fails.
  ReleaseAll();
}

void TKuraDatabaseLockManager::SetSessionSettings(uint8_t lockRetries, uint16_t lockWaitMs,
                                                  bool strictChangeDetection) {
  // Only the retry and change-detection settings change; the timeouts and file names stay as given
  // at construction.
  FSettings.LockRetries = lockRetries;
  FSettings.LockWaitMs = lockWaitMs;
  FSettings.StrictChangeDetection = strictChangeDetection;
}

void TKuraDatabaseLockManager::RaiseDatabaseError(uint16_t code) const {
  KuraRaise(code, {.DatabaseName = FIdentity.DatabaseName, .SessionID = FIdentity.SessionID});
}

void TKuraDatabaseLockManager::RaiseTableError(uint16_t code, const std::string& tableName) const {
  KuraRaise(code, {.DatabaseName = FIdentity.DatabaseName,
                   .TableName = tableName,
                   .SessionID = FIdentity.SessionID});
}

// ---- Opening -------------------------------------------------------------

void TKuraDatabaseLockManager::Open() {
  // The open window is measured from here, so time spent creating the file counts against
  // OpenWindowMs.
  const uint64_t start = FWaiter.OS().TickCount();
  if (!EnsureLockFile() || !OpenShared(start)) {
    // With no usable file the manager runs without locks: the transaction locks only set their
    // flags, and AddTable registers names locally.
    FReadOnly = true;
    return;
  }
  if (FLockFile.ReadOnly()) {
    // Exclusive locks need a writable handle: no locking, no writing.
    FReadOnly = true;
    FLockFile.CloseFile();
    return;
  }
  // The list is read under a read slot so no writer can be part-way through it. A failed read
  // releases the slot through ReleaseAll before rethrowing, because Open's caller has no way to
  // release it.
  ReadLockFile();
  try {
    ReadTableList();
  } catch (...) {
    ReleaseAll();
    throw;
  }
  ReadUnlockFile();
}

bool TKuraDatabaseLockManager::EnsureLockFile() {
  const std::string path = LockFilePath();
  return FInMemory ? EnsureMemoryLockFile(path) : EnsurePhysicalLockFile(path);
}

// An exclusive open that creates but never truncates: of several racing
// processes exactly one gets the fresh file, and only an empty file (new,
// or left by a creator that died) is filled.
bool TKuraDatabaseLockManager::EnsurePhysicalLockFile(const std::string& path) {
  TKuraOS& os = FRegistry.OS();
  TKuraFileAttributes attributes;
  // An existing file, empty or not, is accepted without being opened. ReadTableList treats a file
  // shorter than the head as having no names.
  if (os.GetAttributes(path, attributes) == 0 && attributes.Exists) return true;
  TKuraOSHandle handle;
  if (os.Open(path, {.Write = true, .Create = true, .Exclusive = true}, handle) != 0) {
    // A failed exclusive create usually means another process created the file first, so the
    // result depends only on whether the file exists now.
    return os.GetAttributes(path, attributes) == 0 && attributes.Exists;
  }
  int64_t size = 0;
  // If GetSize fails, the list is not written and the file stays as created.
  if (os.GetSize(handle, size) == 0 && size == 0) {
    const std::vector<uint8_t> bytes = InitialList();
    size_t done = 0;
    if (os.WriteAt(handle, bytes.data(), bytes.size(), 0, done) != 0 || done != bytes.size() ||
        os.Sync(handle) != 0) {
      os.Truncate(handle, 0);  // an empty file reads as an empty list
    }
  }
  os.Close(handle);
  return true;
}

bool TKuraDatabaseLockManager::EnsureMemoryLockFile(const std::string& path) {
  // The existence check and the creation run under one process-wide mutex, so two sessions cannot
  // both create and fill the memory file.
  std::lock_guard<std::mutex> guard(MemoryCreateSection());
  if (FRegistry.FileExists(path, true)) return true;
  try {
    TKuraEngineFile file(FRegistry);
    file.SetFileName(path);
    file.SetInMemory(true);
    file.SetHidden(true);
    file.CreateFile();
    const std::vector<uint8_t> bytes = InitialList();
    file.WriteAt(0, bytes.data(), int64_t(bytes.size()));
    file.CloseFile();
  } catch (const EKuraEngineError&) {
    return false;
  }
  return true;
}

// The folder's tables (data files in listing order) with update count 1.
std::vector<uint8_t> TKuraDatabaseLockManager::InitialList() {
  std::vector<std::string> names;
  // Listing order fixes the IDs: the first data file listed gets ID 1.
  FRegistry.GetFileNames(FInMemory, FDirectory + "*" + FSettings.DataExtension, names, false,
                         false);
  std::vector<uint8_t> bytes(kHeadSize, 0);
  size_t count = 0;
  for (const std::string& name : names) {
    // Names that cannot be stored, and any beyond the 4095th, are skipped rather than fatal; the
    // names kept are numbered in order.
    if (!Representable(name) || count == TKuraLockLayout::MaxTableID) continue;
    bytes.push_back(uint8_t(name.size()));
    bytes.insert(bytes.end(), name.begin(), name.end());
    ++count;
  }
  KuraPutLE(bytes, 0, 4, 1);
  // Example: names "a.dat" and "bb.dat" take 6 + 7 = 13 list bytes, so the head holds count 1 and
  // size 17, and the vector is 21 bytes long.
  KuraPutLE(bytes, 4, 4, bytes.size() - kHeadSize + 4);
  return bytes;
}

// Within the open window: a creator may hold the file exclusively for a
// moment (the open fails), and an open that loses such a race may have
// fallen back to read-only although the file is writable: both are
// retried. A file marked read-only is accepted at once.
bool TKuraDatabaseLockManager::OpenShared(uint64_t start) {
  TKuraOS& os = FWaiter.OS();
  for (;;) {
    bool opened = false;
    try {
      FLockFile.SetFileName(LockFilePath());
      FLockFile.SetInMemory(FInMemory);
      FLockFile.SetHidden(true);
      FLockFile.SetExclusive(false);
      FLockFile.SetReadOnly(false);
      FLockFile.OpenFile();
      opened = true;
    } catch (const EKuraEngineError&) {
    }
    // A writable open succeeds, and so does a read-only open of a file marked read-only. A
    // read-only open of an unmarked file is treated like a lost race and retried.
    if (opened && (!FLockFile.ReadOnly() || FLockFile.MarkedReadOnly())) return true;
    // Once the window is spent, whatever was opened is kept; Open then sees ReadOnly and closes
    // it.
    if (os.TickCount() - start >= FSettings.OpenWindowMs) return opened;
    if (opened) FLockFile.CloseFile();
    os.Sleep(1);
  }
}

// ---- The table list ------------------------------------------------------

void TKuraDatabaseLockManager::ReadTableList() {
  if (FLockFile.GetSize() < int64_t(kHeadSize)) return;  // empty: no names yet
  uint8_t head[kHeadSize];
  FLockFile.ReadAt(0, head, kHeadSize);
  const int32_t count = KuraGetI32(head, 0);
  // An unchanged count means this session already has the current list.
  if (count == FUpdateCount) return;
  const uint32_t listSize = KuraGetU32(head, 4);
  // The size must cover its own 4 bytes, stay within the largest possible list and end inside the
  // file; otherwise the file is reported corrupt, with its path in place of a table name.
  if (listSize < 4 || listSize > kMaxListSize ||
      int64_t(kHeadSize) + listSize - 4 > FLockFile.GetSize()) {
    RaiseTableError(KURA_HEADERCORRUPT, LockFilePath());
  }
  std::vector<uint8_t> list(listSize - 4);
  FLockFile.ReadAt(kHeadSize, list.data(), int64_t(list.size()));
  ParseTableList(list);
  // The count is stored only after a full parse, so a parse that throws leaves the old count and
  // the next call reads the list again.
  FUpdateCount = count;
}

void TKuraDatabaseLockManager::ParseTableList(const std::vector<uint8_t>& list) {
  size_t pos = 0;
  std::string name;
  // Every entry is read to move pos forward, but only entries whose ID is past this session's
  // table count become new managers. Known entries are not compared with their names in the file.
  for (uint32_t id = 1; pos < list.size(); ++id) {
    if (id > TKuraLockLayout::MaxTableID || !TKuraTableLockManager::Read(list, pos, name)) {
      RaiseTableError(KURA_HEADERCORRUPT, LockFilePath());
    }
    if (id > FTableLockManagers.size()) {
      FTableLockManagers.push_back(std::make_unique<TKuraTableLockManager>(*this, id, name));
    }
  }
}

// New entries first, then the list size, then the count: the list never
// shows a count whose names are not yet there.
void TKuraDatabaseLockManager::WriteTableList(size_t firstNew) {
  std::vector<uint8_t> list;
  for (const auto& table : FTableLockManagers) table->Write(list);
  size_t oldBytes = 0;
  // Only bytes from the first new entry onward are written. With old names of 5 and 6 bytes,
  // oldBytes is 13 and the write starts at offset 21.
  for (size_t i = 0; i < firstNew; ++i) oldBytes += 1 + FTableLockManagers[i]->TableName().size();
  FLockFile.WriteAt(int64_t(kHeadSize + oldBytes), list.data() + oldBytes,
                    int64_t(list.size() - oldBytes));
  uint8_t head[kHeadSize];
  const int32_t count = NextUpdateCount(FUpdateCount);
  KuraPutLE(head, 4, 4, list.size() + 4);
  FLockFile.WriteAt(4, head + 4, 4);
  KuraPutLE(head, 0, 4, uint32_t(count));
  FLockFile.WriteAt(0, head, 4);
  FLockFile.Flush();
  // Stored only after every write and the flush have returned, so a throw leaves the old count,
  // and AddTable then sets it to -1.
  FUpdateCount = count;
}

TKuraTableLockManager* TKuraDatabaseLockManager::FindTable(const std::string& tableName) {
  for (const auto& table : FTableLockManagers) {
    // A linear search in ID order; the first name that KuraCompareNames finds equal wins.
    if (KuraCompareNames(table->TableName(), tableName) == 0) return table.get();
  }
  return nullptr;
}

void TKuraDatabaseLockManager::CheckTableLimit() const {
  // With 4095 managers every ID is taken, so the next new name is refused.
  if (FTableLockManagers.size() >= TKuraLockLayout::MaxTableID) {
    RaiseDatabaseError(KURA_DATABASEFULL);
  }
}

TKuraTableLockManager& TKuraDatabaseLockManager::AddTable(const std::string& tableName) {
  // Known names return at once, with no lock or file access, even when read-only.
  if (TKuraTableLockManager* known = FindTable(tableName)) return *known;
  if (!Representable(tableName)) RaiseTableError(KURA_LOCKWRITELOCK, tableName);
  const auto append = [&] {
    CheckTableLimit();
    const uint32_t id = uint32_t(FTableLockManagers.size() + 1);
    FTableLockManagers.push_back(std::make_unique<TKuraTableLockManager>(*this, id, tableName));
    return FTableLockManagers.back().get();
  };
  if (FReadOnly) return *append();  // known to this session only
  WriteLockFile();
  TKuraTableLockManager* table = nullptr;
  bool appended = false;
  try {
    // The list is read again under the write lock because another process may have added names
    // since; the name may already be there under its own ID.
    ReadTableList();
    table = FindTable(tableName);
    if (table == nullptr) {
      // Size before the append, which is the index of the new entry in FTableLockManagers.
      const size_t firstNew = FTableLockManagers.size();
      table = append();
      appended = true;
      WriteTableList(firstNew);
    }
  } catch (...) {
    // The list write may have stopped half-way: forget the name and read
    // the whole list again next time, whatever the count says.
    if (appended) {
      FTableLockManagers.pop_back();
      FUpdateCount = -1;
    }
    WriteUnlockFile();
    throw;
  }
  WriteUnlockFile();
  return *table;
}

// ---- Lock-file and database locks ---------------------------------------

void TKuraDatabaseLockManager::ReadLockFile() {
  // A random read slot in the lock-file range; the waiter returns 0 when the timeout passed.
  FLockSlot =
      FWaiter.LockSlot(FLockFile, TKuraLockLayout::FileRangeStart(), FSettings.ReadLockTimeoutMs);
  if (FLockSlot == 0) RaiseDatabaseError(KURA_LOCKREADLOCK);
}

void TKuraDatabaseLockManager::ReadUnlockFile() {
  // Slot s sits at byte FileRangeStart() + s - 1, so slot 1 is the first byte of the range.
  // FLockSlot is cleared before the unlock so that ReleaseAll does not try a failed unlock again.
  const uint64_t byte = TKuraLockLayout::FileRangeStart() + FLockSlot - 1;
  FLockSlot = 0;
  if (!FLockFile.LockRegion(false, 1, byte)) RaiseDatabaseError(KURA_LOCKREADUNLOCK);
}

void TKuraDatabaseLockManager::WriteLockFile() {
  // The write lock covers all 65535 bytes of the range, every read slot included. It waits until
  // no reader holds a slot, and it keeps new readers out.
  if (!FWaiter.LockRange(FLockFile, TKuraLockLayout::FileRangeStart(),
                         TKuraLockLayout::FileLockRange, FSettings.WriteLockTimeoutMs)) {
    RaiseDatabaseError(KURA_LOCKWRITELOCK);
  }
  FFileWriteLocked = true;
}

void TKuraDatabaseLockManager::WriteUnlockFile() {
  // Cleared before the unlock so that ReleaseAll does not try a failed unlock again.
  FFileWriteLocked = false;
  if (!FLockFile.LockRegion(false, TKuraLockLayout::FileLockRange,
                            TKuraLockLayout::FileRangeStart())) {
    RaiseDatabaseError(KURA_LOCKWRITEUNLOCK);
  }
}

void TKuraDatabaseLockManager::TransLockDatabase() {
  // Repeated calls are no-ops. In read-only mode only the flag is set, so the paired unlock
  // touches nothing either.
  if (FTransLocked) return;
  if (!FReadOnly &&
      !FWaiter.LockRange(FLockFile, TKuraLockLayout::DatabaseTransStart(),
                         TKuraLockLayout::TransLockRange, FSettings.TransLockTimeoutMs)) {
    RaiseDatabaseError(KURA_TRANSLOCK);
  }
  FTransLocked = true;
}

void TKuraDatabaseLockManager::TransUnlockDatabase() {
  if (!FTransLocked) return;
  // Cleared before the unlock so that a failure is not retried by ReleaseAll.
  FTransLocked = false;
  if (!FReadOnly && !FLockFile.LockRegion(false, TKuraLockLayout::TransLockRange,
                                          TKuraLockLayout::DatabaseTransStart())) {
    RaiseDatabaseError(KURA_TRANSUNLOCK);
  }
}

void TKuraDatabaseLockManager::TransWriteLockDatabase() {
  if (FTransWriteLocked) return;
  // Waits with the write timeout rather than the transaction timeout, and a failure raises the
  // same code as the transaction lock.
  if (!FReadOnly &&
      !FWaiter.LockRange(FLockFile, TKuraLockLayout::DatabaseTransWriteStart(),
                         TKuraLockLayout::TransWriteLockRange, FSettings.WriteLockTimeoutMs)) {
    RaiseDatabaseError(KURA_TRANSLOCK);
  }
  FTransWriteLocked = true;
}

void TKuraDatabaseLockManager::TransWriteUnlockDatabase() {
  if (!FTransWriteLocked) return;
  FTransWriteLocked = false;
  if (!FReadOnly && !FLockFile.LockRegion(false, TKuraLockLayout::TransWriteLockRange,
                                          TKuraLockLayout::DatabaseTransWriteStart())) {
    RaiseDatabaseError(KURA_TRANSUNLOCK);
  }
}

void TKuraDatabaseLockManager::ReleaseAll() noexcept {
  // Table managers release first, even when read-only or when the file is closed. Then the commit
  // range, transaction range, read slot and write lock are released in that order.
  for (const auto& table : FTableLockManagers) table->ReleaseAll();
  if (FReadOnly || !FLockFile.IsOpen()) return;
  try {
    TransWriteUnlockDatabase();
    TransUnlockDatabase();
    if (FLockSlot != 0) ReadUnlockFile();
    if (FFileWriteLocked) WriteUnlockFile();
  } catch (...) {
    // Whatever stays locked goes with the file handle.
  }
}

}  // namespace kura
