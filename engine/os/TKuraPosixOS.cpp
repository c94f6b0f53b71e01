#include "engine/os/TKuraPosixOS.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <memory>

namespace kura {

namespace {

constexpr uint64_t kMaxLockEnd = static_cast<uint64_t>(std::numeric_limits<off_t>::max());

// Fills an flock for [offset, offset + length); false when the range is
// empty or does not fit into off_t.
bool MakeRange(uint64_t offset, uint64_t length, short type, struct flock& lock) {
  if (length == 0 || offset > kMaxLockEnd || length > kMaxLockEnd - offset + 1) return false;
  lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(offset);
  lock.l_len = static_cast<off_t>(length);
  return true;
}

int SetLock(int fd, uint64_t offset, uint64_t length, short type) {
  struct flock lock;
  if (!MakeRange(offset, length, type, lock)) return EINVAL;
  while (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    if (errno == EINTR) continue;
    return (errno == EACCES || errno == EAGAIN) ? EAGAIN : errno;
  }
  return 0;
}

// 0 when no other open file description holds a lock on any of the
// `length` bytes at `offset`, EACCES when one does (our own locks never
// conflict with the probe).
int TestBytes(int fd, uint64_t offset, uint64_t length) {
  struct flock lock;
  MakeRange(offset, length, F_WRLCK, lock);
  if (fcntl(fd, F_OFD_GETLK, &lock) != 0) return errno;
  return lock.l_type == F_UNLCK ? 0 : EACCES;
}

int Fd(TKuraOSHandle handle) {
  return static_cast<int>(handle);
}

}  // namespace

int TKuraPosixOS::ClaimShareMode(int fd, bool exclusive) {
  if (exclusive) {
    // No other holder of either byte: one probe covers both.
    if (int rc = SetLock(fd, KuraShareByte + 1, 1, F_RDLCK)) return rc == EAGAIN ? EACCES : rc;
    return TestBytes(fd, KuraShareByte, 2);
  }
  if (int rc = SetLock(fd, KuraShareByte, 1, F_RDLCK)) return rc == EAGAIN ? EACCES : rc;
  return TestBytes(fd, KuraShareByte + 1, 1);
}

int TKuraPosixOS::Open(const std::string& path, const TKuraOpenFlags& flags,
                       TKuraOSHandle& handle) {
  TKuraFileAttributes attributes;
  return OpenDescribed(path, flags, handle, attributes);
}

// The descriptor's own fstat (needed anyway to refuse a folder) describes
// the file: no second look-up by path, and no race between the two.
int TKuraPosixOS::OpenDescribed(const std::string& path, const TKuraOpenFlags& flags,
                                TKuraOSHandle& handle, TKuraFileAttributes& attributes) {
  handle = KuraInvalidOSHandle;
  attributes = {};
  int mode = (flags.Write ? O_RDWR : O_RDONLY) | O_CLOEXEC;
  if (flags.Create) mode |= O_CREAT;
  int fd;
  do {
    fd = ::open(path.c_str(), mode, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  struct stat st;
  int rc = fstat(fd, &st) != 0 ? errno : (S_ISDIR(st.st_mode) ? EISDIR : 0);
  if (rc == 0) rc = ClaimShareMode(fd, flags.Exclusive);
  // Truncation only after the share mode is granted, so that a refused
  // opener never destroys another's data.
  if (rc == 0 && flags.Truncate && ftruncate(fd, 0) != 0) rc = errno;
  if (rc != 0) {
    ::close(fd);
    return rc;
  }
  attributes.Exists = true;
  attributes.ReadOnly = (st.st_mode & 0222) == 0;
  attributes.Size = flags.Truncate ? 0 : st.st_size;
  handle = fd;
  return 0;
}

int TKuraPosixOS::Close(TKuraOSHandle handle) {
  // Linux releases the descriptor even when close reports EINTR: no retry.
  return ::close(Fd(handle)) == 0 ? 0 : errno;
}

int TKuraPosixOS::ReadAt(TKuraOSHandle handle, void* buffer, size_t count, int64_t offset,
                         size_t& done) {
  done = 0;
  if (offset < 0) return EINVAL;
  auto* bytes = static_cast<char*>(buffer);
  while (done < count) {
    ssize_t n = ::pread(Fd(handle), bytes + done, count - done, offset + done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return 0;
}

int TKuraPosixOS::WriteAt(TKuraOSHandle handle, const void* buffer, size_t count, int64_t offset,
                          size_t& done) {
  done = 0;
  if (offset < 0) return EINVAL;
  const auto* bytes = static_cast<const char*>(buffer);
  while (done < count) {
    ssize_t n = ::pwrite(Fd(handle), bytes + done, count - done, offset + done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    done += static_cast<size_t>(n);
  }
  return 0;
}

// preadv may stop anywhere (a signal, the end of the file), also inside a
// target: the batch is rebuilt from the first byte not yet read; a read of
// 0 bytes is the end of the file.
int TKuraPosixOS::ReadScatterAt(TKuraOSHandle handle, const TKuraIOTarget* targets, size_t count,
                                int64_t offset, size_t& done) {
  done = 0;
  if (offset < 0) return EINVAL;
  size_t target = 0, skip = 0;  // first target not fully read, bytes of it read
  iovec batch[IOV_MAX];
  while (target < count) {
    int n = 0;
    for (size_t i = target; i < count && n < IOV_MAX; ++i, ++n) {
      size_t from = i == target ? skip : 0;
      batch[n].iov_base = static_cast<char*>(targets[i].Data) + from;
      batch[n].iov_len = targets[i].Size - from;
    }
    ssize_t got = ::preadv(Fd(handle), batch, n, offset + static_cast<int64_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) break;
    done += static_cast<size_t>(got);
    for (auto left = static_cast<size_t>(got); target < count && left > 0;) {
      size_t rest = targets[target].Size - skip;
      if (left < rest) {
        skip += left;
        break;
      }
      left -= rest;
      ++target;
      skip = 0;
    }
    while (target < count && targets[target].Size == 0) ++target;
  }
  return 0;
}

// pwritev may stop anywhere, also inside a slice: the batch is rebuilt from
// the first byte not yet written.
int TKuraPosixOS::WriteGatherAt(TKuraOSHandle handle, const TKuraIOSlice* slices, size_t count,
                                int64_t offset, size_t& done) {
  done = 0;
  if (offset < 0) return EINVAL;
  size_t slice = 0, skip = 0;  // first slice not fully written, bytes of it written
  iovec batch[IOV_MAX];
  while (slice < count) {
    int n = 0;
    for (size_t i = slice; i < count && n < IOV_MAX; ++i, ++n) {
      size_t from = i == slice ? skip : 0;
      batch[n].iov_base = const_cast<char*>(static_cast<const char*>(slices[i].Data) + from);
      batch[n].iov_len = slices[i].Size - from;
    }
    ssize_t written = ::pwritev(Fd(handle), batch, n, offset + static_cast<int64_t>(done));
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    if (written == 0) return ENOSPC;
    done += static_cast<size_t>(written);
    for (auto left = static_cast<size_t>(written); slice < count && left > 0;) {
      size_t rest = slices[slice].Size - skip;
      if (left < rest) {
        skip += left;
        break;
      }
      left -= rest;
      ++slice;
      skip = 0;
    }
    while (slice < count && slices[slice].Size == 0) ++slice;
  }
  return 0;
}

int TKuraPosixOS::GetSize(TKuraOSHandle handle, int64_t& size) {
  struct stat st;
  if (fstat(Fd(handle), &st) != 0) return errno;
  size = st.st_size;
  return 0;
}

int TKuraPosixOS::Truncate(TKuraOSHandle handle, int64_t size) {
  if (size < 0) return EINVAL;
  while (ftruncate(Fd(handle), size) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

int TKuraPosixOS::Sync(TKuraOSHandle handle) {
  while (fdatasync(Fd(handle)) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

int TKuraPosixOS::LockRange(TKuraOSHandle handle, uint64_t offset, uint64_t length) {
  return SetLock(Fd(handle), offset, length, F_WRLCK);
}

int TKuraPosixOS::UnlockRange(TKuraOSHandle handle, uint64_t offset, uint64_t length) {
  return SetLock(Fd(handle), offset, length, F_UNLCK);
}

int TKuraPosixOS::Rename(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int TKuraPosixOS::Remove(const std::string& path) {
  return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

int TKuraPosixOS::GetAttributes(const std::string& path, TKuraFileAttributes& attributes) {
  attributes = {};
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR ? 0 : errno;
  attributes.Exists = true;
  attributes.IsDirectory = S_ISDIR(st.st_mode);
  attributes.ReadOnly = (st.st_mode & 0222) == 0;
  attributes.Size = st.st_size;
  return 0;
}

int TKuraPosixOS::SetReadOnly(const std::string& path, bool readOnly) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return errno;
  mode_t mode = st.st_mode & 07777;
  mode = readOnly ? (mode & ~0222) : (mode | 0200);
  return ::chmod(path.c_str(), mode) == 0 ? 0 : errno;
}

int TKuraPosixOS::ListFolder(const std::string& folder, const std::string& mask,
                             std::vector<std::string>& names) {
  names.clear();
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return errno;
  std::string prefix = folder;
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  while (const dirent* entry = ::readdir(dir.get())) {
    std::string name = entry->d_name;
    if (name == "." || name == ".." || !KuraMatchWildcard(name, mask)) continue;
    struct stat st;
    if (::stat((prefix + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return 0;
}

std::string TKuraPosixOS::TempFolder() {
  const char* env = std::getenv("TMPDIR");
  std::string folder = (env != nullptr && *env != '\0') ? env : "/tmp";
  if (folder.back() != '/') folder += '/';
  return folder;
}

uint64_t TKuraPosixOS::TickCount() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

void TKuraPosixOS::Sleep(uint32_t milliseconds) {
  timespec ts{static_cast<time_t>(milliseconds / 1000),
              static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

uint64_t TKuraPosixOS::ThreadID() {
  return static_cast<uint64_t>(::syscall(SYS_gettid));
}

}  // namespace kura
