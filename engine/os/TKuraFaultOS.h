// TKuraFaultOS: a TKuraOS wrapper for tests that makes chosen operations of
// the wrapped implementation fail, and simulates a crash.
//
// Faults: Fail(op, n, error, persistent) makes the n-th call (1-based,
// counted from the Fail call) of `op` return `error` without doing
// anything; with `persistent` every later call fails as well, until Heal().
// ShortWrite(n, bytes) makes the n-th write store only its first `bytes`
// bytes and report ENOSPC, like a disk that fills up mid-write.
//
// Crash simulation: with RecordUnsynced(true) every write and truncation is
// journalled per path with the bytes it replaced. Sync of a handle makes
// that path's journal durable (forgets it). SimulateCrash() undoes every
// journalled change, newest first, leaving the files as a machine that lost
// power would: synced data survives, unsynced data is gone. The journal
// needs the paths, so files must be opened through this object.
//
// Thread-safe: one mutex guards counters, faults and journal.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

#include "engine/os/TKuraOS.h"

namespace kura {

enum class TKuraFaultOp { Read, Write, Sync, Lock };

class TKuraFaultOS : public TKuraOS {
 public:
  explicit TKuraFaultOS(TKuraOS& inner) : FInner(inner) {}

  void Fail(TKuraFaultOp op, uint32_t nth, int error, bool persistent = false);
  void ShortWrite(uint32_t nth, size_t bytes);
  void Heal();
  // Calls of `op` so far (failed ones included).
  uint32_t Calls(TKuraFaultOp op) const;
  void RecordUnsynced(bool on);
  void SimulateCrash();

  int Open(const std::string& path, const TKuraOpenFlags& flags, TKuraOSHandle& handle) override;
  int Close(TKuraOSHandle handle) override;
  int ReadAt(TKuraOSHandle handle, void* buffer, size_t count, int64_t offset,
             size_t& done) override;
  int WriteAt(TKuraOSHandle handle, const void* buffer, size_t count, int64_t offset,
              size_t& done) override;
  // One read call, whatever the number of targets.
  int ReadScatterAt(TKuraOSHandle handle, const TKuraIOTarget* targets, size_t count,
                    int64_t offset, size_t& done) override;
  // One write call, whatever the number of slices.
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
  std::string TempFolder() override { return FInner.TempFolder(); }
  uint64_t TickCount() override { return FInner.TickCount(); }
  void Sleep(uint32_t milliseconds) override { FInner.Sleep(milliseconds); }
  uint64_t ThreadID() override { return FInner.ThreadID(); }

 private:
  struct TFault {
    uint32_t Nth = 0;  // 0 = not armed
    uint32_t Base = 0;
    int Error = 0;
    bool Persistent = false;
  };
  // One journalled change: restore OldBytes at Offset and the size OldSize.
  struct TUndo {
    std::string Path;
    int64_t Offset = 0;
    std::vector<unsigned char> OldBytes;
    int64_t OldSize = 0;
  };

  int CheckFault(TKuraFaultOp op);
  void Journal(TKuraOSHandle handle, int64_t offset, size_t count);
  void UndoOne(const TUndo& undo);

  TKuraOS& FInner;
  mutable std::mutex FSection;
  uint32_t FCalls[4] = {};
  TFault FFaults[4];
  std::optional<std::pair<uint32_t, size_t>> FShortWrite;  // (absolute call, bytes)
  bool FRecording = false;
  std::map<TKuraOSHandle, std::string> FPaths;
  std::vector<TUndo> FJournal;
};

}  // namespace kura
