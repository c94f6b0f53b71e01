// TKuraEngineFile: one opener's handle on a shared file object (TKuraFile),
// obtained through a file registry. This is the layer where failures
// become exceptions: every negated code from below is raised as
// EKuraEngineError with the file name as the error's table name and the
// operating-system number that caused it.
//
//   short read (not IgnoreLessBytes) or failed read   -> 9217 KURA_READERR
//   short or failed write                             -> 9218 KURA_WRITEERR
//   OpenFile of a missing file                        -> 11010 KURA_OSENOENT
//   anything else                                     -> the code returned
//
// Positioned transfers (ReadAt/WriteAt) hold the file object's section for
// the transfer, so that they never interleave with another opener's seek
// and transfer. Buffered files and headers use these.
#pragma once

#include <cstdint>
#include <string>

#include "engine/file/TKuraFileCopier.h"
#include "engine/file/TKuraFileRegistry.h"

namespace kura {

class TKuraEngineFile {
 public:
  explicit TKuraEngineFile(TKuraFileRegistry& registry = KuraFileRegistry());
  // Closes the handle if still open; never throws.
  virtual ~TKuraEngineFile();
  TKuraEngineFile(const TKuraEngineFile&) = delete;
  TKuraEngineFile& operator=(const TKuraEngineFile&) = delete;

  // The on-disk name of `fileName`: resolves a case-only difference to the
  // existing file's name (memory names are kept as given).
  virtual std::string ProperFileName(const std::string& fileName);
  virtual void OpenFile();
  virtual void CloseFile();
  // Creates (or empties) the file and opens it exclusively.
  virtual void CreateFile();
  virtual void DeleteFile();
  virtual void RenameFile(const std::string& newName);
  // Whole-file copies to or from another path (compressed form when
  // compressionLevel > 0), leaving this file's position alone.
  virtual void CopyToFile(const std::string& destName, int compressionLevel = 0,
                          const TKuraCopyProgress& progress = {});
  virtual void CopyFromFile(const std::string& sourceName, int compressionLevel = 0,
                            const TKuraCopyProgress& progress = {});
  // Counted copies between the current positions of two open files
  // (count < 0: to the end of the source).
  virtual void CopyTo(TKuraEngineFile& dest, int64_t count, int compressionLevel = 0,
                      const TKuraCopyProgress& progress = {});
  virtual void CopyFrom(TKuraEngineFile& source, int64_t count, int compressionLevel = 0,
                        const TKuraCopyProgress& progress = {});
  virtual void SkipFrom(TKuraEngineFile& source, int64_t count, int compressionLevel = 0);
  virtual int64_t Read(void* buffer, int64_t numBytes, bool ignoreLessBytes = false);
  virtual std::string ReadString();
  virtual void Write(const void* buffer, int64_t numBytes);
  void WriteString(const std::string& value);
  // Flushes the operating system's buffers of the file.
  virtual void Flush();

  bool LockRegion(bool lockIt, uint64_t lockLength, uint64_t offset);
  // See TKuraFile::UnlockSpan.
  size_t UnlockSpan(uint64_t firstByte, uint64_t lastByte);
  int64_t Seek(int64_t position, int from = 0);
  int64_t GetPos();
  int64_t GetSize();
  bool Exists();
  void LockFile();
  void UnlockFile();

  int64_t ReadAt(int64_t position, void* buffer, int64_t numBytes, bool ignoreLessBytes = false);
  void WriteAt(int64_t position, const void* buffer, int64_t numBytes);
  void WriteGatherAt(int64_t position, const TKuraIOSlice* slices, size_t count);
  // The bytes from `position` into the targets back to back; returns the
  // count read, fewer only at the end of the file; raises 9217 on failure.
  int64_t ReadScatterAt(int64_t position, const TKuraIOTarget* targets, size_t count);
  // Cuts or extends the file to `size` bytes.
  void Truncate(int64_t size);

  const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& value) { FFileName = value; }
  bool InMemory() const { return FInMemory; }
  void SetInMemory(bool value) { FInMemory = value; }
  bool Exclusive() const { return FExclusive; }
  void SetExclusive(bool value) { FExclusive = value; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value) { FReadOnly = value; }
  bool MarkedReadOnly() const { return FMarkedReadOnly; }
  bool Temporary() const { return FTemporary; }
  void SetTemporary(bool value) { FTemporary = value; }
  bool Hidden() const { return FHidden; }
  void SetHidden(bool value) { FHidden = value; }
  bool IsOpen() const { return FIsOpen; }
  int32_t Handle() const { return FHandle; }
  TKuraFile* BaseFile() const { return FBaseFile; }
  TKuraFileRegistry& Registry() const { return FRegistry; }

 protected:
  [[noreturn]] void Raise(uint16_t code) const;
  // Raises the negated code `rc` when it is negative; returns rc otherwise.
  int64_t Check(int64_t rc) const;
  TKuraFile& Base() const;

 private:
  TKuraFileRegistry& FRegistry;
  bool FInMemory = false;
  TKuraFile* FBaseFile = nullptr;
  std::string FFileName;
  int32_t FHandle = 0;
  bool FExclusive = false;
  bool FReadOnly = false;
  bool FMarkedReadOnly = false;
  bool FIsOpen = false;
  bool FTemporary = false;
  bool FHidden = false;
};

}  // namespace kura
