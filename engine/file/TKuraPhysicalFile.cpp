/*
 * Wraps one operating-system handle per object behind the engine's file interface: Open and
 * CreateNew make it for the first opener, later openers share it through NewHandle, and Close or
 * Delete release it when no handle remains, dropping the operating system's byte-range locks with
 * it. Every public method runs under FFileSection. Reads and writes pass straight to the TKuraOS
 * calls and turn any errno into a negated engine code, while FUnsynced records whether Flush still
 * needs a sync call.
 */
#include "engine/file/TKuraPhysicalFile.h"

#include <cerrno>

#include "engine/error/TKuraErrorState.h"

namespace kura {

namespace {

int32_t Failed(int osError) {
  return -static_cast<int32_t>(KuraErrors().OSError(osError));
}

}  // namespace

TKuraPhysicalFile::~TKuraPhysicalFile() {
  ClosePhysical();
}

void TKuraPhysicalFile::ClosePhysical() {
  // A second call, such as the destructor after the last Close or a Delete, finds no handle and
  // does nothing.
  if (FPhysicalHandle == KuraInvalidOSHandle) return;
  FOS.Close(FPhysicalHandle);
  FPhysicalHandle = KuraInvalidOSHandle;
  std::lock_guard<std::mutex> guard(FLockSection);
  FLocksList.clear();  // the operating system dropped them with the handle
}

int64_t TKuraPhysicalFile::GetFileSize() {
  std::lock_guard<std::recursive_mutex> guard(FFileSection);
  // With no handle open this is EBADF rather than a size.
  if (FPhysicalHandle == KuraInvalidOSHandle) return Failed(EBADF);
  int64_t size = 0;
  if (int rc = FOS.GetSize(FPhysicalHandle, size)) return Failed(rc);
  return size;
}

int32_t TKuraPhysicalFile::CreateNew() {
  std::lock_guard<std::recursive_mutex> guard(FFileSection);
  // Refused with EACCES while any handle is open; an operating-system handle left without openers
  // is closed first.
  if (FUseCount > 0) return Failed(EACCES);
  ClosePhysical();
  // Creation counts as a write, so the next Flush syncs it.
  FUnsynced = true;
  TKuraOpenFlags flags{.Write = true, .Create = true, .Truncate = true, .Exclusive = true};
  if (int rc = FOS.Open(FFileName, flags, FPhysicalHandle)) return Failed(rc);
  // The new file is held exclusively, writable and unmarked, whatever an earlier open had set.
  FExclusive = true;
  FReadOnly = false;
  FMarkedReadOnly = false;
  return NewHandle();
}

// A file whose permissions forbid writing is marked read-only and opened
// for reading only. Its attributes come from the opened descriptor, so the
// path is looked up once; the rare marked file opened for writing (allowed
// to a privileged user) is opened again for reading.
int32_t TKuraPhysicalFile::OpenPhysical() {
  FUnsynced = true;
  TKuraFileAttributes attributes;
  // The write and exclusive choices come from FReadOnly and FExclusive as they stand when the
  // first opener arrives.
  TKuraOpenFlags flags{.Write = !FReadOnly, .Exclusive = FExclusive};
  int rc = FOS.OpenDescribed(FFileName, flags, FPhysicalHandle, attributes);
  if (flags.Write && (rc == EACCES || rc == EROFS || rc == EPERM)) {
    // Either we may not write, or another process holds the file: a
    // read-only open tells them apart (it fails again in the second case).
    flags.Write = false;
    // When the read-only attempt fails too, the error of the first attempt is the one reported.
    if (FOS.OpenDescribed(FFileName, flags, FPhysicalHandle, attributes) != 0) return Failed(rc);
    FReadOnly = true;
    rc = 0;
  }
  if (rc != 0) return Failed(rc);
  // The attributes were filled in by whichever open succeeded.
  if (!attributes.ReadOnly) return 0;
  FReadOnly = FMarkedReadOnly = true;
  if (!flags.Write) return 0;
  // Reopened read-only so the handle matches FReadOnly; if that open fails, the handle stays
  // invalid.
  FOS.Close(FPhysicalHandle);
  FPhysicalHandle = KuraInvalidOSHandle;
  flags.Write = false;
  if (int again = FOS.Open(FFileName, flags, FPhysicalHandle)) return Failed(again);
  return 0;
}

int32_t TKuraPhysicalFile::Open() {
  std::lock_guard<std::recursive_mutex> guard(FFileSection);
  // Only the first opener touches the operating system; later openers share its handle and its
  // read-only and exclusive mode.
  if (FUseCount == 0 && FPhysicalHandle == KuraInvalidOSHandle) {
    if (int32_t rc = OpenPhysical(); rc < 0) return rc;
  }
  return NewHandle();
}

int32_t TKuraPhysicalFile::Close(int32_t fileHandle) {
  std::lock_guard<std::recursive_mutex> guard(FFileSection);
  if (int32_t rc = TKuraFile::Close(fileHandle); rc < 0) return rc;
  // The base Close removes the handle; the operating-system handle closes only once none remains.
  if (FUseCount == 0) ClosePhysical();
  return 0;
}

int32_t TKuraPhysicalFile::Rename(const std::string& newName) {
  std::lock_guard<std::recursive_mutex> guard(FFileSection);
  // FFileName changes only after the rename on disk succeeded.
  if (int rc = FOS.Rename(FFileName, newName)) return Failed(rc);
  FFileName = newName;
  return 0;
}

int32_t TKuraPhysicalFile::Delete() {
  std::lock_guard<std::recursive_mutex> guard(FFileSection);
  ClosePhysical();
  // Handles are dropped before the removal, so they are gone even when Remove fails.
  RemoveAllHandles();
  if (int rc = FOS.Remove(FFileName)) return Failed(rc);
  return 0;
}

int32_t TKuraPhysicalFile::Flush(int32_t fileHandle) {
  std::lock_guard<std::recursive_mutex> guard(FFileSection);
  if (FindHandle(fileHandle) == nullptr) return Failed(EBADF);
  // A read-only object, or one with nothing written since the last successful sync, returns
  // without a system call.
  if (FReadOnly || !FUnsynced) return 0;
  // Cleared before the sync and set again on failure, so a retry syncs once more.
  FUnsynced = false;
  if (int rc = FOS.Sync(FPhysicalHandle)) {
    FUnsynced = true;
    return Failed(rc);
  }
  return 0;
}

int64_t TKuraPhysicalFile::ReadAt(int64_t position, void* buffer, int64_t numBytes) {
  std::lock_guard<std::recursive_mutex> guard(FFileSection);
  if (position < 0 || numBytes < 0) return Failed(EINVAL);
  size_t done = 0;
  if (int rc = FOS.ReadAt(FPhysicalHandle, buffer, static_cast<size_t>(numBytes), position, done)) {
    return Failed(rc);
  }
  return static_cast<int64_t>(done);
}

// A failure after some bytes reached the file still reports the failure:
// the caller must not take a partly written block for a written one.
int64_t TKuraPhysicalFile::WriteAt(int64_t position, const void* buffer, int64_t numBytes) {
  std::lock_guard<std::recursive_mutex> guard(FFileSection);
  if (position < 0 || numBytes < 0) return Failed(EINVAL);
  if (FReadOnly) return Failed(EACCES);
  // Set before the call, so a write that fails after reaching the file is still synced by the next
  // Flush.
  FUnsynced = true;
  size_t done = 0;
  if (int rc =
          FOS.WriteAt(FPhysicalHandle, buffer, static_cast<size_t>(numBytes), position, done)) {
    return Failed(rc);
  }
  return static_cast<int64_t>(done);
}

int64_t TKuraPhysicalFile::ReadScatterAt(int64_t position, const TKuraIOTarget* targets,
                                         size_t count) {
  std::lock_guard<std::recursive_mutex> guard(FFileSection);
  // Only the position is checked; the targets and their count go to the operating system as given.
  if (position < 0) return Failed(EINVAL);
  size_t done = 0;
  if (int rc = FOS.ReadScatterAt(FPhysicalHandle, targets, count, position, done)) {
    return Failed(rc);
  }
  return static_cast<int64_t>(done);
}

int64_t TKuraPhysicalFile::WriteGatherAt(int64_t position, const TKuraIOSlice* slices,
                                         size_t count) {
  std::lock_guard<std::recursive_mutex> guard(FFileSection);
  if (position < 0) return Failed(EINVAL);
  if (FReadOnly) return Failed(EACCES);
  // As in WriteAt, flagged before the call.
  FUnsynced = true;
  size_t done = 0;
  if (int rc = FOS.WriteGatherAt(FPhysicalHandle, slices, count, position, done)) {
    return Failed(rc);
  }
  return static_cast<int64_t>(done);
}

int32_t TKuraPhysicalFile::SetSize(int64_t size) {
  std::lock_guard<std::recursive_mutex> guard(FFileSection);
  if (FReadOnly) return Failed(EACCES);
  FUnsynced = true;
  // The length goes to the operating system unchecked, and its error is returned.
  if (int rc = FOS.Truncate(FPhysicalHandle, size)) return Failed(rc);
  return 0;
}

bool TKuraPhysicalFile::LockOS(uint64_t offset, uint64_t lockLength) {
  if (FPhysicalHandle == KuraInvalidOSHandle) return false;
  // EAGAIN means another process holds the range and is a plain refusal; any other error also goes
  // to KuraErrors().OSError. Both give false.
  int rc = FOS.LockRange(FPhysicalHandle, offset, lockLength);
  if (rc != 0 && rc != EAGAIN) KuraErrors().OSError(rc);
  return rc == 0;
}

void TKuraPhysicalFile::UnlockOS(uint64_t offset, uint64_t lockLength) {
  // Without a handle there is nothing to unlock, because ClosePhysical already dropped the
  // operating system's locks.
  if (FPhysicalHandle != KuraInvalidOSHandle) FOS.UnlockRange(FPhysicalHandle, offset, lockLength);
}

}  // namespace kura
