// The index file's header and index definitions; see TKuraIndexFileHeader.h.
#include "engine/format/TKuraIndexFileHeader.h"

#include <algorithm>
#include <memory>

#include "engine/error/EKuraEngineError.h"
#include "engine/error/TKuraErrorState.h"
#include "engine/format/KuraHeaderBlock.h"
#include "engine/format/KuraNameRules.h"
#include "engine/types/KuraDataTypes.h"

namespace kura {

namespace {

constexpr size_t kDefSize = TKuraIndexDefinition::Size;
constexpr size_t kTextSlot = TKuraIndexDefinition::TextIndexSlot;

}  // namespace

// Declared noreturn, so each caller's `if (...) RaiseCorrupt();` ends there; the error carries
// this table's name.
void TKuraIndexFileHeader::RaiseCorrupt() const {
  KuraRaise(KURA_HEADERCORRUPT, {.TableName = FTableName});
}

// Builds a new header in memory only: both dirty flags set here make the next WriteHeader and
// WriteDefinitions write it unforced. NextEndingPage 1 means no index pages yet, and slot 31 gets
// the empty full-text definition so CheckTextIndex accepts it.
void TKuraIndexFileHeader::CreateHeader(const TKuraEngineSignature& signature) {
  FHeader = TKuraIndexHeader{};
  FHeader.VersionNum = kKuraFormatVersion;
  FHeader.FileSignature = signature.Digest;
  FHeader.NextEndingPage = 1;
  FHeader.IsDirty = true;
  FDefinitions = {};
  FDefinitions[kTextSlot] = TKuraIndexDefinition::TextIndex({});
  FDefinitionsDirty = true;
}

void TKuraIndexFileHeader::ReadHeaderInto(TKuraIndexHeader& header) {
  KuraReadHeaderBlock(FIO, FCipher, header);
}

void TKuraIndexFileHeader::ReadHeader() {
  ReadHeaderInto(FHeader);
}

void TKuraIndexFileHeader::Open(const TKuraEngineSignature& signature,
                                const TKuraTableCipher* cipher) {
  // Set first because both the header block and the definition area are read through it.
  FCipher = cipher;
  // Read into a local so FHeader keeps its old value when any check below raises.
  TKuraIndexHeader header;
  KuraReadOpeningHeader(FIO, int64_t(TKuraIndexHeader::Size), FTableName,
                        [&] { ReadHeaderInto(header); });
  KuraCheckVersionAndSignature(header.VersionNum, header.FileSignature, signature, FTableName);
  FSizeAtOpen = FIO.GetSize();
  // HeaderSize is 512 + 24576 = 25088; a shorter file cannot hold the whole definition area that
  // ReadDefinitions reads next.
  if (header.IndexCount > MaxIndexCount || FSizeAtOpen < HeaderSize) RaiseCorrupt();
  FHeader = header;
  ReadDefinitions();
}

// The area is read whole (ReadAt fills it or raises), so it is not zeroed
// first: 24 KB at every open.
void TKuraIndexFileHeader::ReadDefinitions() {
  const auto storage = std::make_unique_for_overwrite<uint8_t[]>(TKuraIndexDefinition::AreaSize);
  const std::span<uint8_t> area(storage.get(), TKuraIndexDefinition::AreaSize);
  FIO.ReadAt(TKuraIndexHeader::Size, area);
  if (FCipher) FCipher->Decrypt(area);
  // Decoded into a local array and moved in only after all 32 slots decode, so a corrupt slot
  // leaves FDefinitions unchanged.
  std::array<TKuraIndexDefinition, TKuraIndexDefinition::SlotCount> definitions;
  for (size_t i = 0; i < definitions.size(); ++i) {
    const std::span<const uint8_t, kDefSize> bytes(area.data() + i * kDefSize, kDefSize);
    if (!definitions[i].Decode(bytes)) RaiseCorrupt();
  }
  FDefinitions = std::move(definitions);
  FDefinitionsDirty = false;
}

bool TKuraIndexFileHeader::WriteHeader(bool forceHeader) {
  if (!forceHeader && !FHeader.IsDirty) return false;
  // The stamp is raised on a copy that FHeader takes only after the write returns, so a raising
  // write leaves the stamp and dirty flag as they were; the IsDirty byte written is the value
  // before it is cleared.
  TKuraIndexHeader next = FHeader;
  ++next.UpdateStamp;
  KuraWriteHeaderBlock(FIO, FCipher, next);
  FHeader = next;
  FHeader.IsDirty = false;
  FWrittenTo = true;
  return true;
}

bool TKuraIndexFileHeader::WriteDefinitions(bool force) {
  if (!force && !FDefinitionsDirty) return false;
  // Zero-filled, and every slot, empty ones included, is encoded before anything is written, so a
  // name that makes Encode raise 10022 leaves the file untouched.
  std::vector<uint8_t> area(TKuraIndexDefinition::AreaSize);
  for (size_t i = 0; i < FDefinitions.size(); ++i) {
    FDefinitions[i].Encode(std::span<uint8_t, kDefSize>(area.data() + i * kDefSize, kDefSize),
                           FTableName);
  }
  // The whole 24576-byte area is enciphered in place as one buffer and written at offset 512,
  // right after the header block.
  if (FCipher) FCipher->Encrypt(area);
  FIO.WriteAt(TKuraIndexHeader::Size, area);
  FDefinitionsDirty = false;
  FWrittenTo = true;
  return true;
}

// WriteHeader raises the stamp again, so a call here followed by one write moves the stamp on by
// 2.
void TKuraIndexFileHeader::UpdateHeaderStamp() {
  ++FHeader.UpdateStamp;
  FHeader.IsDirty = true;
}

// Drops every index page by cutting the file back to 25088 bytes and resets the page bookkeeping;
// IndexCount, the signature and the definitions are kept, and nothing is written until
// WriteHeader.
void TKuraIndexFileHeader::ClearHeader() {
  FIO.Truncate(HeaderSize);
  FHeader.VersionNum = kKuraFormatVersion;
  FHeader.UpdateStamp = 0;
  FHeader.NextEndingPage = 1;
  FHeader.NextFreePage = 0;
  FHeader.RootPages = {};
  FHeader.DataRootPages = {};
  FHeader.IsDirty = true;
  FWrittenTo = true;
}

// Each header write raises the stamp, so a header written since this object last read or wrote its
// own shows a different stamp; a pending UpdateHeaderStamp also counts as a change.
bool TKuraIndexFileHeader::CheckForChanges() {
  TKuraIndexHeader onDisk;
  ReadHeaderInto(onDisk);
  return onDisk.UpdateStamp != FHeader.UpdateStamp;
}

// --- Definitions and page numbers --------------------------------------------

void TKuraIndexFileHeader::CheckSlotRange(size_t pos) const {
  if (pos >= TKuraIndexDefinition::SlotCount) {
    KuraRaise(KURA_OUTOFRANGE, {.TableName = FTableName});
  }
}

// Counts secondary indexes only, which occupy slots 1..IndexCount; slot 31 holds the full-text
// index.
void TKuraIndexFileHeader::SetIndexCount(uint8_t count) {
  if (count > MaxIndexCount) KuraRaise(KURA_INDEXLIMIT, {.TableName = FTableName});
  FHeader.IndexCount = count;
  FHeader.IsDirty = true;
}

const TKuraIndexDefinition& TKuraIndexFileHeader::GetIndexDefinition(size_t pos) const {
  CheckSlotRange(pos);
  return FDefinitions[pos];
}

void TKuraIndexFileHeader::SetIndexDefinition(size_t pos, const TKuraIndexDefinition& definition) {
  CheckSlotRange(pos);
  FDefinitions[pos] = definition;
  FDefinitionsDirty = true;
}

int32_t TKuraIndexFileHeader::GetRootPageNumber(size_t indexPos) const {
  CheckSlotRange(indexPos);
  return FHeader.RootPages[indexPos];
}

void TKuraIndexFileHeader::SetRootPageNumber(size_t indexPos, int32_t page) {
  CheckSlotRange(indexPos);
  FHeader.RootPages[indexPos] = page;
  FHeader.IsDirty = true;
}

int32_t TKuraIndexFileHeader::GetDataRootPageNumber(size_t indexPos) const {
  CheckSlotRange(indexPos);
  return FHeader.DataRootPages[indexPos];
}

void TKuraIndexFileHeader::SetDataRootPageNumber(size_t indexPos, int32_t page) {
  CheckSlotRange(indexPos);
  FHeader.DataRootPages[indexPos] = page;
  FHeader.IsDirty = true;
}

void TKuraIndexFileHeader::SetNextFreePageNumber(int32_t page) {
  FHeader.NextFreePage = page;
  FHeader.IsDirty = true;
}

// --- Header checks -----------------------------------------------------------

namespace {

const TKuraFieldDefinition* FieldByNumber(const std::vector<TKuraFieldDefinition>& fields,
                                          int16_t number) {
  for (const TKuraFieldDefinition& field : fields) {
    if (field.FieldNum == number) return &field;
  }
  return nullptr;
}

// Bytes the field takes in a key including its null byte; 0 for a field
// that cannot be a key field.
size_t KeyFieldBytes(const std::vector<TKuraFieldDefinition>& fields, int16_t number) {
  // RecordID takes 5 bytes and RecordHash 17; a BCD field takes 8 whatever its DataSize, plus the
  // null byte, so 9, and a field with DataSize 20 takes 21.
  if (number == -1) return 5;
  if (number == -2) return 17;
  const TKuraFieldDefinition* field = FieldByNumber(fields, number);
  if (field == nullptr || KuraIsBlobType(field->DataType)) return 0;
  return (field->DataType == dtBCD ? 8 : field->DataSize) + 1;
}

// 0 means no page; otherwise the page must be one in use. With NextEndingPage 5, pagesUsed is 4,
// so pointers 0..4 pass and 5 fails.
bool ValidPointer(int32_t page, int32_t used) {
  return page >= 0 && page <= used;
}

}  // namespace

void TKuraIndexFileHeader::CheckHeader(const std::vector<TKuraFieldDefinition>& fields,
                                       int32_t indexPageSize) {
  // IndexCount comes from the file when the header was re-read (ReadHeader).
  if (FHeader.NextEndingPage < 1 || FHeader.IndexCount > MaxIndexCount) RaiseCorrupt();
  // NextEndingPage was just checked to be at least 1, so pagesUsed is never negative here.
  CheckPagePointers(FHeader.NextEndingPage - 1);
  const TKuraIndexDefinition& primary = FDefinitions[0];
  if (!primary.IndexName.empty() || !primary.KeyUnique || primary.KeyFields[0] == 0) {
    RaiseCorrupt();
  }
  // Slot 0 is included, so IndexCount 2 checks slots 0, 1 and 2; slots above IndexCount up to 30
  // are not examined.
  for (size_t slot = 0; slot <= FHeader.IndexCount; ++slot) {
    CheckDefinition(slot, fields, indexPageSize);
  }
  CheckTextIndex(fields);
}

// All 32 slots are checked whatever IndexCount says, along with the free-chain head.
void TKuraIndexFileHeader::CheckPagePointers(int32_t pagesUsed) const {
  bool valid = ValidPointer(FHeader.NextFreePage, pagesUsed);
  for (size_t i = 0; i < TKuraIndexHeader::SlotCount; ++i) {
    valid = valid && ValidPointer(FHeader.RootPages[i], pagesUsed) &&
            ValidPointer(FHeader.DataRootPages[i], pagesUsed);
  }
  if (!valid) RaiseCorrupt();
}

void TKuraIndexFileHeader::CheckDefinition(size_t slot,
                                           const std::vector<TKuraFieldDefinition>& fields,
                                           int32_t indexPageSize) const {
  const TKuraIndexDefinition& definition = FDefinitions[slot];
  bool valid = definition.KeyFieldCount >= 1 &&
               definition.KeyFieldCount <= TKuraIndexDefinition::MaxKeyFields;
  if (slot > 0) {
    valid = valid && KuraIsValidName(definition.IndexName);
    for (size_t other = 1; other < slot; ++other) {
      valid = valid && !KuraSameName(FDefinitions[other].IndexName, definition.IndexName);
    }
  }
  size_t keyLength = 0;
  for (size_t i = 0; valid && i < TKuraIndexDefinition::MaxKeyFields; ++i) {
    const int16_t number = definition.KeyFields[i];
    const bool inList = i < definition.KeyFieldCount;
    // Exactly the first KeyFieldCount entries must be nonzero and every later one 0: KeyFieldCount
    // 2 with {3, 0, 5} fails at index 1.
    if (inList != (number != 0)) valid = false;  // the list ends at the first 0
    if (!inList) continue;
    const size_t bytes = KeyFieldBytes(fields, number);
    valid = valid && bytes > 0;
    keyLength += bytes;
  }
  // A key must fit three times into the page after its 13-byte page header: a 4096-byte page
  // leaves 4083, so keys up to 1361 bytes pass; a page size of 13 or less leaves 0 and every key
  // fails.
  const size_t pageBuffer =
      indexPageSize > int32_t(PageHeaderSize) ? size_t(indexPageSize) - PageHeaderSize : 0;
  valid = valid && keyLength >= 1 && keyLength <= MaxKeyLength && keyLength <= pageBuffer / 3;
  if (!valid) RaiseCorrupt();
}

void TKuraIndexFileHeader::CheckTextIndex(const std::vector<TKuraFieldDefinition>& fields) const {
  const TKuraIndexDefinition& text = FDefinitions[kTextSlot];
  // Unlike other slots, an empty field list passes; the fixed name, key size 68, full compression
  // and NoKeyStatistics are required, listed fields must be string fields and later entries 0.
  bool valid = text.IndexName == TKuraIndexDefinition::TextIndexName &&
               text.KeySize == TKuraIndexDefinition::TextIndexKeySize &&
               text.KeyCompressionType == kcFull && text.NoKeyStatistics;
  for (size_t i = 0; valid && i < TKuraIndexDefinition::MaxKeyFields; ++i) {
    const int16_t number = text.KeyFields[i];
    if (i >= text.KeyFieldCount) {
      valid = number == 0;
      continue;
    }
    const TKuraFieldDefinition* field = FieldByNumber(fields, number);
    valid = field != nullptr && KuraIsStringType(field->DataType, field->SubType);
  }
  if (!valid) RaiseCorrupt();
}

// --- Header repair -----------------------------------------------------------

namespace {

std::string SlotName(const TKuraIndexDefinition& definition, size_t slot) {
  return slot == 0 ? std::string("Primary") : definition.IndexName;
}

// The key length of a definition's listed fields; 0 when one is invalid.
size_t KeyLength(const TKuraIndexDefinition& d, const std::vector<TKuraFieldDefinition>& fields) {
  size_t length = 0;
  // KeyFieldCount is a byte and may exceed 128 in a damaged slot; the second bound keeps reads
  // inside KeyFields.
  for (size_t i = 0; i < d.KeyFieldCount && i < TKuraIndexDefinition::MaxKeyFields; ++i) {
    const size_t bytes = KeyFieldBytes(fields, d.KeyFields[i]);
    if (bytes == 0) return 0;
    length += bytes;
  }
  return length;
}

bool KeyLengthFits(size_t length, int32_t indexPageSize) {
  constexpr size_t kPageHeader = TKuraIndexFileHeader::PageHeaderSize;
  const size_t pageBuffer =
      indexPageSize > int32_t(kPageHeader) ? size_t(indexPageSize) - kPageHeader : 0;
  return length >= 1 && length <= TKuraIndexFileHeader::MaxKeyLength && length <= pageBuffer / 3;
}

}  // namespace

bool TKuraIndexFileHeader::RepairHeader(const std::vector<TKuraFieldDefinition>& fields,
                                        int32_t indexPageSize, TKuraRepairLog& log) {
  // Each mend happens only when log.Report returns true for its finding. The count is clamped
  // first so the secondary loop below stays within slots 1..30.
  if (FHeader.IndexCount > MaxIndexCount && log.Report("Invalid index count in table header")) {
    FHeader.IndexCount = MaxIndexCount;
  }
  if (FHeader.NextEndingPage < 1 && log.Report("Physical index page count not correct")) {
    FHeader.NextEndingPage = 1;
  }
  RepairPagePointers(log);
  // The primary's key list is filtered first so RepairPrimary judges its key length on the fields
  // that remain.
  RepairKeyFields(0, fields, log);
  RepairPrimary(fields, indexPageSize, log);
  // The slot advances only when its index was kept; a removal shifts the next index into the same
  // slot and lowers IndexCount, so that slot is examined again.
  for (size_t slot = 1; slot <= FHeader.IndexCount;) {
    if (RepairSecondary(slot, fields, indexPageSize, log)) ++slot;
  }
  RepairTextIndex(fields, log);
  // Written only when something was mended: the definitions first, then the header, whose write
  // raises the stamp.
  if (log.Fixed()) {
    FHeader.IsDirty = true;
    FDefinitionsDirty = true;
    WriteDefinitions(true);
    WriteHeader(true);
  }
  return log.Valid();
}

void TKuraIndexFileHeader::RepairPagePointers(TKuraRepairLog& log) {
  // NextEndingPage may still be below 1 when its mend was declined, so the limit is floored at 0.
  const int32_t pagesUsed = std::max(FHeader.NextEndingPage - 1, 0);
  if (!ValidPointer(FHeader.NextFreePage, pagesUsed) &&
      log.Report("Invalid free index page pointer")) {
    FHeader.NextFreePage = 0;
  }
  for (size_t i = 0; i < TKuraIndexHeader::SlotCount; ++i) {
    const std::string slot = " of index slot " + std::to_string(i);
    if (!ValidPointer(FHeader.RootPages[i], pagesUsed) &&
        log.Report("Invalid root page pointer" + slot)) {
      FHeader.RootPages[i] = 0;
    }
    if (!ValidPointer(FHeader.DataRootPages[i], pagesUsed) &&
        log.Report("Invalid data root page pointer" + slot)) {
      FHeader.DataRootPages[i] = 0;
    }
  }
}

void TKuraIndexFileHeader::RepairPrimary(const std::vector<TKuraFieldDefinition>& fields,
                                         int32_t indexPageSize, TKuraRepairLog& log) {
  TKuraIndexDefinition& primary = FDefinitions[0];
  const bool keyOk = KeyLengthFits(KeyLength(primary, fields), indexPageSize);
  if (primary.IndexName.empty() && primary.KeyUnique && primary.KeyFields[0] != 0 && keyOk) {
    return;
  }
  if (!log.Report("Invalid primary index definition")) return;
  primary.IndexName.clear();
  primary.KeyUnique = true;
  // With no key field or a key that does not fit, the whole definition is replaced; KeySize 5 is
  // the RecordID key's length from KeyFieldBytes.
  if (primary.KeyFields[0] == 0 || !keyOk) {  // the automatic primary index on RecordID
    primary = TKuraIndexDefinition{};
    primary.KeyUnique = true;
    primary.KeyFieldCount = 1;
    primary.KeyFields[0] = -1;
    primary.KeySize = 5;
  }
}

void TKuraIndexFileHeader::RepairKeyFields(size_t slot,
                                           const std::vector<TKuraFieldDefinition>& fields,
                                           TKuraRepairLog& log) {
  TKuraIndexDefinition& d = FDefinitions[slot];
  const std::string index = " in index " + SlotName(d, slot);
  std::vector<int16_t> kept;
  size_t listed = 0;
  while (listed < TKuraIndexDefinition::MaxKeyFields && d.KeyFields[listed] != 0) ++listed;
  // listed counts the entries before the first 0; any nonzero entry after it is trailing and is
  // dropped by the rewrite below.
  const bool trailing = std::any_of(d.KeyFields.begin() + listed, d.KeyFields.end(),
                                    [](int16_t number) { return number != 0; });
  for (size_t i = 0; i < listed; ++i) {
    const int16_t number = d.KeyFields[i];
    // Of negative numbers only -1 (RecordID) and -2 (RecordHash) exist; positive ones must name a
    // table field.
    const bool exists = number < 0 ? number >= -2 : FieldByNumber(fields, number) != nullptr;
    // When Report declines a mend, the field falls through and is kept.
    if (!exists && log.Report("Invalid field number " + std::to_string(number) + index)) continue;
    if (exists && KeyFieldBytes(fields, number) == 0 &&
        log.Report("Invalid field type " + std::to_string(number) + index)) {
      continue;
    }
    kept.push_back(number);
  }
  // KeyFields {3, 99, 0, 7} with no field 99 gives listed 2, trailing true and kept {3}, so
  // KeyFieldCount becomes 1.
  if ((d.KeyFieldCount != kept.size() || trailing) &&
      log.Report("Invalid key field count of " + SlotName(d, slot))) {
    d.KeyFieldCount = uint8_t(kept.size());
  }
  if (log.VerifyOnly()) return;
  d.KeyFields = {};
  std::copy(kept.begin(), kept.end(), d.KeyFields.begin());
}

bool TKuraIndexFileHeader::RepairSecondary(size_t slot,
                                           const std::vector<TKuraFieldDefinition>& fields,
                                           int32_t indexPageSize, TKuraRepairLog& log) {
  TKuraIndexDefinition& d = FDefinitions[slot];
  bool duplicate = false;
  // Compared only against earlier slots, so of two indexes sharing a name the later one is
  // renamed, slot 3 becoming Repaired_Index3.
  for (size_t other = 1; other < slot; ++other) {
    duplicate = duplicate || KuraSameName(FDefinitions[other].IndexName, d.IndexName);
  }
  if ((!KuraIsValidName(d.IndexName) || duplicate) &&
      log.Report("Invalid index name in index slot " + std::to_string(slot))) {
    d.IndexName = "Repaired_Index" + std::to_string(slot);
  }
  RepairKeyFields(slot, fields, log);
  // A key that still does not fit after its fields are filtered removes the index; true is
  // returned when it was kept or its removal declined.
  if (KeyLengthFits(KeyLength(d, fields), indexPageSize)) return true;
  if (!log.Report("Invalid key size of " + d.IndexName)) return true;
  RemoveSecondary(slot);
  return false;
}

void TKuraIndexFileHeader::RemoveSecondary(size_t slot) {
  const size_t last = FHeader.IndexCount;
  // Slots slot+1..IndexCount move down one with their root pages and the last is cleared: with
  // IndexCount 3, removing slot 1 moves slots 2 and 3 to 1 and 2 and leaves IndexCount 2.
  for (size_t i = slot; i < last; ++i) {
    FDefinitions[i] = FDefinitions[i + 1];
    FHeader.RootPages[i] = FHeader.RootPages[i + 1];
  }
  FDefinitions[last] = TKuraIndexDefinition{};
  FHeader.RootPages[last] = 0;
  --FHeader.IndexCount;
}

void TKuraIndexFileHeader::RepairTextIndex(const std::vector<TKuraFieldDefinition>& fields,
                                           TKuraRepairLog& log) {
  try {
    CheckTextIndex(fields);
    return;
  } catch (const EKuraEngineError&) {
  }
  if (!log.Report("Invalid full text index definition")) return;
  const TKuraIndexDefinition& old = FDefinitions[kTextSlot];
  std::vector<int16_t> kept;
  // Only listed fields that still exist and are string fields are kept, in their old order, and
  // TextIndex rebuilds the definition from them.
  for (size_t i = 0; i < old.KeyFieldCount && i < TKuraIndexDefinition::MaxKeyFields; ++i) {
    const TKuraFieldDefinition* field = FieldByNumber(fields, old.KeyFields[i]);
    if (field && KuraIsStringType(field->DataType, field->SubType)) kept.push_back(field->FieldNum);
  }
  FDefinitions[kTextSlot] = TKuraIndexDefinition::TextIndex(kept);
}

}  // namespace kura
