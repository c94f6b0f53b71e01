/*
 * Keeps the process-wide lists of file objects, one for memory files and one for physical files,
 * each sorted by name and guarded by its own shared mutex. Memory names compare without regard to
 * ASCII case. Physical names are first resolved on disk through TKuraOS, where an existing entry
 * differing only in case is taken, and are then compared exactly. Create, open, close, rename and
 * delete hold the list's mutex exclusively and decide from the use count and exclusive flag of any
 * registered object. They insert or remove the owning unique_ptr at the place FindFile reports, so
 * the list stays sorted.
 */
#include "engine/file/TKuraFileRegistry.h"

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "engine/error/TKuraErrorState.h"
#include "engine/file/TKuraMemoryFile.h"
#include "engine/file/TKuraPhysicalFile.h"

namespace kura {

namespace {

// Number of counter values GetTempFileName tries before giving up with an empty name.
constexpr uint32_t kMaxTempTries = 1'000'000;

// Records the errno value in KuraErrors() and returns the resulting engine code negated.
int32_t Failed(int osError) {
  return -static_cast<int32_t>(KuraErrors().OSError(osError));
}

// A refusal decided by the registry itself, with no operating-system call.
int32_t Refused() {
  // Unlike Failed, leaves KuraErrors() untouched and returns the access-denied code directly.
  return -static_cast<int32_t>(KURA_OSEACCES);
}

unsigned char Fold(char c) {
  auto u = static_cast<unsigned char>(c);
  // Only ASCII A-Z are folded; every other byte, including UTF-8 sequences, compares as it is.
  return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

void SplitPath(const std::string& path, std::string& folder, std::string& name) {
  // Splits at the last '/', the folder keeping its slash: "data/a.db" gives "data/" and "a.db"; a
  // bare name gets folder ".".
  size_t slash = path.rfind('/');
  folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
  name = slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string WithoutExtension(const std::string& name) {
  size_t dot = name.rfind('.');
  // A leading dot belongs to the name, so ".cfg" stays whole, while "a.b.db" becomes "a.b".
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

int KuraCompareNames(const std::string& a, const std::string& b) {
  // Folded byte order, a prefix sorting first: "Abc" against "abd" is -1, and "AB" against "abc"
  // is -1.
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    if (Fold(a[i]) != Fold(b[i])) return Fold(a[i]) < Fold(b[i]) ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

TKuraFileRegistry& KuraFileRegistry() {
  // Created on first use; C++ makes initialization of a local static thread-safe.
  static TKuraFileRegistry registry;
  return registry;
}

std::string TKuraFileRegistry::ResolvePhysicalName(const std::string& path) {
  TKuraFileAttributes attributes;
  return ResolveExisting(path, attributes);
}

// One stat answers for a name that exists as given; a name that does not
// is looked for without regard to case and, when found, asked about again.
std::string TKuraFileRegistry::ResolveExisting(const std::string& path,
                                               TKuraFileAttributes& attributes) {
  TKuraOS& os = OS();
  if (os.GetAttributes(path, attributes) == 0 && attributes.Exists) return path;
  attributes = {};
  std::string folder, name;
  SplitPath(path, folder, name);
  // An empty name or one with wildcards is not searched for, and the path comes back unresolved
  // with attributes cleared.
  if (name.empty() || name.find_first_of("*?") != std::string::npos) return path;
  std::vector<std::string> names;
  if (os.ListFolder(folder, name, names) != 0) return path;
  for (const std::string& candidate : names) {
    if (KuraCompareNames(candidate, name) != 0) continue;
    // Only the last component takes the on-disk spelling; folder parts keep the case they were
    // given.
    std::string resolved = path.substr(0, path.size() - name.size()) + candidate;
    // If the second stat fails the attributes are cleared, so callers see the file as missing
    // although the name was resolved.
    if (os.GetAttributes(resolved, attributes) != 0) attributes = {};
    return resolved;
  }
  return path;
}

std::string TKuraFileRegistry::Key(const std::string& value, bool isMemory) {
  return isMemory ? value : ResolvePhysicalName(value);
}

bool TKuraFileRegistry::FindFile(const std::string& key, bool isMemory, size_t& indexPos) {
  auto& files = List(isMemory).Files;
  auto less = [isMemory](const std::unique_ptr<TKuraFile>& f, const std::string& k) {
    // Must match the list's order: folded for memory names, exact byte order for resolved physical
    // names.
    return isMemory ? KuraCompareNames(f->FileName(), k) < 0 : f->FileName() < k;
  };
  auto it = std::lower_bound(files.begin(), files.end(), key, less);
  // indexPos is the insertion point even when nothing matches, which Register uses to keep the
  // list sorted.
  indexPos = static_cast<size_t>(it - files.begin());
  if (it == files.end()) return false;
  return isMemory ? KuraCompareNames((*it)->FileName(), key) == 0 : (*it)->FileName() == key;
}

std::unique_ptr<TKuraFile> TKuraFileRegistry::MakeFile(const std::string& key, bool isMemory) {
  if (isMemory) return std::make_unique<TKuraMemoryFile>(key);
  return std::make_unique<TKuraPhysicalFile>(key, OS());
}

void TKuraFileRegistry::Register(std::unique_ptr<TKuraFile> file, bool isMemory) {
  size_t pos = 0;
  // Only the position is used; a new entry goes before any entry of the same name.
  FindFile(file->FileName(), isMemory, pos);
  auto& files = List(isMemory).Files;
  files.insert(files.begin() + static_cast<std::ptrdiff_t>(pos), std::move(file));
}

int32_t TKuraFileRegistry::CreateFile(const std::string& value, bool isMemory, TKuraFile*& newFile,
                                      bool isTemporary, bool isHidden) {
  newFile = nullptr;
  TFileList& list = List(isMemory);
  // The exclusive lock covers resolution, lookup and creation, so two creators of one name cannot
  // both register an object.
  std::unique_lock<std::shared_mutex> guard(list.Section);
  std::string key = Key(value, isMemory);
  size_t pos = 0;
  TKuraFile* file = nullptr;
  std::unique_ptr<TKuraFile> made;
  if (FindFile(key, isMemory, pos)) {
    file = list.Files[pos].get();
    // A registered object still in use cannot be recreated; an idle one is reused and emptied by
    // CreateNew.
    if (file->UseCount() > 0) return Refused();
  } else {
    made = MakeFile(key, isMemory);
    file = made.get();
  }
  file->SetExclusive(true);
  file->SetReadOnly(false);
  file->SetHidden(isHidden);
  file->SetTemporary(isTemporary);
  int32_t handle = file->CreateNew();
  if (handle < 0) return handle;
  // A new object is registered only after CreateNew returns a handle; on failure made goes out of
  // scope and destroys it.
  if (made) Register(std::move(made), isMemory);
  newFile = file;
  return handle;
}

int32_t TKuraFileRegistry::OpenRegistered(TKuraFile& file, bool& isMarkedReadOnly, bool& isReadOnly,
                                          bool isExclusive) {
  // A further opener is refused when the object was opened exclusively or this open asks for
  // exclusivity.
  if (file.UseCount() > 0 && (file.Exclusive() || isExclusive)) return Refused();
  // Flags come only from the first opener; later ones inherit them, and an object that is
  // read-only turns their isReadOnly on.
  if (file.UseCount() == 0) {
    file.SetExclusive(isExclusive);
    file.SetReadOnly(isReadOnly);
  }
  int32_t handle = file.Open();
  if (handle < 0) return handle;
  isReadOnly = isReadOnly || file.ReadOnly();
  isMarkedReadOnly = file.MarkedReadOnly();
  return handle;
}

int32_t TKuraFileRegistry::OpenUnregistered(const std::string& key, bool isMemory,
                                            TKuraFile*& newFile, bool& isMarkedReadOnly,
                                            bool& isReadOnly, bool isExclusive, bool isTemporary,
                                            bool isHidden) {
  // Memory files exist only in the registry, so an unregistered one is missing.
  if (isMemory) return Failed(ENOENT);
  std::unique_ptr<TKuraFile> file = MakeFile(key, false);
  file->SetExclusive(isExclusive);
  file->SetReadOnly(isReadOnly);
  file->SetTemporary(isTemporary);
  file->SetHidden(isHidden);
  int32_t handle = file->Open();
  if (handle < 0) return handle;
  // Reports the flags the object holds after Open, which may differ from the request.
  isReadOnly = file->ReadOnly();
  isMarkedReadOnly = file->MarkedReadOnly();
  newFile = file.get();
  Register(std::move(file), false);
  return handle;
}

int32_t TKuraFileRegistry::OpenFile(const std::string& value, bool isMemory, TKuraFile*& newFile,
                                    bool& isMarkedReadOnly, bool& isReadOnly, bool isExclusive,
                                    bool isTemporary, bool isHidden) {
  newFile = nullptr;
  isMarkedReadOnly = false;
  TFileList& list = List(isMemory);
  std::unique_lock<std::shared_mutex> guard(list.Section);
  std::string key = value;
  if (!isMemory) {
    // Only a file that is there opens, registered or not (a folder of that
    // name counts as missing): the look-up that resolves the name says so.
    TKuraFileAttributes attributes;
    key = ResolveExisting(value, attributes);
    if (!attributes.Exists || attributes.IsDirectory) return Failed(ENOENT);
  }
  size_t pos = 0;
  if (!FindFile(key, isMemory, pos)) {
    return OpenUnregistered(key, isMemory, newFile, isMarkedReadOnly, isReadOnly, isExclusive,
                            isTemporary, isHidden);
  }
  TKuraFile& file = *list.Files[pos];
  int32_t handle = OpenRegistered(file, isMarkedReadOnly, isReadOnly, isExclusive);
  if (handle >= 0) newFile = &file;
  return handle;
}

int32_t TKuraFileRegistry::CloseFile(TKuraFile* existingFile, bool isMemory, int32_t fileHandle) {
  if (existingFile == nullptr) return Failed(EBADF);
  TFileList& list = List(isMemory);
  std::unique_lock<std::shared_mutex> guard(list.Section);
  int32_t rc = existingFile->Close(fileHandle);
  // Only the last Close goes further; while other handles remain, or when Close failed, its result
  // is returned as is.
  if (rc < 0 || existingFile->UseCount() > 0) return rc;
  // An idle non-temporary memory file stays listed, since erasing its unique_ptr would destroy the
  // object; physical objects are dropped.
  if (!existingFile->Temporary() && isMemory) return 0;
  // A temporary file is deleted through its object first; a Delete failure is still returned after
  // the entry is erased.
  if (existingFile->Temporary()) rc = existingFile->Delete();
  auto it = std::find_if(list.Files.begin(), list.Files.end(),
                         [existingFile](const auto& f) { return f.get() == existingFile; });
  if (it != list.Files.end()) list.Files.erase(it);
  return rc < 0 ? rc : 0;
}

int32_t TKuraFileRegistry::RenameFile(const std::string& value, bool isMemory,
                                      const std::string& newName) {
  TFileList& list = List(isMemory);
  std::unique_lock<std::shared_mutex> guard(list.Section);
  std::string key = Key(value, isMemory);
  std::string newKey = Key(newName, isMemory);
  size_t pos = 0, newPos = 0;
  bool found = FindFile(key, isMemory, pos);
  // Renaming to the same key, for memory files even with case changed, skips the clash check.
  bool sameFile = isMemory ? KuraCompareNames(key, newKey) == 0 : key == newKey;
  // Refused when the new name is already registered or, for physical files, already exists on
  // disk.
  if (!sameFile &&
      (FindFile(newKey, isMemory, newPos) || (!isMemory && FileExists(newKey, false)))) {
    return Refused();
  }
  if (found && list.Files[pos]->UseCount() > 0) return Refused();
  if (!found) {
    if (isMemory) return Failed(ENOENT);
    // An unregistered physical file is renamed through a short-lived object that is never
    // registered.
    TKuraPhysicalFile transient(key, OS());
    return transient.Rename(newName);
  }
  // Taken out and reinserted because its name, and so its sorted place, changes; it goes back even
  // when Rename fails.
  std::unique_ptr<TKuraFile> file = std::move(list.Files[pos]);
  list.Files.erase(list.Files.begin() + static_cast<std::ptrdiff_t>(pos));
  int32_t rc = file->Rename(newName);
  Register(std::move(file), isMemory);
  return rc;
}

int32_t TKuraFileRegistry::DeleteFile(const std::string& value, bool isMemory) {
  TFileList& list = List(isMemory);
  std::unique_lock<std::shared_mutex> guard(list.Section);
  std::string key = Key(value, isMemory);
  size_t pos = 0;
  bool found = FindFile(key, isMemory, pos);
  // A registered object in use blocks deletion in both lists.
  if (found && list.Files[pos]->UseCount() > 0) return Refused();
  if (isMemory) {
    if (!found) return Failed(ENOENT);
    list.Files.erase(list.Files.begin() + static_cast<std::ptrdiff_t>(pos));
    return 0;
  }
  // Physical files are removed on disk by the resolved name; the error number from Remove comes
  // back negated.
  if (int rc = OS().Remove(key)) return Failed(rc);
  return 0;
}

bool TKuraFileRegistry::FileExists(const std::string& value, bool isMemory, bool) {
  if (isMemory) {
    // Consults only the memory list, under a shared lock, so lookups can run side by side.
    std::shared_lock<std::shared_mutex> guard(FMemoryFileList.Section);
    size_t pos = 0;
    return FindFile(value, true, pos);
  }
  TKuraFileAttributes attributes;
  ResolveExisting(value, attributes);
  // A folder of that name counts as missing.
  return attributes.Exists && !attributes.IsDirectory;
}

int32_t TKuraFileRegistry::GetFileNames(bool isMemory, const std::string& dirMask,
                                        std::vector<std::string>& list, bool includeExtensions,
                                        bool includePath) {
  list.clear();
  std::string folder, mask;
  SplitPath(dirMask, folder, mask);
  // Nothing after the last slash means every name matches.
  if (mask.empty()) mask = "*";
  std::vector<std::string> names;
  if (isMemory) {
    std::shared_lock<std::shared_mutex> guard(FMemoryFileList.Section);
    for (const auto& file : FMemoryFileList.Files) {
      std::string fileFolder, name;
      SplitPath(file->FileName(), fileFolder, name);
      // Memory names are kept when the folder part matches without regard to case and the name
      // part fits the mask.
      if (KuraCompareNames(fileFolder, folder) == 0 && KuraMatchWildcard(name, mask)) {
        names.push_back(name);
      }
    }
  } else if (int rc = OS().ListFolder(folder, mask, names)) {
    return Failed(rc);
  }
  for (const std::string& name : names) {
    // Without extensions, "a.db" is listed as "a", while ".cfg" keeps its name.
    std::string entry = includeExtensions ? name : WithoutExtension(name);
    list.push_back(includePath ? folder + entry : entry);
  }
  return 0;
}

std::string TKuraFileRegistry::GetTempFileName(const std::string& tempDirectory,
                                               const std::string& extension, bool isMemory,
                                               bool isHidden) {
  std::string folder = tempDirectory;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  // Name is folder, at most five leading digits of the thread id, a counter and the extension:
  // thread 123456789 with ".tmp" tries "12345" + "0.tmp", then "12345" + "1.tmp".
  std::string prefix = folder + std::to_string(OS().ThreadID()).substr(0, 5);
  for (uint32_t counter = 0; counter < kMaxTempTries; ++counter) {
    std::string name = prefix + std::to_string(counter) + extension;
    // The first name not found is returned; nothing is created or reserved here.
    if (!FileExists(name, isMemory, isHidden)) return name;
  }
  // Empty when every counter below kMaxTempTries is taken.
  return {};
}

size_t TKuraFileRegistry::Count(bool isMemory) {
  TFileList& list = List(isMemory);
  // A shared lock suffices for reading the size.
  std::shared_lock<std::shared_mutex> guard(list.Section);
  return list.Files.size();
}

}  // namespace kura
