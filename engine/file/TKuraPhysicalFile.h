// TKuraPhysicalFile: a file on disk, through the TKuraOS implementation
// that was active when the object was made. One operating-system handle
// (FPhysicalHandle) serves every opener of the process; it opens with the
// first handle and closes with the last.
//
// Opening (first opener only): a path carrying the read-only attribute
// opens read-only with FMarkedReadOnly; otherwise read-write, and when that
// is refused (permissions, read-only medium) once more read-only with
// FReadOnly alone. FExclusive opens without sharing: another process's
// open of the path is refused and ours is refused while another process has
// it open. CreateNew creates or empties the file, exclusively. The hidden
// and temporary attributes have no operating-system counterpart here;
// temporary files are deleted by the registry when the last handle closes.
//
// Locks: the base class's lock list first (so openers of this process
// exclude each other), then the operating system's per-handle byte-range
// lock (so other processes are excluded too).
//
// Syncs: FUnsynced is set before every write, gather write, truncation or
// creation through this object (also one that fails: some bytes may have
// reached the file) and cleared by a successful Flush; a Flush with
// nothing written since the last successful one makes no system call. A
// forced table flush syncs each file after its blocks and after its header
// and the table manager syncs all three once more at the end: the last
// round, and any file the flush did not write, now cost nothing, while
// every byte this process wrote is still synced before Flush returns. All
// under FFileSection. Writes of other processes are theirs to sync.
#pragma once

#include "engine/file/TKuraFile.h"
#include "engine/os/TKuraOS.h"

namespace kura {

class TKuraPhysicalFile : public TKuraFile {
 public:
  TKuraPhysicalFile(std::string fileName, TKuraOS& os) : TKuraFile(std::move(fileName)), FOS(os) {}
  ~TKuraPhysicalFile() override;

  int64_t GetFileSize() override;
  int32_t CreateNew() override;
  int32_t Open() override;
  int32_t Close(int32_t fileHandle) override;
  int32_t Rename(const std::string& newName) override;
  int32_t Delete() override;
  int32_t Flush(int32_t fileHandle) override;
  int64_t ReadAt(int64_t position, void* buffer, int64_t numBytes) override;
  int64_t WriteAt(int64_t position, const void* buffer, int64_t numBytes) override;
  int64_t WriteGatherAt(int64_t position, const TKuraIOSlice* slices, size_t count) override;
  int64_t ReadScatterAt(int64_t position, const TKuraIOTarget* targets, size_t count) override;
  int32_t SetSize(int64_t size) override;

  TKuraOS& OS() const { return FOS; }

 protected:
  bool LockOS(uint64_t offset, uint64_t lockLength) override;
  void UnlockOS(uint64_t offset, uint64_t lockLength) override;

 private:
  int32_t OpenPhysical();
  void ClosePhysical();

  TKuraOS& FOS;
  TKuraOSHandle FPhysicalHandle = KuraInvalidOSHandle;
  bool FUnsynced = true;  // a write since the last successful sync (or since opening)
};

}  // namespace kura
