// TKuraRecordFields: reading and writing field values in a record image
// (a slot's bytes, RecordLength long) by the table's field definitions.
//
// Each stored field is DataSize + 1 bytes at its definition's Offset: the
// null-indicator byte (1 = value, 0 = null) and the value bytes, encoded by
// the engine's value codec. Rules applied when a value is put:
//
//   null value      value bytes zeroed, indicator 0; a blob field keeps its
//                   8 reference bytes
//   string          case-mapped by CharCase (1 lower, 2 upper), cut to
//                   DataSize - 1 bytes at a character boundary, trailing
//                   spaces removed unless the subtype is 31 (CHAR) or the
//                   caller keeps them; empty text is stored as null
//   boolean         any non-zero value stored as 1
//   blob            only through PutBlobReference (the blob layer owns it)
//   others          DataSize bytes copied, indicator 1
//
// Blob reference (the 8 value bytes of a type 3 field):
//
//   | Offset | Size | Meaning                                     |
//   |--------|------|---------------------------------------------|
//   | 0      | 4    | first blob block, signed; 0 = never written |
//   | 4      | 4    | blob signature                              |
//
// The record hash is the MD5 of bytes 25..RecordLength; in a table with
// blob fields it is taken over a copy in which every blob and hidden field
// (indicator and value) is zero, so a blob change alone keeps the hash.
//
// Stateless after construction; safe to share between threads.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/crypto/TKuraMD5.h"
#include "engine/format/TKuraFieldDefinition.h"
#include "engine/types/TKuraCaseMapper.h"
#include "engine/types/TKuraValue.h"

namespace kura {

struct TKuraBlobReference {
  int32_t FirstBlock = 0;
  int32_t Signature = 0;
  bool operator==(const TKuraBlobReference&) const = default;
};

class TKuraRecordFields {
 public:
  // `icuLocale` names the locale for CharCase ("" = root). Throws
  // std::out_of_range when a field's size does not match its type or it
  // does not lie inside the record.
  TKuraRecordFields(std::vector<TKuraFieldDefinition> fields, uint16_t recordLength,
                    const std::string& icuLocale = "");

  // Field positions are 1-based, as in the definitions.
  const TKuraFieldDefinition& Field(size_t pos) const;
  size_t FieldCount() const { return FFields.size(); }
  uint16_t RecordLength() const { return FRecordLength; }

  void PutField(std::span<uint8_t> record, size_t pos, const TKuraValue& value,
                bool keepSpaces = false) const;
  // PutField of a non-NULL string value for a string column, given its
  // UTF-8 bytes without an engine value; false, with nothing written, for a
  // column of another type.
  bool PutText(std::span<uint8_t> record, size_t pos, std::string_view text,
               bool keepSpaces = false) const;
  void PutNull(std::span<uint8_t> record, size_t pos) const;
  // A blob field's value is its 8-byte reference (see TKuraBlobReference).
  TKuraValue GetField(std::span<const uint8_t> record, size_t pos) const;
  bool IsNull(std::span<const uint8_t> record, size_t pos) const;

  TKuraBlobReference GetBlobReference(std::span<const uint8_t> record, size_t pos) const;
  // Sets the reference and the null indicator (hasData: the blob's length
  // is above 0).
  void PutBlobReference(std::span<uint8_t> record, size_t pos, const TKuraBlobReference& ref,
                        bool hasData) const;
  // Positions of the blob fields, in field order.
  const std::vector<size_t>& BlobFields() const { return FBlobFields; }

  TMD5Digest RecordHash(std::span<const uint8_t> record) const;

 private:
  uint8_t* FieldBytes(std::span<uint8_t> record, size_t pos) const;
  const uint8_t* FieldBytes(std::span<const uint8_t> record, size_t pos) const;
  void PutString(uint8_t* field, const TKuraFieldDefinition& def, std::string_view text,
                 bool keepSpaces) const;

  std::vector<TKuraFieldDefinition> FFields;
  uint16_t FRecordLength;
  TKuraCaseMapper FCaseMapper;
  std::vector<size_t> FBlobFields;
  std::vector<size_t> FHashMasked;  // blob and hidden fields (by offset), when the table has blobs
};

}  // namespace kura
