/*
 * Implements a file object with no storage of its own. Each Open or CreateNew appends a handle
 * entry that keeps its own position. Read, Write and Seek look that entry up and move its position
 * around the virtual ReadAt and WriteAt. Lock and Unlock keep the in-process range list ordered by
 * first byte, calling the virtual LockOS and UnlockOS. Handle, position and size work runs under
 * the recursive FFileSection, so Seek can call GetFileSize and Write can call SetSize while
 * already holding it. The lock list has its own plain FLockSection.
 */
#include "engine/file/TKuraFile.h"

#include <algorithm>
#include <cerrno>
#include <limits>

#include "engine/error/TKuraErrorState.h"

namespace kura {

namespace {

// Reserved up front so the first 64 opens push_back without reallocating FHandlesList; the vector
// still grows beyond that.
constexpr size_t kHandleListCapacity = 64;

// Records the errno value through KuraErrors() and returns the engine code it yields, negated, so
// every failure here is below zero while handles and counts are not.
int32_t Failed(int osError) {
  return -static_cast<int32_t>(KuraErrors().OSError(osError));
}

}  // namespace

TKuraFile::TKuraFile(std::string fileName) : FFileName(std::move(fileName)) {
  FHandlesList.reserve(kHandleListCapacity);
}

TKuraFile::~TKuraFile() = default;

int64_t TKuraFile::GetFileSize() {
  // Locked even for this single read because SetSize changes FFileSize under the same section; the
  // recursive mutex lets Seek call this while already holding it.
  std::lock_guard<std::recursive_mutex> guard(FFileSection);
  return FFileSize;
}

int32_t TKuraFile::CreateNew() {
  std::lock_guard<std::recursive_mutex> guard(FFileSection);
  // The size is zeroed before the handle is taken, so if NewHandle refuses, the file is still left
  // empty.
  FFileSize = 0;
  return NewHandle();
}

int32_t TKuraFile::Open() {
  std::lock_guard<std::recursive_mutex> guard(FFileSection);
  return NewHandle();
}

int32_t TKuraFile::NewHandle() {
  // Refuses with EMFILE when the 16-bit use count is full or the handle numbers are used up;
  // numbers are never reused, so reaching INT32_MAX blocks further opens even after every handle
  // was closed.
  if (FUseCount == std::numeric_limits<uint16_t>::max() ||
      FLastHandle == std::numeric_limits<int32_t>::max()) {
    return Failed(EMFILE);
  }
  // Handle numbers start at 1 and rise by one per open; each new opener starts at position 0.
  FHandlesList.push_back({++FLastHandle, 0});
  ++FUseCount;
  return FLastHandle;
}

TKuraFile::THandleEntry* TKuraFile::FindHandle(int32_t fileHandle) {
  auto it = std::find_if(FHandlesList.begin(), FHandlesList.end(),
                         [fileHandle](const THandleEntry& e) { return e.Handle == fileHandle; });
  return it == FHandlesList.end() ? nullptr : &*it;
}

int32_t TKuraFile::Close(int32_t fileHandle) {
  std::lock_guard<std::recursive_mutex> guard(FFileSection);
  THandleEntry* entry = FindHandle(fileHandle);
  if (entry == nullptr) return Failed(EBADF);
  // Turns the entry pointer into an index by subtracting data(); erasing shifts later entries, so
  // THandleEntry pointers must not be kept across this.
  FHandlesList.erase(FHandlesList.begin() + (entry - FHandlesList.data()));
  --FUseCount;
  return 0;
}

// Takes no lock of its own, unlike Close, and drops the use count to zero without any per-handle
// Close.
void TKuraFile::RemoveAllHandles() {
  FHandlesList.clear();
  FUseCount = 0;
}

int32_t TKuraFile::Rename(const std::string& newName) {
  std::lock_guard<std::recursive_mutex> guard(FFileSection);
  FFileName = newName;
  return 0;
}

int32_t TKuraFile::Delete() {
  return 0;
}

int64_t TKuraFile::Read(int32_t fileHandle, void* buffer, int64_t numBytes) {
  std::lock_guard<std::recursive_mutex> guard(FFileSection);
  THandleEntry* entry = FindHandle(fileHandle);
  if (entry == nullptr) return Failed(EBADF);
  // The position advances only by bytes actually transferred; a negative result leaves it where it
  // was.
  int64_t done = ReadAt(entry->Position, buffer, numBytes);
  if (done > 0) entry->Position += done;
  return done;
}

int64_t TKuraFile::Write(int32_t fileHandle, const void* buffer, int64_t numBytes) {
  std::lock_guard<std::recursive_mutex> guard(FFileSection);
  THandleEntry* entry = FindHandle(fileHandle);
  if (entry == nullptr) return Failed(EBADF);
  // A zero-length write truncates or extends the logical size to the handle's position, leaves the
  // position alone and returns SetSize's 0 or code, not a byte count.
  if (numBytes == 0) return SetSize(entry->Position);
  int64_t done = WriteAt(entry->Position, buffer, numBytes);
  if (done > 0) entry->Position += done;
  return done;
}

int32_t TKuraFile::Flush(int32_t fileHandle) {
  std::lock_guard<std::recursive_mutex> guard(FFileSection);
  return FindHandle(fileHandle) == nullptr ? Failed(EBADF) : 0;
}

int64_t TKuraFile::Seek(int32_t fileHandle, int64_t position, int from) {
  std::lock_guard<std::recursive_mutex> guard(FFileSection);
  THandleEntry* entry = FindHandle(fileHandle);
  if (entry == nullptr) return Failed(EBADF);
  int64_t base = 0;
  if (from == 1) base = entry->Position;
  if (from == 2) base = GetFileSize();
  // An unknown origin gives EINVAL; a negative base can only be an error code from GetFileSize and
  // is passed through.
  if (from < 0 || from > 2 || base < 0) return base < 0 ? base : Failed(EINVAL);
  // Keeps base + position within 0..INT64_MAX without overflow: with size 100 and from 2, position
  // -100 lands on 0, -101 is refused, and anything above INT64_MAX-100 is refused rather than
  // wrapping.
  if (position < -base || position > std::numeric_limits<int64_t>::max() - base) {
    return Failed(EINVAL);
  }
  entry->Position = base + position;
  return entry->Position;
}

int64_t TKuraFile::ReadAt(int64_t, void*, int64_t) {
  // No stored bytes, so every read is at end of file and returns 0.
  return 0;
}

int64_t TKuraFile::WriteAt(int64_t, const void*, int64_t) {
  // No storage to write into, so every write fails with EBADF.
  return Failed(EBADF);
}

int64_t TKuraFile::ReadScatterAt(int64_t position, const TKuraIOTarget* targets, size_t count) {
  std::lock_guard<std::recursive_mutex> guard(FFileSection);
  int64_t done = 0;
  // Targets are filled from consecutive positions; a short read means end of file and returns the
  // total so far, while an error from any target discards the earlier count.
  for (size_t i = 0; i < count; ++i) {
    auto size = static_cast<int64_t>(targets[i].Size);
    int64_t got = ReadAt(position + done, targets[i].Data, size);
    if (got < 0) return got;
    done += got;
    if (got != size) break;
  }
  return done;
}

int64_t TKuraFile::WriteGatherAt(int64_t position, const TKuraIOSlice* slices, size_t count) {
  std::lock_guard<std::recursive_mutex> guard(FFileSection);
  int64_t done = 0;
  // Same shape as ReadScatterAt: stops after a short write, and a negative result replaces the
  // running total.
  for (size_t i = 0; i < count; ++i) {
    auto size = static_cast<int64_t>(slices[i].Size);
    int64_t written = WriteAt(position + done, slices[i].Data, size);
    if (written < 0) return written;
    done += written;
    if (written != size) break;
  }
  return done;
}

int32_t TKuraFile::SetSize(int64_t size) {
  std::lock_guard<std::recursive_mutex> guard(FFileSection);
  // Only the logical size changes here; nothing is cut or allocated.
  if (size < 0) return Failed(EINVAL);
  FFileSize = size;
  return 0;
}

bool TKuraFile::LockOS(uint64_t, uint64_t) {
  return true;
}

void TKuraFile::UnlockOS(uint64_t, uint64_t) {}

int32_t TKuraFile::Lock(uint64_t offset, uint64_t lockLength) {
  std::lock_guard<std::mutex> guard(FLockSection);
  // A zero length, or a range whose last byte would pass 2^64-1, is refused with 0 rather than a
  // code; offset 10, length 5 covers bytes 10..14.
  if (lockLength == 0 || lockLength - 1 > std::numeric_limits<uint64_t>::max() - offset) return 0;
  TLockEntry entry{offset, offset + lockLength - 1, lockLength};
  auto next = FLocksList.lower_bound(offset);
  // List ranges never overlap, so only the neighbours need checking: the one before must end
  // before the new first byte, the one at or after must start past the new last byte.
  if (next != FLocksList.begin() && std::prev(next)->second.LastByte >= entry.FirstByte) return 0;
  if (next != FLocksList.end() && next->second.FirstByte <= entry.LastByte) return 0;
  // The OS lock is taken only after the in-process check passes, and the entry is added only when
  // it succeeds, so list and OS stay in step.
  if (!LockOS(offset, lockLength)) return 0;
  FLocksList.emplace_hint(next, offset, entry);
  return 1;
}

int32_t TKuraFile::Unlock(uint64_t offset, uint64_t) {
  std::lock_guard<std::mutex> guard(FLockSection);
  // Matches on first byte alone; UnlockOS gets the stored range, not the length argument.
  auto it = FLocksList.find(offset);
  if (it == FLocksList.end()) return 0;
  UnlockOS(it->second.FirstByte, it->second.Length);
  FLocksList.erase(it);
  return 1;
}

// A transaction's record locks are mostly back to back (appended slots),
// so tens of thousands of them go in a handful of calls.
size_t TKuraFile::UnlockSpan(uint64_t firstByte, uint64_t lastByte) {
  std::lock_guard<std::mutex> guard(FLockSection);
  size_t released = 0;
  // A lock starting before firstByte is left alone even if it ends inside the span.
  auto it = FLocksList.lower_bound(firstByte);
  // Since locks do not overlap and are ordered, the first one ending past lastByte means every
  // later one does too.
  while (it != FLocksList.end() && it->second.LastByte <= lastByte) {
    const uint64_t runFirst = it->second.FirstByte;
    uint64_t runLast = it->second.LastByte;
    auto end = std::next(it);
    ++released;
    // Extends the run while the next lock starts on the byte after the run's end: locks 0..9,
    // 10..19 and 25..29 give UnlockOS(0, 20) and UnlockOS(25, 5).
    while (end != FLocksList.end() && end->second.FirstByte == runLast + 1 &&
           end->second.LastByte <= lastByte) {
      runLast = end->second.LastByte;
      ++end;
      ++released;
    }
    UnlockOS(runFirst, runLast - runFirst + 1);
    it = FLocksList.erase(it, end);
  }
  return released;
}

}  // namespace kura
