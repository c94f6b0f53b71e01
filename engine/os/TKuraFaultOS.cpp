/*
 * Forwards every TKuraOS operation to an inner implementation while injecting failures and
 * recording undo data. Reads, writes, truncations, syncs and range locks each count toward one of
 * four per-operation counters. CheckFault compares that count with the armed fault. Writes and
 * truncations journal the bytes and size they replace, but only for handles opened here, whose
 * paths FPaths records. Sync forgets that path's entries, and SimulateCrash replays the remaining
 * entries backwards through the inner OS. One mutex serialises all of this; GetAttributes,
 * SetReadOnly and ListFolder pass through without it.
 */
#include "engine/os/TKuraFaultOS.h"

#include <algorithm>
#include <cerrno>

namespace kura {

namespace {

size_t Index(TKuraFaultOp op) {
  return static_cast<size_t>(op);
}

}  // namespace

void TKuraFaultOS::Fail(TKuraFaultOp op, uint32_t nth, int error, bool persistent) {
  std::lock_guard<std::mutex> guard(FSection);
  // Base records the calls made so far, so Nth counts from this point on. Re-arming an operation
  // replaces its previous fault.
  FFaults[Index(op)] = TFault{nth, FCalls[Index(op)], error, persistent};
}

void TKuraFaultOS::ShortWrite(uint32_t nth, size_t bytes) {
  std::lock_guard<std::mutex> guard(FSection);
  // The target is stored as an absolute call number. Example: after 5 writes, ShortWrite(1, 100)
  // shortens write number 6.
  FShortWrite = std::make_pair(FCalls[Index(TKuraFaultOp::Write)] + nth, bytes);
}

void TKuraFaultOS::Heal() {
  std::lock_guard<std::mutex> guard(FSection);
  // Faults and the short write are cleared, but the call counters keep running.
  for (TFault& f : FFaults) f = TFault{};
  FShortWrite.reset();
}

uint32_t TKuraFaultOS::Calls(TKuraFaultOp op) const {
  std::lock_guard<std::mutex> guard(FSection);
  return FCalls[Index(op)];
}

void TKuraFaultOS::RecordUnsynced(bool on) {
  std::lock_guard<std::mutex> guard(FSection);
  FRecording = on;
  // Turning recording off discards the journal, so a later SimulateCrash has nothing to undo.
  if (!on) FJournal.clear();
}

// Counts the call and returns the injected error, or 0. Caller holds FSection.
int TKuraFaultOS::CheckFault(TKuraFaultOp op) {
  // The counter rises even on calls that fail. Example: Fail(Write, 3) after 5 writes gives Base 5
  // and target 8; write 8 fails, and with `persistent` writes 9 and later fail as well.
  uint32_t call = ++FCalls[Index(op)];
  const TFault& f = FFaults[Index(op)];
  if (f.Nth == 0) return 0;
  uint32_t target = f.Base + f.Nth;
  if (call == target || (f.Persistent && call > target)) return f.Error;
  return 0;
}

// Saves what a change of [offset, offset + count) is about to replace.
// Caller holds FSection.
void TKuraFaultOS::Journal(TKuraOSHandle handle, int64_t offset, size_t count) {
  auto path = FPaths.find(handle);
  // Handles opened before this wrapper saw them have no path and are never journalled.
  if (!FRecording || path == FPaths.end()) return;
  TUndo undo{path->second, offset, {}, 0};
  FInner.GetSize(handle, undo.OldSize);
  // Only bytes that existed can be restored. Example: for a 10-byte file and an 8-byte write at
  // offset 6, old is min(8, 4) = 4 bytes, and OldSize is 10.
  if (offset < undo.OldSize) {
    size_t old =
        static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(count), undo.OldSize - offset));
    undo.OldBytes.resize(old);
    size_t done = 0;
    FInner.ReadAt(handle, undo.OldBytes.data(), old, offset, done);
    // A short inner read shrinks the saved bytes to what was actually read.
    undo.OldBytes.resize(done);
  }
  FJournal.push_back(std::move(undo));
}

void TKuraFaultOS::UndoOne(const TUndo& undo) {
  TKuraOSHandle h;
  // A fresh handle is opened by path because the handle that made the change may already be
  // closed. If the open fails, the entry is skipped.
  if (FInner.Open(undo.Path, TKuraOpenFlags{.Write = true}, h) != 0) return;
  size_t done = 0;
  if (!undo.OldBytes.empty()) {
    FInner.WriteAt(h, undo.OldBytes.data(), undo.OldBytes.size(), undo.Offset, done);
  }
  // Truncating to OldSize removes anything the change appended, after the old bytes are written
  // back.
  FInner.Truncate(h, undo.OldSize);
  FInner.Close(h);
}

void TKuraFaultOS::SimulateCrash() {
  std::lock_guard<std::mutex> guard(FSection);
  // Newest first, so overlapping changes end at their oldest saved bytes.
  for (auto it = FJournal.rbegin(); it != FJournal.rend(); ++it) UndoOne(*it);
  FJournal.clear();
}

int TKuraFaultOS::Open(const std::string& path, const TKuraOpenFlags& flags,
                       TKuraOSHandle& handle) {
  std::lock_guard<std::mutex> guard(FSection);
  if (flags.Truncate && FRecording) {
    // Journal the truncation through a transient handle on the old file.
    TKuraOSHandle probe;
    if (FInner.Open(path, TKuraOpenFlags{}, probe) == 0) {
      // Journal looks up the path by handle, so the probe is registered only for that call.
      // Journal(…, 0, 0) records just the old size, and the old contents are then read in whole so
      // the undo can rewrite them.
      FPaths[probe] = path;
      Journal(probe, 0, 0);
      FPaths.erase(probe);
      int64_t size = FJournal.back().OldSize;
      FJournal.back().OldBytes.resize(static_cast<size_t>(size));
      size_t done = 0;
      FInner.ReadAt(probe, FJournal.back().OldBytes.data(), size, 0, done);
      FInner.Close(probe);
    }
  }
  int rc = FInner.Open(path, flags, handle);
  if (rc == 0) FPaths[handle] = path;
  return rc;
}

int TKuraFaultOS::Close(TKuraOSHandle handle) {
  std::lock_guard<std::mutex> guard(FSection);
  FPaths.erase(handle);
  return FInner.Close(handle);
}

int TKuraFaultOS::ReadAt(TKuraOSHandle handle, void* buffer, size_t count, int64_t offset,
                         size_t& done) {
  std::lock_guard<std::mutex> guard(FSection);
  done = 0;
  // An injected fault returns before the inner read, with done still 0.
  if (int rc = CheckFault(TKuraFaultOp::Read)) return rc;
  return FInner.ReadAt(handle, buffer, count, offset, done);
}

int TKuraFaultOS::ReadScatterAt(TKuraOSHandle handle, const TKuraIOTarget* targets, size_t count,
                                int64_t offset, size_t& done) {
  std::lock_guard<std::mutex> guard(FSection);
  done = 0;
  // A scatter read counts as a single read call, whatever the number of targets.
  if (int rc = CheckFault(TKuraFaultOp::Read)) return rc;
  return FInner.ReadScatterAt(handle, targets, count, offset, done);
}

int TKuraFaultOS::WriteAt(TKuraOSHandle handle, const void* buffer, size_t count, int64_t offset,
                          size_t& done) {
  std::lock_guard<std::mutex> guard(FSection);
  done = 0;
  if (int rc = CheckFault(TKuraFaultOp::Write)) return rc;
  size_t allowed = count;
  bool shortened = false;
  // After CheckFault, FCalls holds this call's number. A fault armed for the same call wins,
  // because CheckFault returns first.
  if (FShortWrite && FShortWrite->first == FCalls[Index(TKuraFaultOp::Write)]) {
    allowed = std::min(count, FShortWrite->second);
    shortened = true;
  }
  // Only the allowed bytes are journalled, matching what actually reaches the inner file.
  Journal(handle, offset, allowed);
  int rc = FInner.WriteAt(handle, buffer, allowed, offset, done);
  // A shortened write still stores its prefix, and done reports that prefix, but ENOSPC replaces
  // success.
  return (rc == 0 && shortened) ? ENOSPC : rc;
}

int TKuraFaultOS::WriteGatherAt(TKuraOSHandle handle, const TKuraIOSlice* slices, size_t count,
                                int64_t offset, size_t& done) {
  // The slices are joined into one buffer before the lock is taken in WriteAt, so the gather
  // counts as one write and makes one journal entry.
  std::vector<unsigned char> flat;
  for (size_t i = 0; i < count; ++i) {
    const auto* bytes = static_cast<const unsigned char*>(slices[i].Data);
    flat.insert(flat.end(), bytes, bytes + slices[i].Size);
  }
  return WriteAt(handle, flat.data(), flat.size(), offset, done);
}

int TKuraFaultOS::GetSize(TKuraOSHandle handle, int64_t& size) {
  std::lock_guard<std::mutex> guard(FSection);
  return FInner.GetSize(handle, size);
}

int TKuraFaultOS::Truncate(TKuraOSHandle handle, int64_t size) {
  std::lock_guard<std::mutex> guard(FSection);
  // A truncation counts as a write for faults.
  if (int rc = CheckFault(TKuraFaultOp::Write)) return rc;
  int64_t old = 0;
  FInner.GetSize(handle, old);
  // Shrinking saves the tail it removes; growing saves only the old size, so the undo truncates
  // the file back.
  if (size < old) Journal(handle, size, static_cast<size_t>(old - size));
  if (size > old) Journal(handle, old, 0);
  return FInner.Truncate(handle, size);
}

int TKuraFaultOS::Sync(TKuraOSHandle handle) {
  std::lock_guard<std::mutex> guard(FSection);
  if (int rc = CheckFault(TKuraFaultOp::Sync)) return rc;
  int rc = FInner.Sync(handle);
  auto path = FPaths.find(handle);
  if (rc == 0 && path != FPaths.end()) {
    // A successful sync forgets every entry for the path, including entries made through other
    // handles. A failed sync keeps them.
    std::erase_if(FJournal, [&](const TUndo& u) { return u.Path == path->second; });
  }
  return rc;
}

int TKuraFaultOS::LockRange(TKuraOSHandle handle, uint64_t offset, uint64_t length) {
  std::lock_guard<std::mutex> guard(FSection);
  if (int rc = CheckFault(TKuraFaultOp::Lock)) return rc;
  return FInner.LockRange(handle, offset, length);
}

int TKuraFaultOS::UnlockRange(TKuraOSHandle handle, uint64_t offset, uint64_t length) {
  std::lock_guard<std::mutex> guard(FSection);
  // Unlocking is not counted and can never be made to fail.
  return FInner.UnlockRange(handle, offset, length);
}

int TKuraFaultOS::Rename(const std::string& from, const std::string& to) {
  std::lock_guard<std::mutex> guard(FSection);
  return FInner.Rename(from, to);
}

int TKuraFaultOS::Remove(const std::string& path) {
  std::lock_guard<std::mutex> guard(FSection);
  return FInner.Remove(path);
}

int TKuraFaultOS::GetAttributes(const std::string& path, TKuraFileAttributes& attributes) {
  return FInner.GetAttributes(path, attributes);
}

int TKuraFaultOS::SetReadOnly(const std::string& path, bool readOnly) {
  return FInner.SetReadOnly(path, readOnly);
}

int TKuraFaultOS::ListFolder(const std::string& folder, const std::string& mask,
                             std::vector<std::string>& names) {
  return FInner.ListFolder(folder, mask, names);
}

}  // namespace kura
