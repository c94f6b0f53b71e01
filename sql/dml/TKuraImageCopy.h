// TKuraImageCopy: the columns of an INSERT ... SELECT row taken straight
// from a staged record image (TKuraImageRows) into the target's record
// image, with no value made, converted or freed per field.
//
// A column is copied only when storing its value could not change it: the
// staged column and the target column have the same type, size, decimals
// and subtype (auto-increment counts as none: a result column never
// carries it, and an integer is stored the same either way), neither is a
// blob, and a string column keeps its text as it is (CharCase 0). Anything
// else (conversions, other sizes, case mapping, blobs) is not copied; the
// statement then stores values instead.
//
// The bytes written are those the value path writes for the value read
// out of the staged field (TKuraRecordFields::GetField, then PutField),
// also for images no writer of this engine would leave behind:
//
//   | staged field       | target field                                   |
//   |--------------------|------------------------------------------------|
//   | indicator 0        | indicator 0, value bytes zero                  |
//   | boolean            | indicator 1, value 1 if any byte is set, else 0|
//   | string             | the text up to its first NUL, cut to           |
//   |                    | DataSize - 1 bytes at a character boundary,    |
//   |                    | trailing spaces dropped unless CHAR, zero      |
//   |                    | padded; empty text: indicator 0                |
//   | any other type     | indicator 1, value bytes as they are           |
//
// Everything else of the record (defaults of the columns not named, the
// slot prefix, the hash) is the cursor's, before and after the copy.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/format/TKuraFieldDefinition.h"

namespace kura {

class TKuraImageCopy {
 public:
  // Whether `staged` goes into `target` as it is (see the top).
  static bool Copyable(const TKuraFieldDefinition& staged, const TKuraFieldDefinition& target);

  // Adds the copy of staged field `staged` into field `target` (their
  // definitions with their offsets); false, adding nothing, when the two do
  // not match.
  bool AddColumn(const TKuraFieldDefinition& staged, const TKuraFieldDefinition& target);
  // Writes every added column of `row` into `record`, in the order added
  // (a column named twice keeps the later value). Throws std::out_of_range
  // when either image is too short for the columns.
  void Apply(std::span<const uint8_t> row, std::span<uint8_t> record) const;

 private:
  enum class TKind : uint8_t { Bytes, Boolean, String, FixedString };

  struct TColumn {
    uint16_t From = 0;      // null-indicator offset in the staged row
    uint16_t To = 0;        // null-indicator offset in the target record
    uint16_t DataSize = 0;  // value bytes
    TKind Kind = TKind::Bytes;
  };

  static void CopyString(const uint8_t* from, uint8_t* to, uint16_t dataSize, bool keepSpaces);

  std::vector<TColumn> FColumns;
  size_t FRowEnd = 0;     // bytes a staged row needs
  size_t FRecordEnd = 0;  // bytes a target record needs
};

}  // namespace kura
