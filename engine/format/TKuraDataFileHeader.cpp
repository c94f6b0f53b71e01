// The data file's header and field definitions; see TKuraDataFileHeader.h.
#include "engine/format/TKuraDataFileHeader.h"

#include <unicode/uloc.h>

#include <ctime>
#include <memory>

#include "engine/error/TKuraErrorState.h"
#include "engine/format/KuraFormatBytes.h"
#include "engine/format/KuraHeaderBlock.h"
#include "engine/format/KuraNameRules.h"
#include "engine/format/KuraValueTextRules.h"
#include "engine/types/KuraDataTypes.h"

namespace kura {

namespace {

constexpr size_t kDefSize = TKuraFieldDefinition::Size;

// The local date and time as a TDateTime (days since 1899-12-30).
double LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_gmtoff shifts UTC seconds to local time, and 25569 is the day number of 1970-01-01 counted
  // from 1899-12-30. For example, 43200 local seconds past the epoch gives 0.5 + 25569 = 25569.5.
  return double(now + local.tm_gmtoff) / 86400.0 + 25569.0;
}

bool LocaleInstalled(uint32_t localeID) {
  // LocaleID 0 always passes. Any other value must be mapped by ICU from an LCID to a non-empty
  // locale name.
  if (localeID == 0) return true;
  char name[ULOC_FULLNAME_CAPACITY];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = uloc_getLocaleForLCID(localeID, name, sizeof name, &status);
  return U_SUCCESS(status) && length > 0;
}

// RecordLength for the given data bytes: rounded up to a multiple of 8.
size_t RoundRecordLength(size_t bytes) {
  // Adding 7 before the integer division rounds up to a multiple of 8. Thirteen data bytes give 20
  // / 8 * 8 = 16, and 16 stays 16.
  return (bytes + 7) / 8 * 8;
}

}  // namespace

void TKuraDataFileHeader::RaiseCorrupt() const {
  KuraRaise(KURA_HEADERCORRUPT, {.TableName = FTableName});
}

void TKuraDataFileHeader::CreateHeader(const TKuraEngineSignature& signature) {
  // Starts an empty table: record numbers start at 1, so NextEndingRecord is 1. Both dirty flags
  // are set so that the first writes store the header and the definitions.
  FHeader = TKuraDataHeader{};
  FHeader.VersionNum = kKuraFormatVersion;
  FHeader.FileSignature = signature.Digest;
  FHeader.NextEndingRecord = 1;
  FHeader.BlobBlockSize = 512;
  FHeader.IndexPageSize = 4096;
  FHeader.IsDirty = true;
  FFields.clear();
  FPassword.reset();
  FDefinitionsDirty = true;
}

void TKuraDataFileHeader::ReadHeaderBytes(std::array<uint8_t, TKuraDataHeader::Size>& bytes) {
  FIO.ReadAt(0, bytes);
}

void TKuraDataFileHeader::ReadHeader() {
  THeaderBytes bytes;
  ReadHeaderBytes(bytes);
  AdoptHeader(bytes);
}

void TKuraDataFileHeader::AdoptHeader(const THeaderBytes& bytes) {
  TKuraDataHeader header;
  // Decoding into a local means a corrupt buffer raises without touching FHeader.
  if (!header.Decode(bytes)) RaiseCorrupt();
  FHeader = std::move(header);
}

void TKuraDataFileHeader::Open(const TKuraEngineSignature& signature,
                               TKuraPasswordList* passwords) {
  std::array<uint8_t, TKuraDataHeader::Size> bytes;
  // The data header block is read without any cipher. Only the definitions area that follows goes
  // through Cipher().
  KuraReadOpeningHeader(FIO, int64_t(TKuraDataHeader::Size), FTableName,
                        [&] { ReadHeaderBytes(bytes); });
  TMD5Digest fileSignature;
  // The version byte at 8 and the signature at 9..24 come straight from the raw bytes and are
  // checked before the full Decode. A foreign file therefore reports 12036 instead of a corrupt
  // header.
  std::copy_n(bytes.begin() + 9, fileSignature.size(), fileSignature.begin());
  KuraCheckVersionAndSignature(bytes[8], fileSignature, signature, FTableName);
  TKuraDataHeader header;
  if (!header.Decode(bytes)) RaiseCorrupt();
  FHeader = std::move(header);
  // Any password from an earlier open is dropped before the limit check and the password lookup,
  // either of which can raise.
  FPassword.reset();
  CheckOpenLimits();
  if (FHeader.Encrypted) {
    // An encrypted table needs a password list. The password is then found by the header's Digest
    // before ReadDefinitions deciphers the definitions area.
    if (passwords == nullptr) KuraRaise(KURA_NOTSUFFTABLERIGHTS, {.TableName = FTableName});
    FPassword = passwords->FindTablePassword(FHeader.Digest, FTableName);
  }
  ReadDefinitions();
}

void TKuraDataFileHeader::CheckOpenLimits() {
  // The limits hold a zero or oversized field count and a RecordLength that is zero or not a
  // multiple of 8 from reaching ReadDefinitions. RoundRecordLength only ever produces multiples of
  // 8.
  FSizeAtOpen = FIO.GetSize();
  if (FHeader.FieldCount == 0 || FHeader.FieldCount > MaxFieldCount || FHeader.RecordLength == 0 ||
      FHeader.RecordLength % 8 != 0 || FSizeAtOpen < HeaderSize()) {
    RaiseCorrupt();
  }
}

// The area is read whole (ReadAt fills it or raises), so it is not zeroed
// first.
void TKuraDataFileHeader::ReadDefinitions() {
  // FieldCount has already been bounded by CheckOpenLimits, so the area is at most MaxFieldCount
  // definitions.
  const size_t size = kDefSize * FHeader.FieldCount;
  const auto storage = std::make_unique_for_overwrite<uint8_t[]>(size);
  const std::span<uint8_t> area(storage.get(), size);
  FIO.ReadAt(TKuraDataHeader::Size, area);
  if (const TKuraTableCipher* cipher = Cipher()) cipher->Decrypt(area);
  std::vector<TKuraFieldDefinition> fields(FHeader.FieldCount);
  for (size_t i = 0; i < fields.size(); ++i) {
    const std::span<const uint8_t, kDefSize> bytes(area.data() + i * kDefSize, kDefSize);
    // Each definition is decoded from its own kDefSize slice. Any bad definition raises before
    // FFields is replaced.
    if (!fields[i].Decode(bytes)) RaiseCorrupt();
  }
  FFields = std::move(fields);
  FDefinitionsDirty = false;
}

bool TKuraDataFileHeader::WriteHeader(bool forceHeader) {
  if (!forceHeader && !FHeader.IsDirty) return false;
  TKuraDataHeader next = FHeader;
  next.UpdateStamp = FHeader.UpdateStamp + 1;
  // LastUpdated is set to the local time minus DateTimeBias on every write, forced or not.
  next.LastUpdated = LocalNow() - DateTimeBias;
  std::array<uint8_t, TKuraDataHeader::Size> bytes;
  // Unlike the blob header, this block is encoded and written without a cipher.
  next.Encode(bytes);
  FIO.WriteAt(0, bytes);  // the cached header changes only once written
  FHeader = std::move(next);
  FHeader.IsDirty = false;
  FWrittenTo = true;
  return true;
}

bool TKuraDataFileHeader::WriteDefinitions(bool force) {
  if (!force && !FDefinitionsDirty) return false;
  // All definitions are encoded into one buffer and enciphered as a whole, mirroring
  // ReadDefinitions, which deciphers the whole area at once.
  std::vector<uint8_t> area(kDefSize * FFields.size());
  for (size_t i = 0; i < FFields.size(); ++i) {
    FFields[i].Encode(std::span<uint8_t, kDefSize>(area.data() + i * kDefSize, kDefSize),
                      FTableName);
  }
  if (const TKuraTableCipher* cipher = Cipher()) cipher->Encrypt(area);
  FIO.WriteAt(TKuraDataHeader::Size, area);
  FDefinitionsDirty = false;
  FWrittenTo = true;
  return true;
}

void TKuraDataFileHeader::UpdateHeaderStamp() {
  // Only the cached stamp and the dirty flag change. The following WriteHeader adds one more, so
  // the stamp on disk then rises by 2.
  ++FHeader.UpdateStamp;
  FHeader.IsDirty = true;
}

void TKuraDataFileHeader::ClearHeader() {
  // Resets only the record counters; the field layout, locale, sizes and password are kept. The
  // file is cut to HeaderSize(), dropping every record.
  FIO.Truncate(HeaderSize());
  FHeader.UpdateStamp = 0;
  FHeader.NextFreeRecord = 0;
  FHeader.NextEndingRecord = 1;
  FHeader.LastRecordID = 0;
  FHeader.LastAutoIncID = 0;
  FHeader.RecordCount = 0;
  FHeader.IsDirty = true;
  FWrittenTo = true;
}

bool TKuraDataFileHeader::CheckForChanges() {
  THeaderBytes bytes;
  return CheckForChanges(bytes);
}

bool TKuraDataFileHeader::CheckForChanges(THeaderBytes& bytes) {
  ReadHeaderBytes(bytes);
  // Only the 4-byte stamp at offset 0 is compared. This overload hands back the bytes it read, so
  // a caller can pass them to AdoptHeader without a second read.
  return int32_t(KuraGetLE(bytes, 0, 4)) != FHeader.UpdateStamp;
}

void TKuraDataFileHeader::UpdateHeader(const THeaderUpdate& update) {
  FHeader.LocaleID = update.LocaleID;
  FHeader.UserMajorVersion = update.UserMajorVersion;
  FHeader.LastAutoIncID = update.LastAutoIncID;
  FHeader.BlobBlockSize = update.BlobBlockSize;
  FHeader.IndexPageSize = update.IndexPageSize;
  // An over-long description is cut to 100 bytes at a UTF-8 boundary instead of being refused.
  FHeader.Description = std::string(KuraFitUtf8(update.Description, 100));
  FHeader.Digest = update.Digest;
  FHeader.Encrypted = update.Encrypted;
  FHeader.UserMinorVersion = update.UserMinorVersion;
  FHeader.IsDirty = true;
}

void TKuraDataFileHeader::SetPassword(std::shared_ptr<const TKuraPassword> password) {
  FPassword = std::move(password);
  // A null password turns encryption off and zeroes Digest. The definitions are marked dirty so
  // that they are written again under the new setting.
  FHeader.Encrypted = FPassword != nullptr;
  FHeader.Digest = FPassword ? FPassword->CheckValue() : TMD5Digest{};
  FHeader.IsDirty = true;
  FDefinitionsDirty = true;
}

void TKuraDataFileHeader::SetTablePassword(const std::string& text, TKuraPasswordList& passwords) {
  // The text is checked before it is added to the list, so an invalid password raises with nothing
  // changed.
  TKuraPassword::CheckPasswordText(text, FTableName);
  passwords.AddPassword(text);
  SetPassword(passwords.GetDataPassword(text));
}

// --- Definitions -----------------------------------------------------------

namespace {

void RaiseField(uint16_t code, const TKuraFieldDefinition& field, const std::string& table) {
  KuraRaise(code, {.TableName = table, .FieldName = field.FieldName});
}

bool ValueTextsValid(const TKuraFieldDefinition& field) {
  for (const std::string* text : {&field.Default, &field.Minimum, &field.Maximum}) {
    if (!KuraIsValidValueText(field.DataType, field.SubType, *text)) return false;
  }
  return true;
}

bool IsReservedName(const std::string& name) {
  // These names are refused for fields because GetFieldNumber answers -1 and -2 for them.
  return KuraSameName(name, "RecordID") || KuraSameName(name, "RecordHash");
}

// The creation-time checks of one field; see SetFieldDefinitions.
void CheckNewField(const TKuraFieldDefinition& field, std::span<const TKuraFieldDefinition> before,
                   const std::string& table) {
  bool duplicate = false;
  // Only earlier fields are compared, so of two fields with the same name it is the second that
  // raises.
  for (const TKuraFieldDefinition& other : before) {
    duplicate = duplicate || KuraSameName(other.FieldName, field.FieldName);
  }
  // The checks raise in this order: name, then type, length, decimals and compression, then value
  // texts. A field with several faults reports the first of these.
  if (!KuraIsValidName(field.FieldName) || IsReservedName(field.FieldName) || duplicate) {
    RaiseField(KURA_INVALIDFIELDNAME, field, table);
  }
  const bool typeOk = KuraIsValidType(field.DataType, field.SubType) &&
                      KuraIsValidLength(field.DataType, field.SubType, field.Length);
  const bool decimalsOk =
      field.DataType == dtBCD ? field.Decimals <= kKuraBcdMaxScale : field.Decimals == 0;
  const bool compressionOk =
      field.Compression == 0 || (KuraIsBlobType(field.DataType) && field.Compression <= 9);
  if (!typeOk || !decimalsOk || !compressionOk) RaiseField(KURA_INVALIDFLDTYPE, field, table);
  if (!ValueTextsValid(field)) RaiseField(KURA_INVALIDVCHKSTRUCT, field, table);
}

}  // namespace

void TKuraDataFileHeader::SetFieldDefinitions(std::vector<TKuraFieldDefinition> fields) {
  // Nothing is stored until every field and both limits below have passed.
  if (fields.empty() || fields.size() > MaxFieldCount) {
    KuraRaise(KURA_FLDLIMIT, {.TableName = FTableName});
  }
  size_t offset = FirstFieldOffset;
  size_t blobFields = 0;
  for (size_t i = 0; i < fields.size(); ++i) {
    TKuraFieldDefinition& field = fields[i];
    CheckNewField(field, std::span(fields).first(i), FTableName);
    // Fields are numbered from 1 and laid out back to back, each taking DataSize + 1 bytes. With
    // data sizes 4 and 8, the offsets are FirstFieldOffset and FirstFieldOffset + 5, and the end
    // is FirstFieldOffset + 14. The clamp keeps the cast from wrapping; a record that large is
    // refused by the length check below.
    field.FieldNum = int16_t(i + 1);
    field.DataSize = KuraDataSize(field.DataType, field.SubType, field.Length);
    field.DataDecimals = field.Decimals;
    field.Offset = uint16_t(std::min<size_t>(offset, UINT16_MAX));
    offset += field.DataSize + 1;
    if (KuraIsBlobType(field.DataType)) ++blobFields;
  }
  // The rounded length must fit MaxRecordLength, because the rounded value is what is stored in
  // the header.
  if (RoundRecordLength(offset) > MaxRecordLength) {
    KuraRaise(KURA_RECTOOBIG, {.TableName = FTableName});
  }
  if (blobFields > MaxBlobFieldCount) KuraRaise(KURA_BLOBLIMIT, {.TableName = FTableName});
  FFields = std::move(fields);
  FHeader.FieldCount = uint16_t(FFields.size());
  FHeader.BlobFieldCount = uint16_t(blobFields);
  FHeader.RecordLength = uint16_t(RoundRecordLength(offset));
  FHeader.IsDirty = true;
  FDefinitionsDirty = true;
}

const TKuraFieldDefinition& TKuraDataFileHeader::GetFieldDefinitionByPos(size_t pos) const {
  // Positions are 1-based, so pos 0 or any pos past the count raises.
  if (pos < 1 || pos > FFields.size()) {
    KuraRaise(KURA_OUTOFRANGE, {.TableName = FTableName});
  }
  return FFields[pos - 1];
}

const TKuraFieldDefinition* TKuraDataFileHeader::GetFieldDefinitionByNumber(
    int16_t fieldNum) const {
  // The search goes by the stored FieldNum rather than by position, so a number that is not
  // present, including -1 and -2, gives nullptr.
  for (const TKuraFieldDefinition& field : FFields) {
    if (field.FieldNum == fieldNum) return &field;
  }
  return nullptr;
}

const TKuraFieldDefinition* TKuraDataFileHeader::GetFieldDefinitionByName(
    const std::string& name) const {
  for (const TKuraFieldDefinition& field : FFields) {
    if (KuraSameName(field.FieldName, name)) return &field;
  }
  return nullptr;
}

int16_t TKuraDataFileHeader::GetFieldNumber(const std::string& name) const {
  // An unknown name answers 0, which SetFieldDefinitions never assigns because numbering starts at
  // 1.
  if (KuraSameName(name, "RecordID")) return -1;
  if (KuraSameName(name, "RecordHash")) return -2;
  const TKuraFieldDefinition* field = GetFieldDefinitionByName(name);
  return field ? field->FieldNum : 0;
}

void TKuraDataFileHeader::UpdateFieldDefinitionByPos(size_t pos,
                                                     const TKuraFieldDefinition& definition) {
  // The call is made only for its range check. The definition is then stored as given, with no
  // name or layout checks.
  GetFieldDefinitionByPos(pos);  // range check
  FFields[pos - 1] = definition;
  FDefinitionsDirty = true;
}

// --- Header checks -----------------------------------------------------------

void TKuraDataFileHeader::CheckHeader() {
  // The locale, field layout and record area are checked in that order, and the first failure
  // raises.
  if (!LocaleInstalled(FHeader.LocaleID)) {
    KuraRaise(KURA_CANNOTLOADLDDRV, {.TableName = FTableName});
  }
  CheckFieldLayout();
  CheckRecordArea();
}

void TKuraDataFileHeader::CheckFieldLayout() const {
  size_t offset = FirstFieldOffset;
  size_t blobFields = 0;
  for (size_t i = 0; i < FFields.size(); ++i) {
    const TKuraFieldDefinition& field = FFields[i];
    bool duplicate = false;
    for (size_t j = 0; j < i; ++j) {
      // Unlike creation, the open-time checks also reject a repeated FieldNum. They require each
      // stored Offset, DataSize and FieldNum to equal what SetFieldDefinitions would have
      // computed.
      duplicate = duplicate || FFields[j].FieldNum == field.FieldNum ||
                  KuraSameName(FFields[j].FieldName, field.FieldName);
    }
    const bool valid =
        KuraIsValidName(field.FieldName) && !duplicate && field.DataType != 0 &&
        KuraIsValidType(field.DataType, field.SubType) &&
        KuraIsValidLength(field.DataType, field.SubType, field.Length) &&
        field.DataSize == KuraDataSize(field.DataType, field.SubType, field.Length) &&
        (field.DataType == dtBCD || field.Decimals == 0) && ValueTextsValid(field) &&
        field.Offset == offset && field.FieldNum == int16_t(i + 1);
    if (!valid) RaiseCorrupt();
    offset += field.DataSize + 1;
    if (KuraIsBlobType(field.DataType)) ++blobFields;
  }
  // The record length and the blob field count are recomputed from the fields and must match the
  // header exactly.
  if (FHeader.RecordLength != RoundRecordLength(offset) || FHeader.BlobFieldCount != blobFields) {
    RaiseCorrupt();
  }
}

void TKuraDataFileHeader::CheckRecordArea() const {
  const int64_t area = FIO.GetSize() - HeaderSize();
  // A RecordLength of 16 with 48 bytes past the header gives 3 records, so NextEndingRecord must
  // be 4 and NextFreeRecord 0..3. The zero test guards the modulo.
  if (area < 0 || FHeader.RecordLength == 0 || area % FHeader.RecordLength != 0) RaiseCorrupt();
  const int64_t records = area / FHeader.RecordLength;
  if (FHeader.NextEndingRecord != records + 1 || FHeader.NextFreeRecord < 0 ||
      FHeader.NextFreeRecord > records) {
    RaiseCorrupt();
  }
}

// --- Header repair -----------------------------------------------------------

bool TKuraDataFileHeader::RepairHeader(TKuraRepairLog& log) {
  if (!LocaleInstalled(FHeader.LocaleID)) {
    // A missing locale is reported with false as the second argument and is never mended.
    log.Report("Locale " + std::to_string(FHeader.LocaleID) + " not installed", false);
  }
  // The definitions are written before the header, and both only when the log records a fix.
  for (size_t pos = 1; pos <= FFields.size(); ++pos) RepairField(pos, log);
  RepairLayout(log);
  RepairRecordArea(log);
  if (log.Fixed()) {
    WriteDefinitions(true);
    WriteHeader(true);
  }
  return log.Valid();
}

void TKuraDataFileHeader::RepairField(size_t pos, TKuraRepairLog& log) {
  TKuraFieldDefinition& field = FFields[pos - 1];
  const std::string which = " for field " + std::to_string(pos);
  // A wrong field number is reset to the field's position. A field whose type or length is invalid
  // stops there, with its value texts and decimals left alone because they cannot be judged
  // without a valid type.
  if (field.FieldNum != int16_t(pos) && log.Report("Invalid field number" + which)) {
    field.FieldNum = int16_t(pos);
  }
  RepairFieldName(pos, log);
  if (!KuraIsValidType(field.DataType, field.SubType) ||
      !KuraIsValidLength(field.DataType, field.SubType, field.Length)) {
    log.Report("Invalid data type" + which, false);
    return;
  }
  const std::pair<const char*, std::string*> texts[] = {{"default value", &field.Default},
                                                        {"minimum value", &field.Minimum},
                                                        {"maximum value", &field.Maximum}};
  for (const auto& [name, text] : texts) {
    if (!KuraIsValidValueText(field.DataType, field.SubType, *text) &&
        log.Report(std::string("Invalid ") + name + which)) {
      // Clearing an invalid default, minimum or maximum leaves the empty text, which is valid for
      // every type.
      text->clear();
    }
  }
  if (field.DataType != dtBCD && field.Decimals != 0 && log.Report("Invalid decimals" + which)) {
    // DataDecimals is zeroed together with Decimals so the two stay equal, as SetFieldDefinitions
    // sets them.
    field.Decimals = field.DataDecimals = 0;
  }
}

void TKuraDataFileHeader::RepairFieldName(size_t pos, TKuraRepairLog& log) {
  TKuraFieldDefinition& field = FFields[pos - 1];
  bool duplicate = false;
  // Only earlier fields are compared, so of two fields with the same name the later one is
  // renamed.
  for (size_t j = 0; j + 1 < pos; ++j) {
    duplicate = duplicate || KuraSameName(FFields[j].FieldName, field.FieldName);
  }
  if (KuraIsValidName(field.FieldName) && !duplicate) return;
  if (!log.Report("Invalid or duplicate field name for field " + std::to_string(pos))) return;
  // Tries Repaired_Fld<pos>, then Repaired_Fld<pos>_1, _2 and so on until no field has that name.
  // Field 3 becomes Repaired_Fld3, or Repaired_Fld3_1 if that name is taken.
  for (int attempt = 0;; ++attempt) {
    std::string name = "Repaired_Fld" + std::to_string(pos);
    if (attempt > 0) name += "_" + std::to_string(attempt);
    if (GetFieldDefinitionByName(name) == nullptr) {
      field.FieldName = name;
      return;
    }
  }
}

void TKuraDataFileHeader::RepairLayout(TKuraRepairLog& log) {
  size_t offset = FirstFieldOffset;
  size_t blobFields = 0;
  bool offsetsOk = true;
  for (const TKuraFieldDefinition& field : FFields) {
    // DataSize is recomputed from type, subtype and length, and the offsets must run back to back
    // from FirstFieldOffset.
    const uint16_t dataSize = KuraDataSize(field.DataType, field.SubType, field.Length);
    offsetsOk = offsetsOk && field.Offset == offset && field.DataSize == dataSize;
    offset += dataSize + 1;
    if (KuraIsBlobType(field.DataType)) ++blobFields;
  }
  // If any offset or size is wrong, the offsets of every field are rebuilt, not only the bad ones.
  if (!offsetsOk && log.Report("Invalid field offsets in table header")) {
    size_t next = FirstFieldOffset;
    for (TKuraFieldDefinition& field : FFields) {
      field.DataSize = KuraDataSize(field.DataType, field.SubType, field.Length);
      field.Offset = uint16_t(std::min<size_t>(next, UINT16_MAX));
      next += field.DataSize + 1;
    }
  }
  const size_t recordLength = RoundRecordLength(offset);
  // The second argument is true only when the recomputed length fits MaxRecordLength. The header
  // field is set whenever Report returns true.
  if (FHeader.RecordLength != recordLength &&
      log.Report("Invalid physical record length in table header",
                 recordLength <= MaxRecordLength)) {
    FHeader.RecordLength = uint16_t(recordLength);
  }
  if (FHeader.BlobFieldCount != blobFields &&
      log.Report("Invalid BLOB field count in table header")) {
    FHeader.BlobFieldCount = uint16_t(blobFields);
  }
}

void TKuraDataFileHeader::RepairRecordArea(TKuraRepairLog& log) {
  if (FHeader.RecordLength == 0) return;  // reported above, cannot be fixed
  // The area is clamped at 0 so that a file shorter than HeaderSize() counts as no records. A
  // partial record at the end is cut off before the records are counted.
  int64_t area = std::max<int64_t>(FIO.GetSize() - HeaderSize(), 0);
  if (area % FHeader.RecordLength != 0 &&
      log.Report("Physical records not aligned on even record size boundaries")) {
    area -= area % FHeader.RecordLength;
    FIO.Truncate(HeaderSize() + area);
  }
  const int64_t records = area / FHeader.RecordLength;
  if (FHeader.NextEndingRecord != records + 1 && log.Report("Physical record count not correct")) {
    FHeader.NextEndingRecord = int32_t(records + 1);
  }
  if ((FHeader.NextFreeRecord < 0 || FHeader.NextFreeRecord > records) &&
      log.Report("Invalid next free record pointer")) {
    FHeader.NextFreeRecord = 0;
  }
}

}  // namespace kura
