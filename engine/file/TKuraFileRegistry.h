// TKuraFileRegistry: the process's file objects, one per path, in two
// sorted lists (physical and memory). The engine manager owns one; until
// it exists, and for code that has none at hand, KuraFileRegistry() is the
// process-wide default instance. Used through TKuraEngineFile.
//
// Keys: a physical file is registered under its on-disk path. Table names
// compare without regard to case but Linux folders are case-sensitive, so a
// path is first resolved (ResolvePhysicalName): the exact name when it
// exists, else the one name in its folder equal to it without regard to
// ASCII case, else the path as given. Creating "todolist" therefore reuses
// an existing "ToDoList"; no second file differing only in case is made.
// Memory files are keyed by name, compared without regard to ASCII case.
//
// Lifetime: a physical object lives while handles are open and leaves the
// registry with its last handle (a temporary one deletes its file first).
// A memory object keeps its data registered until deleted, unless it is
// temporary, when it goes with its last handle.
//
// Return convention: handles >= 0, otherwise a negated engine code.
//
// Lock rules: FPhysicalFileListSection / FMemoryFileListSection are
// read-write locks; lookups take the read side, everything that opens,
// closes, creates, renames or deletes takes the write side. A list lock may
// be held while a file object's FFileSection is taken, never the reverse.
#pragma once

#include <atomic>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "engine/file/TKuraFile.h"
#include "engine/os/TKuraOS.h"

namespace kura {

class TKuraFileRegistry {
 public:
  // os: the OS for physical files; nullptr follows KuraOS() as it is when
  // each file object is made.
  explicit TKuraFileRegistry(TKuraOS* os = nullptr) : FOS(os) {}
  TKuraFileRegistry(const TKuraFileRegistry&) = delete;
  TKuraFileRegistry& operator=(const TKuraFileRegistry&) = delete;

  int32_t CreateFile(const std::string& value, bool isMemory, TKuraFile*& newFile, bool isTemporary,
                     bool isHidden);
  // isReadOnly: in, the caller wants no write access; out, the access it got.
  int32_t OpenFile(const std::string& value, bool isMemory, TKuraFile*& newFile,
                   bool& isMarkedReadOnly, bool& isReadOnly, bool isExclusive, bool isTemporary,
                   bool isHidden);
  int32_t CloseFile(TKuraFile* existingFile, bool isMemory, int32_t fileHandle);
  int32_t RenameFile(const std::string& value, bool isMemory, const std::string& newName);
  int32_t DeleteFile(const std::string& value, bool isMemory);
  bool FileExists(const std::string& value, bool isMemory, bool isHidden = false);
  // Names matching the mask's last component in its folder (physical) or
  // among the registered names (memory).
  int32_t GetFileNames(bool isMemory, const std::string& dirMask, std::vector<std::string>& list,
                       bool includeExtensions, bool includePath);
  // Folder + five digits of the thread identifier + counter from 0 +
  // extension: the first such name that does not exist.
  std::string GetTempFileName(const std::string& tempDirectory, const std::string& extension,
                              bool isMemory, bool isHidden);
  std::string ResolvePhysicalName(const std::string& path);
  // ResolvePhysicalName, also saying what is at the resolved path
  // (Exists false when nothing is).
  std::string ResolveExisting(const std::string& path, TKuraFileAttributes& attributes);
  // Number of registered objects (tests and diagnostics).
  size_t Count(bool isMemory);

  TKuraOS& OS() const { return FOS != nullptr ? *FOS : KuraOS(); }

 private:
  struct TFileList {
    std::shared_mutex Section;
    std::vector<std::unique_ptr<TKuraFile>> Files;  // sorted by key
  };

  TFileList& List(bool isMemory) { return isMemory ? FMemoryFileList : FPhysicalFileList; }
  std::string Key(const std::string& value, bool isMemory);
  // Binary search; true when found, indexPos the position or the insertion
  // position. Caller holds the list's section.
  bool FindFile(const std::string& key, bool isMemory, size_t& indexPos);
  std::unique_ptr<TKuraFile> MakeFile(const std::string& key, bool isMemory);
  void Register(std::unique_ptr<TKuraFile> file, bool isMemory);
  int32_t OpenRegistered(TKuraFile& file, bool& isMarkedReadOnly, bool& isReadOnly,
                         bool isExclusive);
  int32_t OpenUnregistered(const std::string& key, bool isMemory, TKuraFile*& newFile,
                           bool& isMarkedReadOnly, bool& isReadOnly, bool isExclusive,
                           bool isTemporary, bool isHidden);

  TKuraOS* FOS;
  TFileList FPhysicalFileList;
  TFileList FMemoryFileList;
};

// The process-wide default registry.
TKuraFileRegistry& KuraFileRegistry();

// ASCII case-insensitive three-way comparison of names.
int KuraCompareNames(const std::string& a, const std::string& b);

}  // namespace kura
