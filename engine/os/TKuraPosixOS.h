// TKuraPosixOS: TKuraOS on Linux.
//
// Transfers are pread/pwrite loops (EINTR retried), gather writes pwritev
// in batches of at most IOV_MAX slices; Sync is fdatasync.
//
// Byte-range locks are open-file-description locks (F_OFD_SETLK) only.
// Classic process-wide record locks are never used: they vanish when any
// descriptor of the file is closed anywhere in the process and would not
// exclude two handles of one process.
//
// Share modes live in two reserved bytes, far beyond any file data (128e9
// bytes at most) and below every range the engine's lock layouts use (the
// lowest of those lie near 2^63 - 1.3e9):
//
//   | byte                       | meaning                                  |
//   |----------------------------|------------------------------------------|
//   | KuraShareByte              | read-locked by every open handle         |
//   | KuraShareByte + 1          | read-locked by an exclusive handle       |
//
// KuraShareByte = 0x7FFFFFFF00000000. A shared open read-locks the share
// byte and then tests (F_OFD_GETLK) that nobody holds the exclusive byte; an
// exclusive open read-locks the exclusive byte and then tests, with one
// probe over both bytes, that nobody else holds either. Tests need no
// write access, so a read-only handle can be exclusive too. Two racing
// openers may both be refused (never both admitted). The locks go with
// the descriptor when it closes or the process dies.
#pragma once

#include "engine/os/TKuraOS.h"

namespace kura {

inline constexpr uint64_t KuraShareByte = 0x7FFFFFFF00000000ULL;

class TKuraPosixOS : public TKuraOS {
 public:
  int Open(const std::string& path, const TKuraOpenFlags& flags, TKuraOSHandle& handle) override;
  int OpenDescribed(const std::string& path, const TKuraOpenFlags& flags, TKuraOSHandle& handle,
                    TKuraFileAttributes& attributes) override;
  int Close(TKuraOSHandle handle) override;
  int ReadAt(TKuraOSHandle handle, void* buffer, size_t count, int64_t offset,
             size_t& done) override;
  int WriteAt(TKuraOSHandle handle, const void* buffer, size_t count, int64_t offset,
              size_t& done) override;
  int ReadScatterAt(TKuraOSHandle handle, const TKuraIOTarget* targets, size_t count,
                    int64_t offset, size_t& done) override;
  int WriteGatherAt(TKuraOSHandle handle, const TKuraIOSlice* slices, size_t count, int64_t offset,
                    size_t& done) override;
  int GetSize(TKuraOSHandle handle, int64_t& size) override;
  int Truncate(TKuraOSHandle handle, int64_t size) override;
  int Sync(TKuraOSHandle handle) override;
  int LockRange(TKuraOSHandle handle, uint64_t offset, uint64_t length) override;
  int UnlockRange(TKuraOSHandle handle, uint64_t offset, uint64_t length) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Remove(const std::string& path) override;
  int GetAttributes(const std::string& path, TKuraFileAttributes& attributes) override;
  int SetReadOnly(const std::string& path, bool readOnly) override;
  int ListFolder(const std::string& folder, const std::string& mask,
                 std::vector<std::string>& names) override;
  std::string TempFolder() override;
  uint64_t TickCount() override;
  void Sleep(uint32_t milliseconds) override;
  uint64_t ThreadID() override;

 private:
  static int ClaimShareMode(int fd, bool exclusive);
};

}  // namespace kura
