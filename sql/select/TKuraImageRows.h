// TKuraImageRows: the rows of a canned result staged as record images in
// the result table's layout, for a query whose every result column is a
// plain copy of a source column (same type, subtype and size): each row's
// field bytes (null indicator and value) are copied from the source rows'
// images, with no value made, converted or freed per column.
//
// Staged rows lie one after the other in chunks of a power of two of rows
// (the largest that fits ChunkBytes, at least one; a row never straddles
// two), so a growing result never moves the rows staged before, and row i
// is found with a shift and a mask: Row and Add run once per row or more
// (sorting compares through Row), where a division would cost more than
// the row's copy.
//
// Staged row (RowSize bytes):
//
//   | offset                  | contents                                 |
//   |-------------------------|------------------------------------------|
//   | 0 .. FieldsOffset - 1   | zero (the slot prefix, set when written) |
//   | Offset of field i       | DataSize + 1 bytes of result column i    |
//
// Offsets are those a table of these fields gets (from FieldsOffset on,
// each field DataSize + 1 bytes after the one before), so a staged row is
// the result record up to its last field; the result table checks that
// its layout is this one before it takes rows as they are
// (TKuraResultTable::TakesImages).
//
// A source table that an outer join gives as a row of NULLs has a zeroed
// image (every indicator 0): its columns are copied as NULL.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/format/TKuraFieldDefinition.h"
#include "engine/records/TKuraRecordFields.h"

namespace kura {

class TKuraRowSource;

class TKuraImageRows {
 public:
  // `fields`: the result columns (their offsets are assigned here).
  explicit TKuraImageRows(std::vector<TKuraFieldDefinition> fields);

  // Result column `pos` (1-based) copies the field `source` (its
  // definition, with its offset) of the row source's table `table`; the
  // caller has checked that the two match (see the top).
  void CopyColumn(size_t pos, size_t table, const TKuraFieldDefinition& source);
  // Appends a row copied from the source's current joined row.
  void Add(const TKuraRowSource& source);
  size_t Count() const { return FCount; }
  std::span<const uint8_t> Row(size_t i) const {
    return {FChunks[i >> FChunkShift].get() + (i & FChunkMask) * FRowSize, FRowSize};
  }
  // The layout, for reading values out of the staged rows.
  const TKuraRecordFields& Fields() const { return *FFields; }
  uint16_t RowSize() const { return uint16_t(FRowSize); }
  // Keeps the first `count` rows of `order` (row order when empty), in
  // that order, in chunks of their own.
  void Keep(const std::vector<uint32_t>& order, size_t count);
  void Clear();

 private:
  struct TCopy {
    size_t Table = 0;
    uint16_t From = 0;  // offset in the source image
    uint16_t To = 0;    // offset in the staged row
    uint16_t Size = 0;  // indicator and value bytes
  };

  std::unique_ptr<TKuraRecordFields> FFields;
  std::vector<TCopy> FCopies;
  static constexpr size_t ChunkBytes = 256 * 1024;

  std::vector<std::unique_ptr<uint8_t[]>> FChunks;
  size_t FRowSize = 0;
  size_t FChunkRows = 1;  // rows per chunk: 1 << FChunkShift
  size_t FChunkShift = 0;
  size_t FChunkMask = 0;  // FChunkRows - 1
  size_t FCount = 0;
};

}  // namespace kura
