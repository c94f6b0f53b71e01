// TKuraMemoryOS: TKuraOS held entirely in process memory, with the same
// observable rules as the POSIX implementation (handle-owned locks, share
// modes, read-only attribute, sizes). Used by tests and as the inner layer of
// TKuraFaultOS; cheap enough to create one per test.
//
// Folders are implicit: a path's folder is everything before its last '/',
// and ListFolder lists the files directly in it. Read-only files refuse
// write opens with EACCES. Time: TickCount is real, Sleep really sleeps.
//
// All operations take FSection; the object is safe for concurrent use.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "engine/os/TKuraOS.h"

namespace kura {

class TKuraMemoryOS : public TKuraOS {
 public:
  int Open(const std::string& path, const TKuraOpenFlags& flags, TKuraOSHandle& handle) override;
  int Close(TKuraOSHandle handle) override;
  int ReadAt(TKuraOSHandle handle, void* buffer, size_t count, int64_t offset,
             size_t& done) override;
  int WriteAt(TKuraOSHandle handle, const void* buffer, size_t count, int64_t offset,
              size_t& done) override;
  // All targets from one look at the file's bytes.
  int ReadScatterAt(TKuraOSHandle handle, const TKuraIOTarget* targets, size_t count,
                    int64_t offset, size_t& done) override;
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
  std::string TempFolder() override { return "/tmp/"; }
  uint64_t TickCount() override;
  void Sleep(uint32_t milliseconds) override;
  uint64_t ThreadID() override;

  // The bytes of a file, whoever holds it open (tests look behind share
  // modes with it); empty for a missing file.
  std::vector<unsigned char> Contents(const std::string& path);

 private:
  struct TLock {
    TKuraOSHandle Owner;
    uint64_t First;
    uint64_t Last;
  };
  struct TNode {
    std::vector<unsigned char> Data;
    bool ReadOnly = false;
    int OpenCount = 0;
    bool ExclusiveOpen = false;
    std::vector<TLock> Locks;
  };
  struct THandle {
    std::shared_ptr<TNode> Node;
    bool Write = false;
    bool Exclusive = false;
  };

  THandle* FindHandle(TKuraOSHandle handle);

  std::mutex FSection;
  std::map<std::string, std::shared_ptr<TNode>> FFiles;
  std::map<TKuraOSHandle, THandle> FHandles;
  TKuraOSHandle FNextHandle = 1;
};

}  // namespace kura
