/*
 * Builds and runs a list of byte copies from staged record images into target records. AddColumn
 * admits a column pair only when Copyable finds their stored forms identical, and records how many
 * bytes each image must hold. Apply checks those lengths once, then copies each column by its
 * kind, rewriting booleans and strings the way storing their value would.
 */
#include "sql/dml/TKuraImageCopy.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "engine/types/KuraDataTypes.h"
#include "engine/types/KuraUtf8.h"

namespace kura {
namespace {

uint8_t StoredSubType(uint8_t subType) {
  // Auto-increment is compared as no subtype, so an auto-increment target still takes a staged
  // integer of the same type and size.
  return subType == sbAutoInc ? uint8_t(sbNone) : subType;
}

}  // namespace

bool TKuraImageCopy::Copyable(const TKuraFieldDefinition& staged,
                              const TKuraFieldDefinition& target) {
  if (staged.DataType != target.DataType || staged.DataType == dtBlob) return false;
  if (staged.DataSize != target.DataSize || staged.DataSize == 0) return false;
  if (StoredSubType(staged.SubType) != StoredSubType(target.SubType)) return false;
  // The target's stored decimals must also agree with its declared decimals.
  if (staged.Decimals != target.Decimals || target.DataDecimals != target.Decimals) return false;
  return target.DataType != dtString || target.CharCase == 0;
}

bool TKuraImageCopy::AddColumn(const TKuraFieldDefinition& staged,
                               const TKuraFieldDefinition& target) {
  if (!Copyable(staged, target)) return false;
  TColumn column{staged.Offset, target.Offset, target.DataSize, TKind::Bytes};
  if (target.DataType == dtBoolean) column.Kind = TKind::Boolean;
  if (target.DataType == dtString) {
    column.Kind = target.SubType == sbFixedChar ? TKind::FixedString : TKind::String;
  }
  FColumns.push_back(column);
  // A field is its indicator byte plus DataSize value bytes, so a field at offset 10 with size 4
  // needs an image of at least 15 bytes.
  FRowEnd = std::max<size_t>(FRowEnd, size_t(staged.Offset) + staged.DataSize + 1);
  FRecordEnd = std::max<size_t>(FRecordEnd, size_t(target.Offset) + target.DataSize + 1);
  return true;
}

void TKuraImageCopy::Apply(std::span<const uint8_t> row, std::span<uint8_t> record) const {
  // Checked once against the farthest column end, so the pointer arithmetic for every column below
  // stays inside both spans.
  if (row.size() < FRowEnd || record.size() < FRecordEnd) {
    throw std::out_of_range("record image too short for the copied columns");
  }
  for (const TColumn& column : FColumns) {
    const uint8_t* from = row.data() + column.From;
    uint8_t* to = record.data() + column.To;
    if (from[0] == 0) {
      std::memset(to, 0, column.DataSize + 1u);
      continue;
    }
    switch (column.Kind) {
      case TKind::Bytes:
        to[0] = 1;
        std::memcpy(to + 1, from + 1, column.DataSize);
        break;
      case TKind::Boolean:
        std::memset(to, 0, column.DataSize + 1u);
        to[0] = 1;
        // Any nonzero value byte stores true, so a staged byte of 2 still becomes 1.
        to[1] = std::any_of(from + 1, from + 1 + column.DataSize, [](uint8_t b) { return b != 0; });
        break;
      case TKind::String:
      case TKind::FixedString:
        CopyString(from, to, column.DataSize, column.Kind == TKind::FixedString);
        break;
    }
  }
}

// The rules of storing a string (TKuraRecordFields) applied to the text
// the staged field holds.
void TKuraImageCopy::CopyString(const uint8_t* from, uint8_t* to, uint16_t dataSize,
                                bool keepSpaces) {
  const char* chars = reinterpret_cast<const char*>(from + 1);
  // strnlen stops at dataSize when there is no NUL, so an unterminated value is read only to the
  // end of its field.
  std::string_view text(chars, strnlen(chars, dataSize));
  // Keeps at most dataSize - 1 bytes, cut back to a character boundary; with dataSize 5 at most 4
  // bytes remain.
  text = KuraUtf8Cut(text, dataSize > 0 ? dataSize - 1u : 0u);
  if (!keepSpaces) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  }
  std::memset(to, 0, dataSize + 1u);
  std::memcpy(to + 1, text.data(), text.size());
  // Text reduced to nothing is stored as null, with all value bytes already zero.
  to[0] = text.empty() ? 0 : 1;
}

}  // namespace kura
