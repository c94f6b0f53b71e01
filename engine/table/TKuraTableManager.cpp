/*
 * Manages one table's data, index and optional blob files through their whole life: creating them
 * from a validated description, opening them with locks and header checks, and closing, deleting,
 * renaming, emptying or swapping them on disk. Every file name comes from FileName, which joins
 * the database directory, the table name and an extension chosen by file set and by the temporary
 * flag. The Normal, Backup and Upgrade sets let creation and replacement park old files and put
 * them back on failure. Open state lives in the three file objects plus the change detector and
 * TKuraTableLocks built over them, and CloseFiles tears these down locks first. Writes go through
 * WriteBuffers, which orders the flushes and forces the data header whenever anything else was
 * written.
 */
#include "engine/table/TKuraTableManager.h"

#include "engine/error/EKuraEngineError.h"
#include "engine/error/TKuraErrorState.h"
#include "engine/index/TKuraTextIndexer.h"
#include "engine/table/TKuraTableValidator.h"

namespace kura {

namespace {

// Given full-text settings with each empty part replaced by its default.
TKuraTextIndexParams WithDefaults(TKuraTextIndexParams params) {
  // Only the parts left empty take the default. A StopWords list with one entry keeps that entry,
  // and only the character sets with no member bit set are replaced.
  const TKuraTextIndexParams defaults = TKuraTextIndexParams::Defaults();
  if (params.StopWords.empty()) params.StopWords = defaults.StopWords;
  if (params.SpaceChars.none()) params.SpaceChars = defaults.SpaceChars;
  if (params.IncludeChars.none()) params.IncludeChars = defaults.IncludeChars;
  return params;
}

}  // namespace

// FErrorTableName falls back to FTableName when empty. Reading FTableName in its initialiser is
// valid because FTableName is declared, and so initialised, before FErrorTableName.
TKuraTableManager::TKuraTableManager(IKuraTableDatabase& database, std::string tableName,
                                     std::string errorTableName, bool temporary)
    : FDatabase(&database),
      FTableName(std::move(tableName)),
      FErrorTableName(errorTableName.empty() ? FTableName : std::move(errorTableName)),
      FTemporary(temporary) {}

TKuraTableManager::~TKuraTableManager() {
  // Nothing is written here. CloseFiles is noexcept and swallows engine errors from each close, so
  // destruction cannot throw from a failed close.
  CloseFiles();
}

// --- Names -------------------------------------------------------------------

std::string TKuraTableManager::FileName(const std::string& normal, const std::string& backup,
                                        const std::string& upgrade, const std::string& temp,
                                        TKuraTableFileSet set) const {
  // With set Backup the name is directory + table name + backup extension. With Normal the
  // temporary extension is used instead of the normal one only when FTemporary is set, so
  // temporary tables never have distinct Normal and Temp names.
  const std::string& base = FDatabase->Directory() + FTableName;
  switch (set) {
    case TKuraTableFileSet::Backup:
      return base + backup;
    case TKuraTableFileSet::Upgrade:
      return base + upgrade;
    case TKuraTableFileSet::Normal:
      break;
  }
  return base + (FTemporary ? temp : normal);
}

std::string TKuraTableManager::DataFileName(TKuraTableFileSet set) const {
  const TKuraTableExtensions& e = FDatabase->Extensions();
  return FileName(e.Data, e.DataBackup, e.DataUpgrade, e.DataTemp, set);
}

std::string TKuraTableManager::IndexFileName(TKuraTableFileSet set) const {
  const TKuraTableExtensions& e = FDatabase->Extensions();
  return FileName(e.Index, e.IndexBackup, e.IndexUpgrade, e.IndexTemp, set);
}

std::string TKuraTableManager::BlobFileName(TKuraTableFileSet set) const {
  const TKuraTableExtensions& e = FDatabase->Extensions();
  return FileName(e.Blob, e.BlobBackup, e.BlobUpgrade, e.BlobTemp, set);
}

void TKuraTableManager::PrepareFile(TKuraEngineFile& file, const std::string& name) const {
  // Every file of the table takes its in-memory, exclusive and read-only modes from the manager.
  // These must be set before the file is created or opened.
  file.SetInMemory(FDatabase->InMemory());
  file.SetFileName(name);
  file.SetExclusive(FExclusive);
  file.SetReadOnly(FReadOnly);
  // Temporary tables are hidden, but their files are not the registry's
  // self-deleting temporary files: a table is closed between its creation
  // and its use, and maintenance renames its files into place afterwards.
  // Whoever makes a temporary table deletes or renames it.
  file.SetHidden(FTemporary);
}

void TKuraTableManager::Raise(uint16_t code) const {
  KuraRaise(code, {.DatabaseName = FDatabase->ProperDatabaseName(), .TableName = FErrorTableName});
}

void TKuraTableManager::CheckWritable() const {
  if (FReadOnly || FDatabase->ReadOnly()) Raise(KURA_OSEACCES);
}

void TKuraTableManager::CheckNotHeld() const {
  TKuraFileRegistry& registry = FDatabase->Registry();
  // A table whose data file does not exist has nothing to hold, so the check passes.
  if (!registry.FileExists(DataFileName(), FDatabase->InMemory())) return;
  TKuraEngineFile claim(registry);
  claim.SetFileName(DataFileName());
  claim.SetInMemory(FDatabase->InMemory());
  claim.SetReadOnly(true);
  claim.SetExclusive(true);
  // If another holder has the file open, this exclusive open raises. Otherwise the file is closed
  // again at once, and nothing is read or written.
  claim.OpenFile();
  claim.CloseFile();
}

// --- Create ------------------------------------------------------------------

void TKuraTableManager::CreateTable(TKuraTableCreateParams params) {
  TKuraTableValidator::Validate(params, FErrorTableName);
  // Creation needs the table closed and unused, because CloseFiles below would drop the files of
  // any open cursor.
  if (FInTransaction || InUse()) Raise(KURA_OSEACCES);
  CheckWritable();
  CloseFiles();
  FExclusive = true;
  // FTemporary must be set before any file name is computed, since every name below picks the
  // temporary extension from it.
  FTemporary = params.Temporary;
  const bool overwrite =
      params.Overwrite && FDatabase->Registry().FileExists(DataFileName(), FDatabase->InMemory());
  // Parking moves files on disk, so it first makes sure no other process or session holds the old
  // data file.
  if (overwrite) CheckNotHeld();
  const std::optional<TKuraTableFileSet> parked = overwrite ? ParkOldFiles() : std::nullopt;
  try {
    CreateFiles(params);
  } catch (...) {
    CloseFiles();
    // Only the Normal set is deleted: the parked old files sit under another set's names and are
    // then moved back, so a failed overwrite restores the old table.
    DeleteFiles(TKuraTableFileSet::Normal);
    if (parked) MoveFiles(*parked, TKuraTableFileSet::Normal);
    throw;
  }
  CloseFiles();
  // The old files are deleted only after the new set is complete and closed.
  if (parked) DeleteFiles(*parked);
}

// The old files of an overwritten table wait under the backup (or, when a
// backup exists, the upgrade) extensions until the new table is complete.
// Existing backups are never overwritten for this: with both sets taken
// the old files are deleted at once.
std::optional<TKuraTableFileSet> TKuraTableManager::ParkOldFiles() {
  TKuraFileRegistry& registry = FDatabase->Registry();
  const bool memory = FDatabase->InMemory();
  // Backup is tried before Upgrade. A set counts as taken when any one of its three files exists,
  // so a lone leftover blob backup also moves the old files to Upgrade.
  for (TKuraTableFileSet set : {TKuraTableFileSet::Backup, TKuraTableFileSet::Upgrade}) {
    const bool taken = registry.FileExists(DataFileName(set), memory) ||
                       registry.FileExists(IndexFileName(set), memory) ||
                       registry.FileExists(BlobFileName(set), memory);
    if (taken) continue;
    MoveFiles(TKuraTableFileSet::Normal, set);
    return set;
  }
  DeleteFiles(TKuraTableFileSet::Normal);
  return std::nullopt;
}

void TKuraTableManager::CreateFiles(const TKuraTableCreateParams& params) {
  CreateDataFile(params);
  CreateIndexFile(params);
  // The blob count comes from the header CreateDataFile just wrote, so a table with no blob fields
  // gets no blob file at all.
  if (FDataFile->FileHeader().BlobFieldCount() > 0) CreateBlobFile();
}

void TKuraTableManager::CreateDataFile(const TKuraTableCreateParams& params) {
  FDataFile = std::make_unique<TKuraDataFile>(FErrorTableName, FDatabase->Registry(), this);
  PrepareFile(*FDataFile, DataFileName());
  std::shared_ptr<const TKuraPassword> password;
  if (params.Encrypted) {
    // The password is registered with the database first, and the shared data password is then
    // fetched from that registry. An unencrypted table passes a null password to CreateTable.
    FDatabase->Passwords().AddPassword(params.Password);
    password = FDatabase->Passwords().GetDataPassword(params.Password);
  }
  FDataFile->CreateTable(params.Fields, password, FDatabase->Signature());
  TKuraDataFileHeader& header = FDataFile->FileHeader();
  // Digest and Encrypted are read back from the header CreateTable just built, so the update keeps
  // them. A missing LastAutoIncID starts the counter at 0.
  header.UpdateHeader({.LocaleID = params.LocaleID,
                       .UserMajorVersion = params.UserMajorVersion,
                       .LastAutoIncID = params.LastAutoIncID.value_or(0),
                       .BlobBlockSize = params.BlobBlockSize,
                       .IndexPageSize = params.IndexPageSize,
                       .Description = params.Description,
                       .Digest = header.Header().Digest,
                       .Encrypted = header.Encrypted(),
                       .UserMinorVersion = params.UserMinorVersion});
  // The forced header write puts the updated header on disk before the index file is built from
  // it.
  FDataFile->FlushTable(true);
}

void TKuraTableManager::CreateIndexFile(const TKuraTableCreateParams& params) {
  const TKuraDataFileHeader& header = FDataFile->FileHeader();
  FIndexFile = std::make_unique<TKuraIndexFile>(FErrorTableName, FDatabase->Registry(), this);
  PrepareFile(*FIndexFile, IndexFileName());
  // Page size, locale and cipher come from the data header written moments before, so the index
  // file matches the data file's settings rather than reading params again.
  FIndexFile->SetTableContext(header.FieldDefinitions(), uint32_t(header.IndexPageSize()),
                              header.GetLocaleID(), FDataFile->Cipher());
  FIndexFile->CreateIndexFile(FDatabase->Signature());
  // With no primary key fields no primary index is added here.
  if (params.Primary.KeyFieldCount > 0) FIndexFile->AddPrimaryIndex(params.Primary);
  for (const TKuraIndexDefinition& definition : params.Secondary) {
    FIndexFile->AddSecondaryIndex(definition);
  }
  if (!params.TextIndexFields.empty()) FIndexFile->SetTextIndexFields(params.TextIndexFields);
  if (params.TextIndexParams) {
    // Only when full-text settings are given are they written, with their empty parts filled by
    // WithDefaults.
    TKuraTextIndexer::WriteParams(*FIndexFile, WithDefaults(*params.TextIndexParams));
  }
  FIndexFile->FlushIndex(true);
}

void TKuraTableManager::CreateBlobFile() {
  FBlobFile = std::make_unique<TKuraBlobFile>(
      FErrorTableName, FDataFile->FileHeader().BlobBlockSize(), FDatabase->Registry(), this);
  PrepareFile(*FBlobFile, BlobFileName());
  // The blob file shares the data file's cipher, so an encrypted table's blobs are encrypted with
  // the same key.
  FBlobFile->CreateBlobFile(FDataFile->Cipher(), FDatabase->Signature());
}

// --- Open and close ----------------------------------------------------------

void TKuraTableManager::OpenTable(bool systemOpen, bool doHeaderChecks) {
  // Each non-system open counts one use, even when the table is already open. The second open only
  // raises the count.
  if (!systemOpen) ++FUseCount;
  if (FIsOpen) return;
  try {
    // A read-only database makes the table read-only for good: nothing here resets FReadOnly when
    // the database becomes writable.
    if (FDatabase->ReadOnly()) FReadOnly = true;
    OpenFiles(doHeaderChecks);
  } catch (...) {
    // The use count taken above is given back, so a failed open leaves the count as it was before
    // the call.
    if (!systemOpen) --FUseCount;
    CloseFiles();
    throw;
  }
}

void TKuraTableManager::OpenFiles(bool doHeaderChecks) {
  // Reset on each open; RecreateIndexFile sets it again when the index had to be rebuilt.
  FMissingIndex = false;
  FDataFile = std::make_unique<TKuraDataFile>(FErrorTableName, FDatabase->Registry(), this);
  PrepareFile(*FDataFile, DataFileName());
  FDataFile->OpenTable(&FDatabase->Passwords(), FDatabase->Signature());
  OpenIndexFile();
  // The blob count comes from the data header read by OpenTable, so a table with no blob fields
  // never opens a blob file.
  if (FDataFile->FileHeader().BlobFieldCount() > 0) OpenBlobFile();
  for (const TKuraEngineFile* file : {static_cast<const TKuraEngineFile*>(FDataFile.get()),
                                      static_cast<const TKuraEngineFile*>(FIndexFile.get()),
                                      static_cast<const TKuraEngineFile*>(FBlobFile.get())}) {
    if (file == nullptr) continue;
    // One read-only or marked file makes the whole table read-only. Only a marked file sets
    // FMarkedReadOnly, and that flag later keeps AttachLocks from joining the database lock
    // manager.
    FReadOnly = FReadOnly || file->ReadOnly() || file->MarkedReadOnly();
    FMarkedReadOnly = FMarkedReadOnly || file->MarkedReadOnly();
  }
  // The settings are applied after all files exist, since the blob file is touched only when it
  // was opened.
  ApplyBufferSettings();
  AttachLocks();
  FIsOpen = true;
  // The headers are read again under the read lock, so that a writer in
  // another process is never caught half-way. That read is the change
  // check too (ReadHeadersUnderLock): the lock is taken without one.
  const TKuraTableLockManager* tableLocks = FLocks->TableLockManager();
  // A read lock already held on this table is left as it was. Only a lock taken by this call is
  // released afterwards, on both the success and the failure path.
  const bool heldBefore = tableLocks != nullptr && tableLocks->IsReadLocked();
  FLocks->ReadLockTableUnchecked();
  try {
    ReadHeadersUnderLock();
    if (doHeaderChecks) CheckHeaders();
  } catch (...) {
    if (!heldBefore) FLocks->ReadUnlockTable();
    throw;
  }
  if (!heldBefore) FLocks->ReadUnlockTable();
}

void TKuraTableManager::OpenIndexFile() {
  const TKuraDataFileHeader& header = FDataFile->FileHeader();
  FIndexFile = std::make_unique<TKuraIndexFile>(FErrorTableName, FDatabase->Registry(), this);
  PrepareFile(*FIndexFile, IndexFileName());
  FIndexFile->SetTableContext(header.FieldDefinitions(), uint32_t(header.IndexPageSize()),
                              header.GetLocaleID(), FDataFile->Cipher());
  try {
    FIndexFile->OpenIndexFile(FDatabase->Signature());
  } catch (const EKuraEngineError& e) {
    // Only a missing or unreadable index file is rebuilt; any other error, such as a wrong
    // password or a locked file, propagates and fails the open.
    if (e.ErrorCode() != KURA_OSENOENT && e.ErrorCode() != KURA_READERR) throw;
    RecreateIndexFile();
  }
}

// The index file is rebuilt empty with only the auto primary index; the
// opening cursor rebuilds that index from the records (MissingIndex).
void TKuraTableManager::RecreateIndexFile() {
  // Rebuilding writes a file, so it is refused on a table already known to be read-only. FReadOnly
  // at this point reflects only the database and SetReadOnly, because the per-file read-only flags
  // are merged after the index file opens.
  if (FReadOnly) Raise(KURA_OSEACCES);
  FIndexFile->CloseFile();
  // The exclusive mode is saved before creating and restored before the reopen, so the table's
  // sharing mode is kept whatever mode the creation step leaves behind.
  const bool exclusive = FIndexFile->Exclusive();
  FIndexFile->CreateIndexFile(FDatabase->Signature());
  FIndexFile->CloseFile();
  FIndexFile->SetExclusive(exclusive);
  FIndexFile->OpenIndexFile(FDatabase->Signature());
  // This flag makes CheckHeaders skip the index header check, since the empty file's definitions
  // cannot match the data file's.
  FMissingIndex = true;
}

void TKuraTableManager::OpenBlobFile() {
  FBlobFile = std::make_unique<TKuraBlobFile>(
      FErrorTableName, FDataFile->FileHeader().BlobBlockSize(), FDatabase->Registry(), this);
  PrepareFile(*FBlobFile, BlobFileName());
  FBlobFile->OpenBlobFile(FDataFile->Cipher(), FDatabase->Signature());
}

void TKuraTableManager::AttachLocks() {
  TKuraDatabaseLockManager& lockManager = FDatabase->LockManager();
  TKuraTableLockManager* tableLocks = nullptr;
  // Exclusive and marked read-only tables get no table lock manager. Their TKuraTableLocks is
  // built with a null manager and takes no shared lock-file locks.
  if (!FExclusive && !FMarkedReadOnly) tableLocks = &lockManager.AddTable(FTableName);
  FDetector = std::make_unique<TKuraChangeDetector>(
      FDataFile->FileHeader(), &FIndexFile->FileHeader(),
      FBlobFile ? &FBlobFile->FileHeader() : nullptr, [this] { FreeBuffers(); });
  FLocks = std::make_unique<TKuraTableLocks>(lockManager, tableLocks, *FDataFile, *FDetector,
                                             FErrorTableName, FReadOnly);
}

void TKuraTableManager::ApplyBufferSettings() {
  const TKuraBufferSettings& s = FDatabase->BufferSettings();
  FDataFile->SetBufferSettings(s.MaxDataBufferSize, s.MaxDataBufferCount);
  FIndexFile->SetBufferSettings(s.MaxIndexBufferSize, s.MaxIndexBufferCount);
  if (FBlobFile) FBlobFile->SetBufferSettings(s.MaxBlobBufferSize, s.MaxBlobBufferCount);
}

void TKuraTableManager::CloseTable(bool freeIfTemporary, bool systemClose) {
  // The count never goes below 0. A system close leaves it untouched but still continues to the
  // checks below.
  if (!systemClose && FUseCount > 0) --FUseCount;
  // Nothing is flushed or closed while a transaction is active or another user still holds the
  // table.
  if (FInTransaction || InUse() || !FIsOpen) return;
  // A temporary table being freed is deleted next: nothing it holds needs
  // writing.
  if (FTemporary && freeIfTemporary) {
    FreeBuffers();
  } else if (FExclusive && !FReadOnly) {
    WriteBuffers(false, false);
  }
  FLocks->ReleaseEverything();
  // When the database keeps tables open, a shared table keeps its files and FIsOpen after its
  // locks are released. A system close or an exclusive table always closes.
  if (FDatabase->KeepTablesOpen() && !systemClose && !FExclusive) return;
  CloseFiles();
}

// Locks go first: they refer to the data file and the database's lock
// manager. Closing never throws (a failed close has nothing left to undo).
void TKuraTableManager::CloseFiles() noexcept {
  // The detector goes after the locks and before the files, because both refer to file headers
  // that are destroyed below.
  FLocks.reset();
  FDetector.reset();
  for (TKuraEngineFile* file : {static_cast<TKuraEngineFile*>(FIndexFile.get()),
                                static_cast<TKuraEngineFile*>(FBlobFile.get()),
                                static_cast<TKuraEngineFile*>(FDataFile.get())}) {
    if (file == nullptr) continue;
    try {
      // Each file's close is tried even when an earlier one fails, and engine errors are dropped.
      file->CloseFile();
    } catch (const EKuraEngineError&) {
    }
  }
  FIndexFile.reset();
  FBlobFile.reset();
  FDataFile.reset();
  FIsOpen = false;
  // The transaction flag is cleared too, so a transaction still active when the files close ends
  // with neither commit nor rollback.
  FInTransaction = false;
}

// --- Delete, rename, empty ---------------------------------------------------

void TKuraTableManager::DeleteFiles(TKuraTableFileSet set) noexcept {
  TKuraFileRegistry& registry = FDatabase->Registry();
  const bool memory = FDatabase->InMemory();
  for (const std::string& name : {DataFileName(set), IndexFileName(set), BlobFileName(set)}) {
    // Missing files are skipped and the registry's return code is not checked, so this never
    // reports a failed delete.
    if (registry.FileExists(name, memory)) registry.DeleteFile(name, memory);
  }
}

void TKuraTableManager::MoveFiles(TKuraTableFileSet from, TKuraTableFileSet to) {
  TKuraFileRegistry& registry = FDatabase->Registry();
  const bool memory = FDatabase->InMemory();
  const std::string sources[] = {DataFileName(from), IndexFileName(from), BlobFileName(from)};
  const std::string targets[] = {DataFileName(to), IndexFileName(to), BlobFileName(to)};
  for (size_t i = 0; i < 3; ++i) {
    if (!registry.FileExists(sources[i], memory)) continue;
    // An existing target is deleted first, so the move replaces it. A source that does not exist
    // leaves its target untouched.
    if (registry.FileExists(targets[i], memory)) registry.DeleteFile(targets[i], memory);
    const int32_t rc = registry.RenameFile(sources[i], memory, targets[i]);
    // A negative return is a negated error code and is raised as is. Files moved before the
    // failing one stay moved.
    if (rc < 0) Raise(uint16_t(-rc));
  }
}

void TKuraTableManager::DeleteTable() {
  if (InUse() || FInTransaction) Raise(KURA_OSEACCES);
  CheckWritable();
  CloseFiles();
  TKuraFileRegistry& registry = FDatabase->Registry();
  const bool memory = FDatabase->InMemory();
  // Only the data file decides whether the table exists. Index and blob files alone without it
  // raise the not-found error.
  if (!registry.FileExists(DataFileName(), memory)) Raise(KURA_OSENOENT);
  CheckNotHeld();
  for (const std::string& name : {DataFileName(), IndexFileName(), BlobFileName()}) {
    if (!registry.FileExists(name, memory)) continue;
    const int32_t rc = registry.DeleteFile(name, memory);
    // Files are deleted in the order data, index, blob, and the first failure stops the loop.
    if (rc < 0) Raise(uint16_t(-rc));
  }
}

void TKuraTableManager::RenameTable(IKuraTableDatabase& newDatabase,
                                    const std::string& newTableName, bool backupExtensions) {
  if (InUse() || FInTransaction) Raise(KURA_OSEACCES);
  CheckWritable();
  CloseFiles();
  if (!FDatabase->Registry().FileExists(DataFileName(), FDatabase->InMemory())) {
    Raise(KURA_OSENOENT);
  }
  CheckNotHeld();
  const TKuraTableFileSet set =
      backupExtensions ? TKuraTableFileSet::Backup : TKuraTableFileSet::Normal;
  // This manager is never opened; it only supplies the target names in the new database, using
  // this table's temporary flag.
  TKuraTableManager target(newDatabase, newTableName, {}, FTemporary);
  const std::string sources[] = {DataFileName(), IndexFileName(), BlobFileName()};
  const std::string targets[] = {target.DataFileName(set), target.IndexFileName(set),
                                 target.BlobFileName(set)};
  TKuraFileRegistry& registry = FDatabase->Registry();
  for (size_t i = 0; i < 3; ++i) {
    if (!registry.FileExists(sources[i], FDatabase->InMemory())) continue;
    // The rename goes through the old database's registry and in-memory mode, so both databases
    // are assumed to share that mode.
    const int32_t rc = registry.RenameFile(sources[i], FDatabase->InMemory(), targets[i]);
    if (rc < 0) Raise(uint16_t(-rc));
  }
  FDatabase = &newDatabase;
  FTableName = newTableName;
  // The error name follows the new name even when it was set apart from the table name before.
  FErrorTableName = newTableName;
}

void TKuraTableManager::EmptyTable() {
  if (!FIsOpen) Raise(KURA_OSENOENT);
  CheckWritable();
  // Cached blocks are dropped before the headers are cleared, so no old block is written back over
  // the emptied table. The forced, synced write then stores the cleared headers.
  FreeBuffers();
  FDataFile->FileHeader().ClearHeader();
  FIndexFile->FileHeader().ClearHeader();
  if (FBlobFile) FBlobFile->FileHeader().ClearHeader();
  WriteBuffers(true, true);
}

void TKuraTableManager::EmptyIndex() {
  if (!FIsOpen) Raise(KURA_OSENOENT);
  CheckWritable();
  FIndexFile->FreeBuffers();
  FIndexFile->FileHeader().ClearHeader();
  // Forcing the data header also moves its update stamp, so other processes see that the index was
  // emptied.
  WriteBuffers(true, true);
}

std::string TKuraTableManager::IndexBackupName(const IKuraTableDatabase& backupDatabase) const {
  // The folder is the backup database's, but the extension comes from this table's database.
  return backupDatabase.Directory() + FTableName + FDatabase->Extensions().IndexBackup;
}

void TKuraTableManager::InternalBackupIndex(IKuraTableDatabase& backupDatabase) {
  if (!FIsOpen) Raise(KURA_OSENOENT);
  CheckWritable();
  // Dirty blocks and headers are written without a sync, so the copy holds the current index.
  WriteBuffers(true, false);
  FIndexFile->CopyToFile(IndexBackupName(backupDatabase));
}

void TKuraTableManager::InternalRestoreIndex(IKuraTableDatabase& backupDatabase, bool removeOnly,
                                             bool removeBackup) {
  const std::string backup = IndexBackupName(backupDatabase);
  // With removeOnly, or on a closed table, nothing is copied back and only the backup may be
  // deleted.
  if (!removeOnly && FIsOpen) {
    FIndexFile->FreeBuffers();
    FIndexFile->CopyFromFile(backup);
    FIndexFile->CloseFile();
    // Reopening reads the copied header and definitions, replacing what the open index file held
    // before the copy.
    FIndexFile->OpenIndexFile(FDatabase->Signature());
  }
  if (removeBackup && FDatabase->Registry().FileExists(backup, FDatabase->InMemory())) {
    const int32_t rc = FDatabase->Registry().DeleteFile(backup, FDatabase->InMemory());
    if (rc < 0) Raise(uint16_t(-rc));
  }
}

// --- Describing and replacing ---------------------------------------------

TKuraTableCreateParams TKuraTableManager::DescribeTable() const {
  if (!FIsOpen) Raise(KURA_OSENOENT);
  const TKuraDataFileHeader& header = FDataFile->FileHeader();
  TKuraTableCreateParams params;
  params.LocaleID = header.GetLocaleID();
  params.UserMajorVersion = header.UserMajorVersion();
  params.UserMinorVersion = header.UserMinorVersion();
  params.Fields = header.FieldDefinitions();
  const TKuraIndexDefinition& primary = FIndexFile->GetIndexDefinition(0);
  // A primary index on the single field -1 counts as the automatic one and is left out of the
  // description. A table re-created from it then gets no primary index added in CreateIndexFile.
  const bool autoPrimary = primary.KeyFieldCount == 1 && primary.KeyFields[0] == -1;
  if (!autoPrimary) params.Primary = primary;
  // Slots 1 up to and including IndexCount hold the secondary indexes: with IndexCount 2 the slots
  // read are 1 and 2.
  for (size_t slot = 1; slot <= FIndexFile->IndexCount(); ++slot) {
    params.Secondary.push_back(FIndexFile->GetIndexDefinition(slot));
  }
  const TKuraIndexDefinition& text = FIndexFile->GetIndexDefinition(TKuraIndexFile::TextSlot);
  // Only the first KeyFieldCount entries of the text slot are copied; a count of 0 gives an empty
  // list.
  params.TextIndexFields.assign(text.KeyFields.begin(),
                                text.KeyFields.begin() + text.KeyFieldCount);
  params.LastAutoIncID = header.Header().LastAutoIncID;
  params.BlobBlockSize = header.BlobBlockSize();
  params.IndexPageSize = header.IndexPageSize();
  params.Description = header.Description();
  params.Encrypted = header.Encrypted();
  if (header.Password() != nullptr) params.Password = header.Password()->Text();
  return params;
}

void TKuraTableManager::DiscardTable() noexcept {
  try {
    // Buffers are dropped rather than written. A failure doing so is ignored, since the files are
    // deleted anyway.
    FreeBuffers();
  } catch (const EKuraEngineError&) {
  }
  CloseFiles();
  // The use count is reset so that no later close or open relies on uses of the deleted files.
  FUseCount = 0;
  DeleteFiles(TKuraTableFileSet::Normal);
}

bool TKuraTableManager::FileSetExists(TKuraTableFileSet set) const {
  TKuraFileRegistry& registry = FDatabase->Registry();
  const bool memory = FDatabase->InMemory();
  return registry.FileExists(DataFileName(set), memory) ||
         registry.FileExists(IndexFileName(set), memory) ||
         registry.FileExists(BlobFileName(set), memory);
}

void TKuraTableManager::ReplaceFiles(const TKuraTableManager& newTable, bool keepBackups) {
  // The new table must be closed, because its files are about to be moved away from under it.
  if (newTable.IsOpen()) Raise(KURA_OSEACCES);
  CheckWritable();
  const bool wasOpen = FIsOpen;
  if (wasOpen) {
    // An open table can only be replaced when exclusive, so no other user has these files open. It
    // is written and closed first so its newest state is what goes to the backup names.
    if (!FExclusive) Raise(KURA_NEEDEXCLACCESS);
    WriteBuffers(false, false);
    CloseFiles();
  } else {
    CheckNotHeld();
  }
  try {
    // Leftover upgrade files from an earlier attempt are removed before staging, so the swap never
    // moves stale files into place.
    DeleteFiles(TKuraTableFileSet::Upgrade);
    StageFiles(newTable);
  } catch (...) {
    DeleteFiles(TKuraTableFileSet::Upgrade);
    // A failed staging removes the partly staged set and reopens the old files, still under their
    // own names.
    if (wasOpen) OpenFiles(true);
    throw;
  }
  SwapStagedFiles(keepBackups);
  // The use count is not touched, so the reopened table keeps the uses it had.
  if (wasOpen) OpenFiles(true);
}

// The new table's files under this table's upgrade names.
void TKuraTableManager::StageFiles(const TKuraTableManager& newTable) {
  const std::string sources[] = {newTable.DataFileName(), newTable.IndexFileName(),
                                 newTable.BlobFileName()};
  const std::string targets[] = {DataFileName(TKuraTableFileSet::Upgrade),
                                 IndexFileName(TKuraTableFileSet::Upgrade),
                                 BlobFileName(TKuraTableFileSet::Upgrade)};
  for (size_t i = 0; i < 3; ++i) {
    // Files the new table lacks, such as a blob file, are skipped, so the staged set can hold
    // fewer than three files.
    if (FDatabase->Registry().FileExists(sources[i], FDatabase->InMemory())) {
      MoveOrCopyFile(sources[i], targets[i]);
    }
  }
}

// A rename, or across file systems a copy and a delete.
void TKuraTableManager::MoveOrCopyFile(const std::string& from, const std::string& to) {
  TKuraFileRegistry& registry = FDatabase->Registry();
  const bool memory = FDatabase->InMemory();
  // A non-negative result means the rename worked and no copy is needed.
  if (registry.RenameFile(from, memory, to) >= 0) return;
  TKuraEngineFile source(registry);
  source.SetFileName(from);
  source.SetInMemory(memory);
  source.SetReadOnly(true);
  source.OpenFile();
  try {
    source.CopyToFile(to);
  } catch (...) {
    source.CloseFile();
    // A partial copy is deleted so that no half-written file is left under the target name.
    if (registry.FileExists(to, memory)) registry.DeleteFile(to, memory);
    throw;
  }
  source.CloseFile();
  // The source is deleted only after the copy has finished and the source file is closed.
  registry.DeleteFile(from, memory);
}

void TKuraTableManager::SwapStagedFiles(bool keepBackups) {
  // With keepBackups the old files always go to Backup, replacing older backups. Without it they
  // are parked only when no backup set exists, and otherwise deleted at once, with nothing to put
  // back on failure.
  const bool parkOld = keepBackups || !FileSetExists(TKuraTableFileSet::Backup);
  if (keepBackups) DeleteFiles(TKuraTableFileSet::Backup);
  try {
    if (parkOld) {
      MoveFiles(TKuraTableFileSet::Normal, TKuraTableFileSet::Backup);
    } else {
      DeleteFiles(TKuraTableFileSet::Normal);
    }
    MoveFiles(TKuraTableFileSet::Upgrade, TKuraTableFileSet::Normal);
  } catch (...) {
    if (parkOld) {
      DeleteFiles(TKuraTableFileSet::Normal);
      // The parked old files come back as the table's files, after any partly moved new files are
      // deleted.
      MoveFiles(TKuraTableFileSet::Backup, TKuraTableFileSet::Normal);
    }
    DeleteFiles(TKuraTableFileSet::Upgrade);
    throw;
  }
  // Parking was only for the moment of the swap, so the old files are removed once the new ones
  // are in place.
  if (!keepBackups && parkOld) DeleteFiles(TKuraTableFileSet::Backup);
}

// --- Buffers and headers -----------------------------------------------------

void TKuraTableManager::FlushBuffers(bool forceDataHeader, bool forceFlush) {
  // Returns without writing when the table is closed, read-only or inside a transaction.
  if (!FIsOpen || FReadOnly || FInTransaction) return;
  WriteBuffers(forceDataHeader, forceFlush);
}

// Data, index, blob. The data header's update stamp is what other
// processes watch, so it is written whenever anything else was: another
// header, or blocks alone (the commit of a transaction that only changed
// records, whose slots and index pages move no header counter; without
// the stamp another process would keep its cached blocks, read them as
// current and write over the change from them). A forced
// header write reaches the blob file only when that file has something to
// write: a post of a record without blob changes would otherwise rewrite
// the unchanged blob header and, under ForceBufferFlush, sync it (one of
// five syncs per durable insert).
//
// Syncs: only a forced flush (the caller's, or the session's
// ForceBufferFlush) promises the disk; it syncs each file's blocks before
// the header that counts them and the header after. An unforced flush
// hands the same writes to the operating system and syncs nothing (an
// intermediate commit of a long statement made four syncs for nothing
// the caller asked to be durable).
void TKuraTableManager::WriteBuffers(bool forceDataHeader, bool forceFlush) {
  const bool sync = forceFlush || FDatabase->ForceBufferFlush();
  const auto blockWrites = [this] {
    // The counters are widened to 64 bits before they are added, so the sum of three files' counts
    // cannot wrap.
    return uint64_t(FDataFile->Writes()) + FIndexFile->Writes() +
           (FBlobFile ? FBlobFile->Writes() : 0u);
  };
  const uint64_t writesBefore = blockWrites();
  const int32_t dataStamp = FDataFile->LastUpdateStamp();
  FDataFile->FlushTable(forceDataHeader, sync);
  const int32_t indexStamp = FIndexFile->LastUpdateStamp();
  FIndexFile->FlushIndex(forceDataHeader, sync);
  bool otherHeaders = FIndexFile->LastUpdateStamp() != indexStamp;
  if (FBlobFile) {
    const int32_t blobStamp = FBlobFile->LastUpdateStamp();
    FBlobFile->FlushBlobFile(forceDataHeader && FBlobFile->HasChanges(), sync);
    otherHeaders = otherHeaders || FBlobFile->LastUpdateStamp() != blobStamp;
  }
  const bool written = otherHeaders || blockWrites() != writesBefore;
  // For example, with writes 10 before and 12 after, and an unchanged data stamp, the data header
  // is written once more with force, so its stamp moves and other processes notice.
  if (written && FDataFile->LastUpdateStamp() == dataStamp) {
    FDataFile->FlushTable(true, sync);
  }
  // The final syncs run only for a forced flush, after every header is written.
  if (sync) {
    FDataFile->Flush();
    FIndexFile->Flush();
    if (FBlobFile) FBlobFile->Flush();
  }
}

void TKuraTableManager::FreeBuffers() {
  if (FDataFile) FDataFile->FreeBuffers();
  if (FIndexFile) FIndexFile->FreeBuffers();
  if (FBlobFile) FBlobFile->FreeBuffers();
}

void TKuraTableManager::ReadHeaders() {
  FDataFile->ReadHeader();
  FIndexFile->ReadHeader();
  if (FBlobFile) FBlobFile->ReadHeader();
}

// Each header once: the data header's bytes serve both as the change check
// against the header read before the lock (a change drops whatever the
// caches took meanwhile, caches first as in change detection) and as the
// header itself. The index and blob headers are read whatever the stamp
// says: the ones read before the lock may be older than the data header
// read with them, as a writer writes the data header first.
void TKuraTableManager::ReadHeadersUnderLock() {
  TKuraDataFileHeader& data = FDataFile->FileHeader();
  TKuraDataFileHeader::THeaderBytes bytes;
  // The header is read once. When it differs from the one read before the lock, the caches are
  // dropped before the new header is adopted.
  if (data.CheckForChanges(bytes)) FreeBuffers();
  data.AdoptHeader(bytes);
  FIndexFile->ReadHeader();
  if (FBlobFile) FBlobFile->ReadHeader();
}

void TKuraTableManager::CheckHeaders() {
  TKuraDataFileHeader& data = FDataFile->FileHeader();
  data.CheckHeader();
  if (!FMissingIndex) {
    // A rebuilt index is not checked against the data file's definitions, since its file was made
    // empty.
    FIndexFile->FileHeader().CheckHeader(data.FieldDefinitions(), data.IndexPageSize());
  }
  if (FBlobFile) FBlobFile->FileHeader().CheckHeader(data.BlobBlockSize());
}

void TKuraTableManager::SetBufferAll(bool value) {
  FDataFile->SetBufferAll(value);
  FIndexFile->SetBufferAll(value);
  if (FBlobFile) FBlobFile->SetBufferAll(value);
}

bool TKuraTableManager::WrittenTo() const {
  // The index file is assumed open whenever the data file is; with no data file the result is
  // false.
  return FDataFile && (FDataFile->WrittenTo() || FIndexFile->WrittenTo() ||
                       (FBlobFile && FBlobFile->WrittenTo()));
}

TKuraTableLockManager* TKuraTableManager::TableLockManager() const {
  return FLocks ? FLocks->TableLockManager() : nullptr;
}

std::shared_ptr<const TKuraPassword> TKuraTableManager::Password() const {
  return FDataFile ? FDataFile->FileHeader().SharedPassword() : nullptr;
}

// --- Record locks ----------------------------------------------------------

bool TKuraTableManager::LockRecord(uint32_t recordNumber) {
  if (!FIsOpen) Raise(KURA_OSENOENT);
  const bool changed = FLocks->LockRecord(recordNumber);
  // The hook runs only after the lock succeeded; a raising LockRecord skips it.
  FDatabase->RecordLockTrigger(0, recordNumber, FErrorTableName);
  return changed;
}

void TKuraTableManager::UnlockRecord(uint32_t recordNumber) {
  if (!FIsOpen) Raise(KURA_OSENOENT);
  FLocks->UnlockRecord(recordNumber);
  FDatabase->RecordLockTrigger(1, recordNumber, FErrorTableName);
}

// --- Transactions ------------------------------------------------------------

void TKuraTableManager::StartTransaction(bool restricted) {
  // Silently does nothing on a closed or read-only table or when a transaction is already active.
  if (!FIsOpen || FReadOnly || FInTransaction) return;
  // An exclusive table writes its pending blocks first, so a rollback drops only what the
  // transaction changed.
  if (FExclusive) WriteBuffers(false, false);
  FLocks->StartTransaction(restricted);
  FRestrictedTransaction = restricted;
  FInTransaction = true;
  // Buffer-all is switched on last, after the locks are in place.
  SetBufferAll(true);
}

// A failed commit leaves the table in the transaction: the dirty blocks
// stay queued and the locks stay held.
void TKuraTableManager::CommitTransaction(bool forceFlush, bool releaseLocks) {
  if (!FInTransaction) return;
  const bool writeLock = FRestrictedTransaction;
  // A restricted transaction writes its blocks under the table write lock, released even when the
  // write fails.
  if (writeLock) FLocks->WriteLockTable();
  try {
    WriteBuffers(false, forceFlush);
  } catch (...) {
    if (writeLock) FLocks->WriteUnlockTable();
    throw;
  }
  if (writeLock) FLocks->WriteUnlockTable();
  // Without releaseLocks the written transaction stays active, in buffer-all mode and holding its
  // locks.
  if (!releaseLocks) return;
  FLocks->EndTransaction();
  FInTransaction = false;
  SetBufferAll(false);
}

void TKuraTableManager::RollbackTransaction() {
  if (!FInTransaction) return;
  FreeBuffers();
  // The headers are re-read from disk after the caches are dropped, so counters changed inside the
  // transaction are undone.
  ReadHeaders();
  FLocks->EndTransaction();
  FInTransaction = false;
  SetBufferAll(false);
}

}  // namespace kura
