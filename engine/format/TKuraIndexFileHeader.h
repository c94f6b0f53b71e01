// TKuraIndexFileHeader: the header part of a table's index file: the
// 512-byte index header and the 32 index definitions, read, checked, changed
// and written through a TKuraHeaderIO.
//
// File layout:
//   0       index header (TKuraIndexHeader), one enciphered 512-byte buffer
//           when the table is encrypted
//   512     32 x 768 bytes of index definitions (slot 0 primary, 1..30
//           secondary, 31 full-text), one enciphered 24576-byte buffer
//   25088   index pages, page n at 25088 + (n - 1) x IndexPageSize
//
// The cipher is the data file's (TKuraDataFileHeader::Cipher()), so the data
// file is opened first; null for a plain table. A wrong cipher shows as a
// bad signature (12036), since the version and signature lie inside the
// first enciphered blocks.
//
// Opening (Open) writes nothing and checks: a file shorter than the header
// 12036; version and signature 12035 / 12036; IndexCount above 30, a file
// without the whole definition area or a malformed definition 8961.
//
// Not thread-safe: the owning table manager serialises its callers.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/crypto/TKuraTableCipher.h"
#include "engine/format/KuraFormatVersion.h"
#include "engine/format/TKuraFieldDefinition.h"
#include "engine/format/TKuraHeaderIO.h"
#include "engine/format/TKuraIndexDefinition.h"
#include "engine/format/TKuraIndexHeader.h"
#include "engine/format/TKuraRepairLog.h"

namespace kura {

class TKuraIndexFileHeader {
 public:
  static constexpr size_t MaxIndexCount = 30;
  static constexpr int64_t HeaderSize = 512 + int64_t(TKuraIndexDefinition::AreaSize);  // 25088
  static constexpr size_t PageHeaderSize = 13;
  static constexpr size_t MaxKeyLength = 4106;

  TKuraIndexFileHeader(TKuraHeaderIO& io, std::string tableName)
      : FIO(io), FTableName(std::move(tableName)) {}

  void SetCipher(const TKuraTableCipher* cipher) { FCipher = cipher; }
  void CreateHeader(const TKuraEngineSignature& signature);
  void Open(const TKuraEngineSignature& signature, const TKuraTableCipher* cipher);

  void ReadHeader();
  bool WriteHeader(bool forceHeader);
  void UpdateHeaderStamp();
  void ClearHeader();
  bool CheckForChanges();
  // The consistency checks against the table's fields and page size;
  // raises 8961 on the first failure.
  void CheckHeader(const std::vector<TKuraFieldDefinition>& fields, int32_t indexPageSize);
  // The same checks, each finding logged; unless verify-only, mended where
  // possible (a key field that does not exist or is a blob leaves its index,
  // an index whose key size is invalid is removed, a malformed full-text
  // definition is rebuilt) and the header and definitions written. Returns
  // whether the header was valid.
  bool RepairHeader(const std::vector<TKuraFieldDefinition>& fields, int32_t indexPageSize,
                    TKuraRepairLog& log);

  // Definitions.
  uint8_t IndexCount() const { return FHeader.IndexCount; }
  void SetIndexCount(uint8_t count);
  const TKuraIndexDefinition& GetIndexDefinition(size_t pos) const;
  void SetIndexDefinition(size_t pos, const TKuraIndexDefinition& definition);
  void UpdateIndexDefinition() { FDefinitionsDirty = true; }
  bool WriteDefinitions(bool force);
  int32_t GetRootPageNumber(size_t indexPos) const;
  void SetRootPageNumber(size_t indexPos, int32_t page);
  int32_t GetDataRootPageNumber(size_t indexPos) const;
  void SetDataRootPageNumber(size_t indexPos, int32_t page);
  int32_t GetNextFreePageNumber() const { return FHeader.NextFreePage; }
  void SetNextFreePageNumber(int32_t page);

  TKuraIndexHeader& Header() { return FHeader; }
  const TKuraIndexHeader& Header() const { return FHeader; }
  bool IsDirty() const { return FHeader.IsDirty; }
  bool DefinitionsDirty() const { return FDefinitionsDirty; }
  bool WrittenTo() const { return FWrittenTo; }
  // The file's size as Open saw it after reading the header (see the data
  // file header's SizeAtOpen).
  int64_t SizeAtOpen() const { return FSizeAtOpen; }

 private:
  [[noreturn]] void RaiseCorrupt() const;
  void ReadHeaderInto(TKuraIndexHeader& header);
  void ReadDefinitions();
  void CheckSlotRange(size_t pos) const;
  void CheckPagePointers(int32_t pagesUsed) const;
  void CheckDefinition(size_t slot, const std::vector<TKuraFieldDefinition>& fields,
                       int32_t indexPageSize) const;
  void CheckTextIndex(const std::vector<TKuraFieldDefinition>& fields) const;
  void RepairPagePointers(TKuraRepairLog& log);
  void RepairPrimary(const std::vector<TKuraFieldDefinition>& fields, int32_t indexPageSize,
                     TKuraRepairLog& log);
  void RepairKeyFields(size_t slot, const std::vector<TKuraFieldDefinition>& fields,
                       TKuraRepairLog& log);
  // False when the index in `slot` was removed.
  bool RepairSecondary(size_t slot, const std::vector<TKuraFieldDefinition>& fields,
                       int32_t indexPageSize, TKuraRepairLog& log);
  void RemoveSecondary(size_t slot);
  void RepairTextIndex(const std::vector<TKuraFieldDefinition>& fields, TKuraRepairLog& log);

  TKuraHeaderIO& FIO;
  std::string FTableName;
  const TKuraTableCipher* FCipher = nullptr;
  int64_t FSizeAtOpen = 0;
  TKuraIndexHeader FHeader;
  std::array<TKuraIndexDefinition, TKuraIndexDefinition::SlotCount> FDefinitions{};
  bool FDefinitionsDirty = false;
  bool FWrittenTo = false;
};

}  // namespace kura
