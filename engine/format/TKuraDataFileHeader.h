// TKuraDataFileHeader: the header part of a table's data file: the 512-byte
// data header and the field definitions, read, checked, changed and written
// through a TKuraHeaderIO. The data file of the record layer owns one and
// passes its header operations through.
//
// File layout:
//   0                      data header (TKuraDataHeader), never encrypted
//   512                    FieldCount x 768 bytes of field definitions,
//                          enciphered as ONE buffer when the table is encrypted
//   512 + 768 x FieldCount record slots, RecordLength bytes each
//
// Opening (Open) checks, in order, and writes nothing:
//   1. a file shorter than the 512-byte header is not a table file: 12036;
//   2. version and signature (KuraCheckVersionAndSignature): 12035 / 12036;
//   3. FieldCount 1..1024, RecordLength a non-zero multiple of 8, a valid
//      description and the whole definition area present: else 8961;
//   4. encrypted: the table's password from the session's list, asking for
//      one when none fits (TKuraPasswordList::FindTablePassword): 10498;
//   5. the field definitions are read, deciphered and decoded: 8961 when one
//      is malformed.
//
// Writing: header changes only mark the header dirty; WriteHeader(force)
// writes when forced or dirty (UpdateStamp + 1, LastUpdated := now) and
// WriteDefinitions(force) writes the definition area when forced or dirty.
//
// Not thread-safe: the owning table manager serialises its callers.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/crypto/TKuraPasswordList.h"
#include "engine/format/KuraFormatVersion.h"
#include "engine/format/TKuraDataHeader.h"
#include "engine/format/TKuraFieldDefinition.h"
#include "engine/format/TKuraHeaderIO.h"
#include "engine/format/TKuraRepairLog.h"

namespace kura {

class TKuraDataFileHeader {
 public:
  static constexpr size_t MaxFieldCount = 1024;
  static constexpr size_t MaxBlobFieldCount = 256;
  static constexpr size_t MaxRecordLength = 65534;
  static constexpr size_t FirstFieldOffset = 25;  // status, slot, record ID, hash
  static constexpr double DateTimeBias = 693594.0;

  TKuraDataFileHeader(TKuraHeaderIO& io, std::string tableName)
      : FIO(io), FTableName(std::move(tableName)) {}

  // CreateFile's header part: a fresh header in memory (nothing written).
  void CreateHeader(const TKuraEngineSignature& signature);
  // OpenFile's header part (see above). `passwords` may be null.
  void Open(const TKuraEngineSignature& signature, TKuraPasswordList* passwords);

  using THeaderBytes = std::array<uint8_t, TKuraDataHeader::Size>;

  void ReadHeader();
  // Takes header bytes read by CheckForChanges(bytes) as the cached header;
  // raises 8961 when they do not decode.
  void AdoptHeader(const THeaderBytes& bytes);
  bool WriteHeader(bool forceHeader);
  void UpdateHeaderStamp();
  void ClearHeader();
  bool CheckForChanges();
  // The same check, handing back the bytes it read: a change detector that
  // finds a change adopts them rather than reading the header a second time.
  bool CheckForChanges(THeaderBytes& bytes);
  // The consistency checks of the locale, the field definitions and the
  // record area (the file's size); raises 8961 (15878 for the locale) on
  // the first failure.
  void CheckHeader();
  // The same checks, each finding logged (TKuraRepairLog); unless the log is
  // verify-only the findings that can be mended are, and the header and
  // definitions are written. Returns whether the header was valid.
  bool RepairHeader(TKuraRepairLog& log);

  // Definitions.
  // Sets all definitions of a new table: numbers, offsets, data sizes,
  // RecordLength and BlobFieldCount. Raises 9492, 10038, 10000, 9477, 9498.
  void SetFieldDefinitions(std::vector<TKuraFieldDefinition> fields);
  bool WriteDefinitions(bool force);
  const std::vector<TKuraFieldDefinition>& FieldDefinitions() const { return FFields; }
  const TKuraFieldDefinition& GetFieldDefinitionByPos(size_t pos) const;  // 1-based
  const TKuraFieldDefinition* GetFieldDefinitionByNumber(int16_t fieldNum) const;
  const TKuraFieldDefinition* GetFieldDefinitionByName(const std::string& name) const;
  // The field number of `name`, -1 RecordID, -2 RecordHash, 0 when unknown.
  int16_t GetFieldNumber(const std::string& name) const;
  void UpdateFieldDefinitionByPos(size_t pos, const TKuraFieldDefinition& definition);

  struct THeaderUpdate {
    uint32_t LocaleID = 0;
    uint16_t UserMajorVersion = 0;
    int32_t LastAutoIncID = 0;
    int32_t BlobBlockSize = 512;
    int32_t IndexPageSize = 4096;
    std::string Description;
    TMD5Digest Digest{};
    bool Encrypted = false;
    uint16_t UserMinorVersion = 0;
  };
  void UpdateHeader(const THeaderUpdate& update);
  // An encrypted table's password (sets Digest and Encrypted, dirty); null
  // makes the table plain.
  void SetPassword(std::shared_ptr<const TKuraPassword> password);
  // Creating or restructuring an encrypted table: checks the password text
  // (10015: blank or over 128 characters), adds it to the session's list and
  // makes it the table's password.
  void SetTablePassword(const std::string& text, TKuraPasswordList& passwords);

  // Getters.
  TKuraDataHeader& Header() { return FHeader; }
  const TKuraDataHeader& Header() const { return FHeader; }
  const std::string& Description() const { return FHeader.Description; }
  double LastUpdated() const { return FHeader.LastUpdated + DateTimeBias; }
  bool Encrypted() const { return FHeader.Encrypted; }
  uint32_t GetLocaleID() const { return FHeader.LocaleID; }
  uint16_t UserMajorVersion() const { return FHeader.UserMajorVersion; }
  uint16_t UserMinorVersion() const { return FHeader.UserMinorVersion; }
  uint8_t VersionNum() const { return FHeader.VersionNum; }
  int32_t BlobBlockSize() const { return FHeader.BlobBlockSize; }
  int32_t IndexPageSize() const { return FHeader.IndexPageSize; }
  int32_t GetRecordCount() const { return FHeader.RecordCount; }
  uint16_t FieldCount() const { return FHeader.FieldCount; }
  uint16_t BlobFieldCount() const { return FHeader.BlobFieldCount; }
  int64_t HeaderSize() const { return 512 + 768 * int64_t(FHeader.FieldCount); }
  bool IsDirty() const { return FHeader.IsDirty; }
  bool DefinitionsDirty() const { return FDefinitionsDirty; }
  // The file's size as Open saw it after reading the header: enough to
  // check the header's counts against (the file cannot shrink while it is
  // open shared, and growth after the header was read is not counted).
  int64_t SizeAtOpen() const { return FSizeAtOpen; }
  bool WrittenTo() const { return FWrittenTo; }
  const TKuraPassword* Password() const { return FPassword.get(); }
  std::shared_ptr<const TKuraPassword> SharedPassword() const { return FPassword; }
  // The cipher of an encrypted table, else null (for the index and blob files).
  const TKuraTableCipher* Cipher() const { return FPassword ? &FPassword->Cipher() : nullptr; }
  const std::string& TableName() const { return FTableName; }

 private:
  [[noreturn]] void RaiseCorrupt() const;
  void ReadHeaderBytes(std::array<uint8_t, TKuraDataHeader::Size>& bytes);
  void CheckOpenLimits();
  void ReadDefinitions();
  void CheckFieldLayout() const;
  void CheckRecordArea() const;
  void RepairField(size_t pos, TKuraRepairLog& log);
  void RepairFieldName(size_t pos, TKuraRepairLog& log);
  void RepairLayout(TKuraRepairLog& log);
  void RepairRecordArea(TKuraRepairLog& log);

  TKuraHeaderIO& FIO;
  std::string FTableName;
  TKuraDataHeader FHeader;
  std::vector<TKuraFieldDefinition> FFields;
  std::shared_ptr<const TKuraPassword> FPassword;
  bool FDefinitionsDirty = false;
  int64_t FSizeAtOpen = 0;
  bool FWrittenTo = false;
};

}  // namespace kura
