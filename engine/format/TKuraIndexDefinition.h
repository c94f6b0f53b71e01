// TKuraIndexDefinition: one index slot of a table as stored in the index
// file. The 32 slots (0 primary, 1..30 secondary, 31 full-text "Sys Text")
// are 768 bytes each at offset 512, stored and enciphered as one 24576-byte
// buffer.
//
//   | Offset | Size | Member              | Meaning                               |
//   |--------|------|---------------------|---------------------------------------|
//   | 0      | 61   | IndexName           | short string; empty for the primary   |
//   | 61     | 2    | KeySize             | bytes per key                         |
//   | 63     | 1    | KeyForeign          | reserved, 0                           |
//   | 64     | 1    | KeyForeignRule      | reserved, 0                           |
//   | 65     | 61   | KeyForeignTable     | reserved, empty                       |
//   | 126    | 1    | KeyDescending       | Boolean: the whole index descends     |
//   | 127    | 1    | KeyCaseInsensitive  | Boolean                               |
//   | 128    | 1    | KeyUnique           | Boolean; always set for the primary   |
//   | 129    | 1    | KeyCompressionType  | 0 none, 1 dup-byte, 2 trail-byte, 3 full |
//   | 130    | 1    | KeyFieldCount       | 1..128                                |
//   | 131    | 128  | KeyDescendingFields | one Boolean per key field             |
//   | 259    | 256  | KeyFields           | 128 x int16 field numbers; -1 RecordID, -2 RecordHash |
//   | 515    | 1    | NoKeyStatistics     | Boolean                               |
//   | 516    | 1    | IndexChanged        | in memory only: stored as 0           |
//   | 517    | 1    | RemoveIndex         | in memory only: stored as 0           |
//   | 518    | 250  | (zero)              |                                       |
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace kura {

enum TKuraKeyCompression : uint8_t { kcNone = 0, kcDupByte = 1, kcTrailByte = 2, kcFull = 3 };

struct TKuraIndexDefinition {
  static constexpr size_t Size = 768;
  static constexpr size_t SlotCount = 32;
  static constexpr size_t AreaSize = Size * SlotCount;  // 24576
  static constexpr size_t NameWidth = 61;
  static constexpr size_t MaxNameLength = NameWidth - 1;
  static constexpr size_t MaxKeyFields = 128;
  static constexpr size_t PrimarySlot = 0;
  static constexpr size_t TextIndexSlot = 31;
  static constexpr uint16_t TextIndexKeySize = 68;
  static constexpr const char* TextIndexName = "Sys Text";

  std::string IndexName;
  uint16_t KeySize = 0;
  bool KeyForeign = false;
  uint8_t KeyForeignRule = 0;
  std::string KeyForeignTable;
  bool KeyDescending = false;
  bool KeyCaseInsensitive = false;
  bool KeyUnique = false;
  uint8_t KeyCompressionType = kcNone;
  uint8_t KeyFieldCount = 0;
  std::array<bool, MaxKeyFields> KeyDescendingFields{};
  std::array<int16_t, MaxKeyFields> KeyFields{};
  bool NoKeyStatistics = false;
  bool IndexChanged = false;  // in memory only
  bool RemoveIndex = false;   // in memory only

  // Raises 10022 naming the index and `tableName` when the name (or the
  // reserved foreign table name) does not fit; nothing is written then.
  void Encode(std::span<uint8_t, Size> out, const std::string& tableName) const;
  // False when a short string's length byte is out of range.
  bool Decode(std::span<const uint8_t, Size> in);

  // The well-formed full-text definition over `fieldNumbers` (may be empty).
  static TKuraIndexDefinition TextIndex(std::span<const int16_t> fieldNumbers);
};

}  // namespace kura
