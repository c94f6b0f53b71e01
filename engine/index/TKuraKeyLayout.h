// TKuraKeyLayout: the shape of one index's keys and their comparison.
//
// A key image is KeySize bytes, zero-filled first:
//
//   | per key field, in order                 | bytes             |
//   |-----------------------------------------|-------------------|
//   | null byte (1 = value, 0 = NULL)         | 1                 |
//   | the field's key image                   | DataSize (8 BCD)  |
//   | record ID, non-unique indexes only      | 4, big-endian,    |
//   |                                         | top bit inverted  |
//
// Field images are built (TKuraKeyBuilder) so that plain byte order is the
// value order for every type except locale strings. Comparison therefore is
// one memcmp when the table's locale is 0 and no field descends; otherwise
// the key is cut into its fields and compared field by field:
//   - a string field under a non-zero locale compares its null byte, then
//     its two texts with the locale's collator (case-sensitive: the keys of
//     a case-insensitive index are already upper-cased), ties broken by
//     bytes so that the order is total and the same wherever it is used;
//   - any other field compares as unsigned bytes;
//   - a descending field inverts its result;
//   - bytes after the last field (the record-ID suffix) compare as bytes.
// A comparison over `length` < KeySize (a partial key) stops there.
//
// The full-text index ("Sys Text", 68 bytes) is laid out as three fields:
// bytes 0-2 (marker and field number) as bytes, the word (61 bytes) as a
// locale string, bytes 64-67 (record ID) as bytes.
//
// Immutable once built; safe to share between threads.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "engine/format/TKuraFieldDefinition.h"
#include "engine/format/TKuraIndexDefinition.h"
#include "engine/types/IKuraCollator.h"

namespace kura {

struct TKuraKeyField {
  int16_t FieldNumber = 0;  // -1 RecordID, -2 RecordHash
  uint8_t DataType = 0;
  uint8_t SubType = 0;
  uint16_t RecordOffset = 0;  // null byte in the record; the data follows
  uint16_t KeyOffset = 0;     // null byte in the key
  uint16_t ImageLength = 0;   // bytes after the null byte
  bool Descending = false;
  bool LocaleString = false;  // compared with the collator
};

class TKuraKeyLayout {
 public:
  static constexpr uint16_t PageHeaderSize = 13;
  static constexpr uint16_t MaxKeySize = 4106;
  static constexpr size_t TextWordOffset = 3;
  static constexpr size_t TextWordLength = 61;

  // The layout of `definition` over the table's fields. Raises 12292 for a
  // blob or unknown key field, 10026 for a key size that is 0, above 4106
  // or above a third of the page area; the definition's KeySize is not
  // trusted, it is computed. `collator` may be null for locale 0.
  static TKuraKeyLayout Build(const TKuraIndexDefinition& definition,
                              std::span<const TKuraFieldDefinition> fields, uint32_t pageSize,
                              std::shared_ptr<const IKuraCollator> collator,
                              const std::string& tableName);
  // The full-text index's layout.
  static TKuraKeyLayout BuildText(uint32_t pageSize, std::shared_ptr<const IKuraCollator> collator);
  // A layout of plain byte keys (benchmarks and tree tests).
  static TKuraKeyLayout Plain(uint16_t keySize, uint32_t pageSize, uint8_t compression, bool unique,
                              bool noKeyStatistics = false);

  // <0, 0, >0 over the first `length` bytes (KeySize when 0). Inline: the
  // byte-order case is the hot path of every search.
  int Compare(const uint8_t* a, const uint8_t* b, size_t length = 0) const {
    if (length == 0 || length > FKeySize) length = FKeySize;
    if (FPlainCompare) return std::memcmp(a, b, length);
    return CompareFields(a, b, length);
  }

  // Whether Compare is plain byte order (memcmp) over every key length.
  bool PlainCompare() const { return FPlainCompare; }
  uint16_t KeySize() const { return FKeySize; }
  uint32_t PageSize() const { return FPageSize; }
  uint16_t PageArea() const { return uint16_t(FPageSize - PageHeaderSize); }
  bool Unique() const { return FUnique; }
  uint8_t Compression() const { return FCompression; }
  bool NoKeyStatistics() const { return FNoKeyStatistics; }
  bool CaseInsensitive() const { return FCaseInsensitive; }
  bool LocaleDependent() const { return FLocaleDependent; }
  const std::vector<TKuraKeyField>& Fields() const { return FFields; }
  const IKuraCollator* Collator() const { return FCollator.get(); }
  // Entries per page (internal, uncompressed leaf).
  uint32_t InternalCapacity() const;
  uint32_t LeafCapacity() const;

  // Key size of `definition` over `fields`, 0 when a key field is missing
  // or a blob (the caller raises).
  static uint32_t ComputeKeySize(const TKuraIndexDefinition& definition,
                                 std::span<const TKuraFieldDefinition> fields);
  static uint16_t FieldImageLength(const TKuraFieldDefinition& field);

 private:
  int CompareFields(const uint8_t* a, const uint8_t* b, size_t length) const;
  int CompareText(const uint8_t* a, const uint8_t* b, size_t length) const;
  void Finish();

  std::vector<TKuraKeyField> FFields;
  std::shared_ptr<const IKuraCollator> FCollator;
  uint16_t FKeySize = 0;
  uint32_t FPageSize = 4096;
  uint8_t FCompression = 0;
  bool FUnique = true;
  bool FNoKeyStatistics = false;
  bool FCaseInsensitive = false;
  bool FPlainCompare = true;
  bool FLocaleDependent = false;
};

}  // namespace kura
