/*
 * Holds files in memory, keyed by full path. Open finds or creates a node and hands out a numbered
 * handle that records the node and its access mode. Reads, writes and range locks go through the
 * handle, while rename, remove, attributes and listing work on paths. Byte-range locks are stored
 * per node with their owning handle, and Close drops that handle's locks. One mutex serialises
 * every file operation. Sync does no work beyond checking the handle.
 */
#include "engine/os/TKuraMemoryOS.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

namespace kura {

namespace {

constexpr uint64_t kMaxOffset = 0x7FFFFFFFFFFFFFFFULL;
constexpr int64_t kMaxSize = int64_t{1} << 40;  // refuse absurd sizes like a disk would

// Example: "data/t.dat" gives "data"; a path with no '/' gives "".
std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Repeated trailing slashes are removed, but a lone "/" is kept.
std::string StripSlash(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

TKuraMemoryOS::THandle* TKuraMemoryOS::FindHandle(TKuraOSHandle handle) {
  auto it = FHandles.find(handle);
  return it == FHandles.end() ? nullptr : &it->second;
}

int TKuraMemoryOS::Open(const std::string& path, const TKuraOpenFlags& flags,
                        TKuraOSHandle& handle) {
  std::lock_guard<std::mutex> guard(FSection);
  handle = KuraInvalidOSHandle;
  auto it = FFiles.find(path);
  if (it == FFiles.end()) {
    if (!flags.Create) return ENOENT;
    // A missing file is created before the access checks. A node that fails them stays in the
    // table with no handle open.
    it = FFiles.emplace(path, std::make_shared<TNode>()).first;
  }
  TNode& node = *it->second;
  // The checks run in order: read-only, then exclusive conflict, and only after both pass is
  // truncation done. A refused open therefore leaves the data untouched.
  if (flags.Write && node.ReadOnly) return EACCES;
  if (node.ExclusiveOpen || (flags.Exclusive && node.OpenCount > 0)) return EACCES;
  if (flags.Truncate) node.Data.clear();
  ++node.OpenCount;
  node.ExclusiveOpen = flags.Exclusive;
  // Handle numbers come from a counter that only increases.
  handle = FNextHandle++;
  FHandles[handle] = THandle{it->second, flags.Write, flags.Exclusive};
  return 0;
}

int TKuraMemoryOS::Close(TKuraOSHandle handle) {
  std::lock_guard<std::mutex> guard(FSection);
  THandle* h = FindHandle(handle);
  if (h == nullptr) return EBADF;
  TNode& node = *h->Node;
  --node.OpenCount;
  if (h->Exclusive) node.ExclusiveOpen = false;
  // Closing drops every range lock the handle held, as closing a descriptor does.
  std::erase_if(node.Locks, [handle](const TLock& l) { return l.Owner == handle; });
  FHandles.erase(handle);
  return 0;
}

// One target of a scatter read: the same bounds, the same lock.
int TKuraMemoryOS::ReadAt(TKuraOSHandle handle, void* buffer, size_t count, int64_t offset,
                          size_t& done) {
  // A single read is a scatter read with one target, so both share the same bounds and the same
  // lock.
  const TKuraIOTarget target{buffer, count};
  return ReadScatterAt(handle, &target, 1, offset, done);
}

int TKuraMemoryOS::ReadScatterAt(TKuraOSHandle handle, const TKuraIOTarget* targets, size_t count,
                                 int64_t offset, size_t& done) {
  std::lock_guard<std::mutex> guard(FSection);
  done = 0;
  THandle* h = FindHandle(handle);
  if (h == nullptr) return EBADF;
  if (offset < 0) return EINVAL;
  const auto& data = h->Node->Data;
  for (size_t i = 0; i < count; ++i) {
    // Targets fill consecutive bytes from offset onward. Example: with 10 bytes of data, offset 6
    // and two 3-byte targets, the first gets 3 bytes, the second gets 1, and done is 4.
    const auto at = static_cast<uint64_t>(offset) + done;
    if (at >= data.size()) break;
    const size_t piece = std::min(targets[i].Size, data.size() - static_cast<size_t>(at));
    if (piece > 0) std::memcpy(targets[i].Data, data.data() + at, piece);
    done += piece;
    // A short piece means end of file, so later targets stay unfilled. Reading past the end still
    // returns 0, with done short.
    if (piece < targets[i].Size) break;
  }
  return 0;
}

int TKuraMemoryOS::WriteAt(TKuraOSHandle handle, const void* buffer, size_t count, int64_t offset,
                           size_t& done) {
  std::lock_guard<std::mutex> guard(FSection);
  done = 0;
  THandle* h = FindHandle(handle);
  if (h == nullptr || !h->Write) return EBADF;
  // Offset and count are bounded by kMaxSize before they are added, so the sum cannot overflow. A
  // write past the end grows the file and zero-fills the gap.
  if (offset < 0 || offset > kMaxSize || count > static_cast<size_t>(kMaxSize - offset)) {
    return EFBIG;
  }
  auto& data = h->Node->Data;
  if (data.size() < offset + count) data.resize(offset + count);
  if (count > 0) std::memcpy(data.data() + offset, buffer, count);
  done = count;
  return 0;
}

int TKuraMemoryOS::GetSize(TKuraOSHandle handle, int64_t& size) {
  std::lock_guard<std::mutex> guard(FSection);
  THandle* h = FindHandle(handle);
  if (h == nullptr) return EBADF;
  size = static_cast<int64_t>(h->Node->Data.size());
  return 0;
}

int TKuraMemoryOS::Truncate(TKuraOSHandle handle, int64_t size) {
  std::lock_guard<std::mutex> guard(FSection);
  THandle* h = FindHandle(handle);
  if (h == nullptr || !h->Write) return EBADF;
  // Truncate both shrinks and zero-extends the file.
  if (size < 0 || size > kMaxSize) return EINVAL;
  h->Node->Data.resize(static_cast<size_t>(size));
  return 0;
}

int TKuraMemoryOS::Sync(TKuraOSHandle handle) {
  std::lock_guard<std::mutex> guard(FSection);
  return FindHandle(handle) == nullptr ? EBADF : 0;
}

int TKuraMemoryOS::LockRange(TKuraOSHandle handle, uint64_t offset, uint64_t length) {
  std::lock_guard<std::mutex> guard(FSection);
  THandle* h = FindHandle(handle);
  if (h == nullptr) return EBADF;
  // The second test is written so that offset + length - 1 cannot overflow. Example: offset 10 and
  // length 5 lock bytes 10..14.
  if (length == 0 || offset > kMaxOffset || length - 1 > kMaxOffset - offset) return EINVAL;
  uint64_t last = offset + length - 1;
  for (const TLock& l : h->Node->Locks) {
    // Only other handles conflict; the same handle may stack overlapping locks.
    if (l.Owner != handle && l.First <= last && offset <= l.Last) return EAGAIN;
  }
  h->Node->Locks.push_back({handle, offset, last});
  return 0;
}

// Removes [offset, offset + length) from the handle's locks, splitting
// entries that stick out on either side (as POSIX unlocking does).
int TKuraMemoryOS::UnlockRange(TKuraOSHandle handle, uint64_t offset, uint64_t length) {
  std::lock_guard<std::mutex> guard(FSection);
  THandle* h = FindHandle(handle);
  if (h == nullptr) return EBADF;
  if (length == 0 || offset > kMaxOffset || length - 1 > kMaxOffset - offset) return EINVAL;
  uint64_t last = offset + length - 1;
  std::vector<TLock> kept;
  for (const TLock& l : h->Node->Locks) {
    // Example: a lock on 0..99 with an unlock of offset 40 and length 20 (40..59) keeps 0..39 and
    // 60..99.
    if (l.Owner != handle || l.Last < offset || l.First > last) {
      kept.push_back(l);
      continue;
    }
    if (l.First < offset) kept.push_back({handle, l.First, offset - 1});
    if (l.Last > last) kept.push_back({handle, last + 1, l.Last});
  }
  h->Node->Locks = std::move(kept);
  return 0;
}

int TKuraMemoryOS::Rename(const std::string& from, const std::string& to) {
  std::lock_guard<std::mutex> guard(FSection);
  auto it = FFiles.find(from);
  if (it == FFiles.end()) return ENOENT;
  std::shared_ptr<TNode> node = it->second;
  FFiles.erase(it);
  // An existing file at `to` is replaced. Handles open on the moved node keep working.
  FFiles[to] = std::move(node);
  return 0;
}

int TKuraMemoryOS::Remove(const std::string& path) {
  std::lock_guard<std::mutex> guard(FSection);
  // Remove erases only the path entry; handles already open keep the node they were given at Open.
  return FFiles.erase(path) == 1 ? 0 : ENOENT;
}

int TKuraMemoryOS::GetAttributes(const std::string& path, TKuraFileAttributes& attributes) {
  std::lock_guard<std::mutex> guard(FSection);
  attributes = {};
  auto it = FFiles.find(path);
  // A missing path is not an error: it returns 0 with Exists false.
  if (it == FFiles.end()) return 0;
  attributes.Exists = true;
  attributes.ReadOnly = it->second->ReadOnly;
  attributes.Size = static_cast<int64_t>(it->second->Data.size());
  return 0;
}

int TKuraMemoryOS::SetReadOnly(const std::string& path, bool readOnly) {
  std::lock_guard<std::mutex> guard(FSection);
  auto it = FFiles.find(path);
  if (it == FFiles.end()) return ENOENT;
  it->second->ReadOnly = readOnly;
  return 0;
}

int TKuraMemoryOS::ListFolder(const std::string& folder, const std::string& mask,
                              std::vector<std::string>& names) {
  std::lock_guard<std::mutex> guard(FSection);
  names.clear();
  std::string wanted = StripSlash(folder);
  for (const auto& [path, node] : FFiles) {
    // Only direct children match. Example: folder "data/" matches "data/t.dat" but not
    // "data/sub/t.dat".
    if (FolderOf(path) != wanted) continue;
    std::string name = path.substr(path.rfind('/') + 1);
    if (KuraMatchWildcard(name, mask)) names.push_back(name);
  }
  return 0;
}

std::vector<unsigned char> TKuraMemoryOS::Contents(const std::string& path) {
  std::lock_guard<std::mutex> guard(FSection);
  auto it = FFiles.find(path);
  // Returns a copy. A missing file gives the same empty result as an empty file.
  return it == FFiles.end() ? std::vector<unsigned char>{} : it->second->Data;
}

uint64_t TKuraMemoryOS::TickCount() {
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  // Milliseconds of the steady clock, which never goes backwards.
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void TKuraMemoryOS::Sleep(uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

uint64_t TKuraMemoryOS::ThreadID() {
  return static_cast<uint64_t>(std::hash<std::thread::id>{}(std::this_thread::get_id()));
}

}  // namespace kura
