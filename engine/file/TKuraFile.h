// TKuraFile: the one file object per path per process. Every session and
// cursor of the process that opens the path shares it (and, for physical
// files, its one operating-system handle); each opener gets a small handle
// number with its own file position.
//
// Return convention (everything below TKuraEngineFile): counts, handles and
// positions are >= 0; failures are the engine code negated (-11010), with
// the operating-system number left pending in KuraErrors() for the error
// the caller raises. Nothing here throws.
//
// The base class is a complete file without storage: handles, positions,
// the logical size FFileSize and the in-process byte-range lock list. It is
// what memory files use for everything but storage; physical files replace
// the storage and add operating-system locks behind the lock list.
//
// Byte-range locks never wait. The lock list holds the ranges locked
// through this object, sorted by first byte; a request overlapping any of
// them fails, also from the same opener (a lock is never re-entrant), and
// Unlock takes the entry whose first byte equals the offset, whatever its
// length. Physical files then also lock the range in the operating system
// (TKuraOS: per handle, never waiting), so other processes are excluded.
//
// Lock rules: FFileSection (recursive) guards positions, size, handles and
// every transfer; FLockSection guards the lock list. A caller that needs a
// seek and a transfer as one step holds LockFileSection() around both.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/os/TKuraOS.h"

namespace kura {

class TKuraFile {
 public:
  explicit TKuraFile(std::string fileName);
  virtual ~TKuraFile();
  TKuraFile(const TKuraFile&) = delete;
  TKuraFile& operator=(const TKuraFile&) = delete;

  virtual int64_t GetFileSize();
  // Makes the file empty and returns a new handle.
  virtual int32_t CreateNew();
  // Returns a new handle.
  virtual int32_t Open();
  virtual int32_t Close(int32_t fileHandle);
  virtual int32_t Rename(const std::string& newName);
  virtual int32_t Delete();
  // Transfer at the handle's position and advance it; the byte count, fewer
  // at end of file. Write with numBytes 0 truncates at the position.
  int64_t Read(int32_t fileHandle, void* buffer, int64_t numBytes);
  int64_t Write(int32_t fileHandle, const void* buffer, int64_t numBytes);
  virtual int32_t Flush(int32_t fileHandle);
  // from: 0 start, 1 current, 2 end. Returns the new position.
  int64_t Seek(int32_t fileHandle, int64_t position, int from);
  // 1 when locked/unlocked, 0 when refused. Never waits.
  int32_t Lock(uint64_t offset, uint64_t lockLength);
  int32_t Unlock(uint64_t offset, uint64_t lockLength);
  // Releases every lock lying wholly inside [firstByte, lastByte], one OS
  // call per run of back-to-back locks; returns how many locks went.
  size_t UnlockSpan(uint64_t firstByte, uint64_t lastByte);

  // Transfers at an absolute position without moving any handle.
  virtual int64_t ReadAt(int64_t position, void* buffer, int64_t numBytes);
  virtual int64_t WriteAt(int64_t position, const void* buffer, int64_t numBytes);
  // The slices back to back from `position`; the default writes them one
  // by one. Returns the byte count or a negated code.
  virtual int64_t WriteGatherAt(int64_t position, const TKuraIOSlice* slices, size_t count);
  // Reads back to back from `position` into the targets; the default reads
  // them one by one. Returns the byte count (less only at the end of the
  // file) or a negated code.
  virtual int64_t ReadScatterAt(int64_t position, const TKuraIOTarget* targets, size_t count);
  virtual int32_t SetSize(int64_t size);

  void LockFileSection() { FFileSection.lock(); }
  void UnlockFileSection() { FFileSection.unlock(); }

  const std::string& FileName() const { return FFileName; }
  bool Exclusive() const { return FExclusive; }
  bool ReadOnly() const { return FReadOnly; }
  bool MarkedReadOnly() const { return FMarkedReadOnly; }
  bool Temporary() const { return FTemporary; }
  bool Hidden() const { return FHidden; }
  uint16_t UseCount() const { return FUseCount; }
  void SetExclusive(bool value) { FExclusive = value; }
  void SetReadOnly(bool value) { FReadOnly = value; }
  void SetTemporary(bool value) { FTemporary = value; }
  void SetHidden(bool value) { FHidden = value; }
  void SetFileName(std::string value) { FFileName = std::move(value); }

 protected:
  struct THandleEntry {
    int32_t Handle;
    int64_t Position;
  };
  struct TLockEntry {
    uint64_t FirstByte;
    uint64_t LastByte;
    uint64_t Length;
  };

  // Operating-system side of Lock/Unlock (physical files): true on success.
  virtual bool LockOS(uint64_t offset, uint64_t lockLength);
  virtual void UnlockOS(uint64_t offset, uint64_t lockLength);
  int32_t NewHandle();
  THandleEntry* FindHandle(int32_t fileHandle);
  void RemoveAllHandles();

  std::recursive_mutex FFileSection;
  std::mutex FLockSection;
  bool FExclusive = false;
  bool FReadOnly = false;
  bool FMarkedReadOnly = false;
  bool FTemporary = false;
  bool FHidden = false;
  std::string FFileName;
  int64_t FFileSize = 0;
  std::map<uint64_t, TLockEntry> FLocksList;  // by first byte; a transaction may hold 100,000s
  uint16_t FUseCount = 0;
  std::vector<THandleEntry> FHandlesList;
  int32_t FLastHandle = 0;
};

}  // namespace kura
