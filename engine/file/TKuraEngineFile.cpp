/*
 * Wraps one handle on a shared TKuraFile obtained from a registry, and turns every negative result
 * from the registry or the base file into a raised engine error that names the file. OpenFile,
 * CreateFile and CloseFile keep FIsOpen, FBaseFile and FHandle in step. Every transfer goes
 * through Base(), which raises when the file is not open. Writes check FReadOnly before touching
 * the file and record EACCES as the operating-system error. Copies hand both open handles to a
 * TKuraFileCopier.
 */
#include "engine/file/TKuraEngineFile.h"

#include <cerrno>

#include "engine/error/TKuraErrorState.h"

namespace kura {

TKuraEngineFile::TKuraEngineFile(TKuraFileRegistry& registry) : FRegistry(registry) {}

TKuraEngineFile::~TKuraEngineFile() {
  // Calls the registry directly and drops its result, so no Check can raise out of the destructor.
  if (FIsOpen) FRegistry.CloseFile(FBaseFile, FInMemory, FHandle);
}

void TKuraEngineFile::Raise(uint16_t code) const {
  KuraRaise(code, {.TableName = FFileName});
}

int64_t TKuraEngineFile::Check(int64_t rc) const {
  // Lower layers return error codes negated: rc = -9217 raises 9217, while zero and positive
  // values are returned as results.
  if (rc < 0) Raise(static_cast<uint16_t>(-rc));
  return rc;
}

TKuraFile& TKuraEngineFile::Base() const {
  // A closed file, or an open one without a base object, records EBADF and raises, so no caller
  // dereferences a null base.
  if (!FIsOpen || FBaseFile == nullptr) {
    KuraErrors().OSError(EBADF);
    Raise(KURA_OSEBADF);
  }
  return *FBaseFile;
}

std::string TKuraEngineFile::ProperFileName(const std::string& fileName) {
  return FInMemory ? fileName : FRegistry.ResolvePhysicalName(fileName);
}

void TKuraEngineFile::OpenFile() {
  if (FIsOpen) return;
  // The registry refuses a missing file (or a folder of that name) with
  // KURA_OSENOENT while it resolves the name: no separate existence check.
  bool readOnly = FReadOnly;
  int32_t handle = FRegistry.OpenFile(FFileName, FInMemory, FBaseFile, FMarkedReadOnly, readOnly,
                                      FExclusive, FTemporary, FHidden);
  Check(handle);
  // The flag takes the registry's answer only after Check passed, so a failed open leaves
  // FReadOnly as it was.
  FReadOnly = readOnly;
  FHandle = handle;
  FIsOpen = true;
}

void TKuraEngineFile::CloseFile() {
  if (!FIsOpen) return;
  TKuraFile* file = FBaseFile;
  // The state is cleared before the registry call, so even if Check raises, the object counts as
  // closed and the destructor will not close the handle a second time.
  FIsOpen = false;
  FBaseFile = nullptr;
  int32_t handle = FHandle;
  FHandle = 0;
  Check(FRegistry.CloseFile(file, FInMemory, handle));
}

void TKuraEngineFile::CreateFile() {
  if (FIsOpen) CloseFile();
  int32_t handle = FRegistry.CreateFile(FFileName, FInMemory, FBaseFile, FTemporary, FHidden);
  Check(handle);
  FHandle = handle;
  FIsOpen = true;
  // A created file is always exclusive and writable, whatever the flags said before.
  FExclusive = true;
  FReadOnly = false;
  FMarkedReadOnly = false;
}

void TKuraEngineFile::DeleteFile() {
  Check(FRegistry.DeleteFile(FFileName, FInMemory));
}

void TKuraEngineFile::RenameFile(const std::string& newName) {
  Check(FRegistry.RenameFile(FFileName, FInMemory, newName));
  // The name changes only after the registry accepted the rename.
  FFileName = newName;
}

void TKuraEngineFile::CopyToFile(const std::string& destName, int compressionLevel,
                                 const TKuraCopyProgress& progress) {
  TKuraEngineFile dest(FRegistry);
  dest.SetFileName(destName);
  dest.SetInMemory(FInMemory);
  dest.CreateFile();
  // The position is saved and restored on both paths, so the copy starts at offset 0 and the
  // caller's position survives. On a throw, dest is closed by its destructor.
  int64_t position = GetPos();
  Seek(0);
  try {
    CopyTo(dest, -1, compressionLevel, progress);
  } catch (...) {
    Seek(position);
    throw;
  }
  Seek(position);
  dest.CloseFile();
}

void TKuraEngineFile::CopyFromFile(const std::string& sourceName, int compressionLevel,
                                   const TKuraCopyProgress& progress) {
  TKuraEngineFile source(FRegistry);
  source.SetFileName(sourceName);
  source.SetInMemory(FInMemory);
  source.SetReadOnly(true);
  source.OpenFile();
  Seek(0);
  // A zero-byte write passes Write's count check, since numBytes 0 skips the comparison, but it
  // still goes through the read-only check.
  Write(nullptr, 0);
  CopyFrom(source, -1, compressionLevel, progress);
  source.CloseFile();
}

void TKuraEngineFile::CopyTo(TKuraEngineFile& dest, int64_t count, int compressionLevel,
                             const TKuraCopyProgress& progress) {
  TKuraFileCopier copier(FFileName, progress);
  Check(copier.CopyToHandle(Base(), FHandle, dest.Base(), dest.FHandle, count, compressionLevel));
}

void TKuraEngineFile::CopyFrom(TKuraEngineFile& source, int64_t count, int compressionLevel,
                               const TKuraCopyProgress& progress) {
  TKuraFileCopier copier(FFileName, progress);
  Check(copier.CopyFromHandle(source.Base(), source.FHandle, Base(), FHandle, count,
                              compressionLevel));
}

void TKuraEngineFile::SkipFrom(TKuraEngineFile& source, int64_t count, int compressionLevel) {
  TKuraFileCopier copier(FFileName, {});
  Check(copier.SkipFromHandle(source.Base(), source.FHandle, count, compressionLevel));
}

int64_t TKuraEngineFile::Read(void* buffer, int64_t numBytes, bool ignoreLessBytes) {
  int64_t done = Base().Read(FHandle, buffer, numBytes);
  // Asking for 4096 bytes and getting 1000 raises unless ignoreLessBytes is set. A negative result
  // always raises.
  if (done < 0 || (done < numBytes && !ignoreLessBytes)) Raise(KURA_READERR);
  return done;
}

std::string TKuraEngineFile::ReadString() {
  unsigned char length = 0;
  Read(&length, 1);
  // One length byte, then up to 255 bytes. A length of 0 reads nothing more.
  std::string value(length, '\0');
  if (length > 0) Read(value.data(), length);
  return value;
}

void TKuraEngineFile::Write(const void* buffer, int64_t numBytes) {
  if (FReadOnly) {
    KuraErrors().OSError(EACCES);
    Raise(KURA_WRITEERR);
  }
  int64_t done = Base().Write(FHandle, buffer, numBytes);
  if (done < 0 || (numBytes > 0 && done != numBytes)) Raise(KURA_WRITEERR);
}

void TKuraEngineFile::WriteString(const std::string& value) {
  unsigned char bytes[256];
  // Longer strings are cut to 255 bytes. The 256-byte array holds the length byte plus 255
  // characters.
  size_t length = value.size() > 255 ? 255 : value.size();
  bytes[0] = static_cast<unsigned char>(length);
  value.copy(reinterpret_cast<char*>(bytes + 1), length);
  Write(bytes, static_cast<int64_t>(length + 1));
}

void TKuraEngineFile::Flush() {
  Check(Base().Flush(FHandle));
}

bool TKuraEngineFile::LockRegion(bool lockIt, uint64_t lockLength, uint64_t offset) {
  TKuraFile& file = Base();
  // Only a result of exactly 1 counts as success.
  return (lockIt ? file.Lock(offset, lockLength) : file.Unlock(offset, lockLength)) == 1;
}

size_t TKuraEngineFile::UnlockSpan(uint64_t firstByte, uint64_t lastByte) {
  return Base().UnlockSpan(firstByte, lastByte);
}

int64_t TKuraEngineFile::Seek(int64_t position, int from) {
  return Check(Base().Seek(FHandle, position, from));
}

int64_t TKuraEngineFile::GetPos() {
  // Seeking 0 from origin 1 returns the current position without moving it.
  return Check(Base().Seek(FHandle, 0, 1));
}

int64_t TKuraEngineFile::GetSize() {
  return Check(Base().GetFileSize());
}

bool TKuraEngineFile::Exists() {
  // An open file counts as existing without asking the registry.
  if (FIsOpen) return true;
  return FRegistry.FileExists(FFileName, FInMemory, FHidden);
}

void TKuraEngineFile::LockFile() {
  Base().LockFileSection();
}

void TKuraEngineFile::UnlockFile() {
  Base().UnlockFileSection();
}

int64_t TKuraEngineFile::ReadAt(int64_t position, void* buffer, int64_t numBytes,
                                bool ignoreLessBytes) {
  int64_t done = Base().ReadAt(position, buffer, numBytes);
  if (done < 0 || (done < numBytes && !ignoreLessBytes)) Raise(KURA_READERR);
  return done;
}

void TKuraEngineFile::WriteAt(int64_t position, const void* buffer, int64_t numBytes) {
  if (FReadOnly) {
    KuraErrors().OSError(EACCES);
    Raise(KURA_WRITEERR);
  }
  int64_t done = Base().WriteAt(position, buffer, numBytes);
  // Unlike Write, even a zero-byte request must return exactly 0. Any other count, negative
  // included, raises.
  if (done != numBytes) Raise(KURA_WRITEERR);
}

int64_t TKuraEngineFile::ReadScatterAt(int64_t position, const TKuraIOTarget* targets,
                                       size_t count) {
  int64_t done = Base().ReadScatterAt(position, targets, count);
  // A short count is returned, not raised. Only a failure raises.
  if (done < 0) Raise(KURA_READERR);
  return done;
}

void TKuraEngineFile::WriteGatherAt(int64_t position, const TKuraIOSlice* slices, size_t count) {
  if (FReadOnly) {
    KuraErrors().OSError(EACCES);
    Raise(KURA_WRITEERR);
  }
  int64_t total = 0;
  // The gather write must transfer the sum of all slice sizes. Anything less raises.
  for (size_t i = 0; i < count; ++i) total += static_cast<int64_t>(slices[i].Size);
  if (Base().WriteGatherAt(position, slices, count) != total) Raise(KURA_WRITEERR);
}

void TKuraEngineFile::Truncate(int64_t size) {
  if (FReadOnly) {
    KuraErrors().OSError(EACCES);
    Raise(KURA_WRITEERR);
  }
  // Only a negative result from SetSize raises.
  if (Base().SetSize(size) < 0) Raise(KURA_WRITEERR);
}

}  // namespace kura
