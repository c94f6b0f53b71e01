/*
 * Upgrades an older-format table by copying its files aside, stamping the copies with the current
 * version and rebuilding a current table from them. Upgrade reads the raw data header and returns
 * false when the version is already current or newer. Otherwise MakeCopies writes the Upgrade-set
 * files and SetVersion patches each copy's header. BuildFromCopies then opens the copies as a
 * table, renames reserved fields, runs TKuraTableRebuilder::BuildTable and swaps the result in. A
 * failure closes the copies and deletes the Upgrade-set files.
 */
#include "engine/table/TKuraTableUpgrader.h"

#include <array>

#include "engine/error/EKuraEngineError.h"
#include "engine/error/TKuraErrorState.h"
#include "engine/format/KuraNameRules.h"
#include "engine/table/TKuraRecordCopier.h"
#include "engine/table/TKuraShiftedDatabase.h"
#include "engine/table/TKuraTableRebuilder.h"

namespace kura {

namespace {

// Position of the version byte within the 512 header bytes that SetVersion rewrites.
constexpr size_t VersionOffset = 8;

bool Reserved(const std::string& name) {
  return KuraCompareNames(name, "RecordID") == 0 || KuraCompareNames(name, "RecordHash") == 0;
}

bool NameTaken(const std::vector<TKuraFieldDefinition>& fields, const std::string& name) {
  for (const TKuraFieldDefinition& field : fields) {
    if (KuraCompareNames(field.FieldName, name) == 0) return true;
  }
  return false;
}

}  // namespace

TKuraTableUpgrader::TKuraTableUpgrader(IKuraTableDatabase& database, std::string tableName,
                                       IKuraTableDatabase& tempDatabase, std::string tempName,
                                       TKuraMaintenanceEvents events)
    : FDatabase(database),
      FTableName(std::move(tableName)),
      FTempDatabase(tempDatabase),
      FTempName(std::move(tempName)),
      FEvents(std::move(events)) {}

void TKuraTableUpgrader::RenameReservedFields(std::vector<TKuraFieldDefinition>& fields) {
  for (TKuraFieldDefinition& field : fields) {
    if (!Reserved(field.FieldName)) continue;
    const std::string base = field.FieldName;
    // Candidate names are checked against the whole list, including fields already renamed.
    // Example: {"RecordID", "RecordID_1"} turns the first field into "RecordID_2".
    for (int n = 1;; ++n) {
      const std::string name = base + "_" + std::to_string(n);
      if (NameTaken(fields, name)) continue;
      field.FieldName = name;
      break;
    }
  }
}

bool TKuraTableUpgrader::Upgrade() {
  TKuraTableManager table(FDatabase, FTableName);
  if (FDatabase.ReadOnly()) KuraRaise(KURA_OSEACCES, {.TableName = FTableName});
  // The header is read before the start line is logged, so an unreadable or foreign file raises
  // without any log line.
  const TKuraDataHeader header = ReadDataHeader(table);
  FEvents.Log(TKuraTableRebuilder::StartedLine("Upgrade", FTableName));
  if (header.VersionNum >= kKuraFormatVersion) {
    FEvents.Log("Table " + FTableName + " is already at the highest table version of " +
                KuraVersionToStr(kKuraFormatVersion));
    return false;
  }
  FEvents.Log("Upgrading table " + FTableName + " from table version " +
              KuraVersionToStr(header.VersionNum));
  // copies is opened only inside BuildFromCopies, which is why the cleanup tests IsOpen before
  // closing it.
  TKuraShiftedDatabase shifted(FDatabase);
  TKuraTableManager copies(shifted, FTableName);
  try {
    MakeCopies(table, header);
    BuildFromCopies(copies);
  } catch (...) {
    if (copies.IsOpen()) copies.CloseTable(false, false);
    // A separate manager deletes the Upgrade-set files, whatever point MakeCopies or
    // BuildFromCopies had reached.
    TKuraTableManager(FDatabase, FTableName).DeleteFiles(TKuraTableFileSet::Upgrade);
    throw;
  }
  FEvents.Log("Upgrade of table " + FTableName + " completed");
  return true;
}

TKuraDataHeader TKuraTableUpgrader::ReadDataHeader(TKuraTableManager& table) const {
  TKuraEngineFile file(FDatabase.Registry());
  file.SetFileName(table.DataFileName());
  file.SetInMemory(FDatabase.InMemory());
  file.SetReadOnly(true);
  file.OpenFile();
  std::array<uint8_t, TKuraDataHeader::Size> bytes{};
  const int64_t read = file.ReadAt(0, bytes.data(), int64_t(bytes.size()), true);
  file.CloseFile();
  TKuraDataHeader header;
  if (read != int64_t(bytes.size()) || !header.Decode(bytes) ||
      !FDatabase.Signature().Accepts(header.FileSignature) ||
      !KuraValidVersion(header.VersionNum)) {
    // A full header with an accepted signature but a newer version is returned rather than raised,
    // so Upgrade can log it as already current and return false. A short read always raises.
    if (read == int64_t(bytes.size()) && header.VersionNum > kKuraFormatVersion &&
        FDatabase.Signature().Accepts(header.FileSignature)) {
      return header;  // a newer table: refused by the caller
    }
    KuraRaise(KURA_BADSIGNATURE, {.TableName = FTableName});
  }
  return header;
}

void TKuraTableUpgrader::MakeCopies(TKuraTableManager& table, const TKuraDataHeader& header) {
  std::shared_ptr<const TKuraPassword> password;
  // The password is looked up by the header digest before any file is copied; without it the
  // upgrade stops with a rights error.
  if (header.Encrypted) {
    password = FDatabase.Passwords().FindTablePassword(header.Digest, FTableName);
    if (!password) KuraRaise(KURA_NOTSUFFTABLERIGHTS, {.TableName = FTableName});
  }
  TKuraFileRegistry& registry = FDatabase.Registry();
  const bool memory = FDatabase.InMemory();
  const std::pair<std::string, std::string> files[] = {
      {table.DataFileName(), table.DataFileName(TKuraTableFileSet::Upgrade)},
      {table.IndexFileName(), table.IndexFileName(TKuraTableFileSet::Upgrade)},
      {table.BlobFileName(), table.BlobFileName(TKuraTableFileSet::Upgrade)}};
  for (size_t i = 0; i < 3; ++i) {
    // A missing file is skipped rather than created.
    if (!registry.FileExists(files[i].first, memory)) continue;
    TKuraEngineFile source(registry);
    source.SetFileName(files[i].first);
    source.SetInMemory(memory);
    source.SetReadOnly(true);
    source.OpenFile();
    source.CopyToFile(files[i].second);
    source.CloseFile();
    // The data header is never enciphered; the index and blob headers are.
    SetVersion(files[i].second, i == 0 || !password ? nullptr : &password->Cipher());
  }
}

void TKuraTableUpgrader::SetVersion(const std::string& fileName,
                                    const TKuraTableCipher* cipher) const {
  TKuraEngineFile file(FDatabase.Registry());
  file.SetFileName(fileName);
  file.SetInMemory(FDatabase.InMemory());
  file.OpenFile();
  std::array<uint8_t, 512> bytes{};
  // A file shorter than 512 bytes is left unchanged. Otherwise the whole block is deciphered so
  // the byte can be set in plain form, then enciphered back before writing.
  if (file.ReadAt(0, bytes.data(), int64_t(bytes.size()), true) == int64_t(bytes.size())) {
    if (cipher != nullptr) cipher->Decrypt(bytes);
    bytes[VersionOffset] = kKuraFormatVersion;
    if (cipher != nullptr) cipher->Encrypt(bytes);
    file.WriteAt(0, bytes.data(), int64_t(bytes.size()));
  }
  file.CloseFile();
}

void TKuraTableUpgrader::BuildFromCopies(TKuraTableManager& copies) {
  copies.SetExclusive(true);
  copies.OpenTable(false, false);
  TKuraTableCreateParams params = copies.DescribeTable();
  // Only names change; fields keep their positions, so SameFields still maps each old field to
  // itself.
  RenameReservedFields(params.Fields);
  TKuraTableManager fresh(FTempDatabase, FTempName, {}, true);
  TKuraTableRebuilder::BuildTable(copies, fresh, params,
                                  TKuraRecordCopier::SameFields(params.Fields.size()),
                                  TKuraRecordCopier::PhysicalOrder(copies), FEvents);
  copies.CloseTable(false, false);
  TKuraTableManager table(FDatabase, FTableName);
  // The copies are closed and deleted before the swap; true keeps the old files under backup
  // names.
  table.DeleteFiles(TKuraTableFileSet::Upgrade);
  try {
    table.ReplaceFiles(fresh, true);
  } catch (...) {
    fresh.DiscardTable();
    throw;
  }
}

}  // namespace kura
