/*
 * Checks a table's field definitions against the record length once, then reads and writes values
 * in record images by 1-based field position. Each field is a null-indicator byte followed by
 * DataSize value bytes. Strings are case-mapped, cut and trimmed before they are stored, and blob
 * fields hold only a reference made of a first block and a signature. RecordHash digests the image
 * from the fields onward and, when the table has a blob field, counts blob and hidden fields as
 * zero bytes.
 */
#include "engine/records/TKuraRecordFields.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "engine/records/TKuraRecord.h"
#include "engine/types/KuraDataTypes.h"
#include "engine/types/KuraUtf8.h"
#include "engine/types/KuraValueCodec.h"

namespace kura {

TKuraRecordFields::TKuraRecordFields(std::vector<TKuraFieldDefinition> fields,
                                     uint16_t recordLength, const std::string& icuLocale)
    : FFields(std::move(fields)), FRecordLength(recordLength), FCaseMapper(icuLocale) {
  for (size_t pos = 1; pos <= FFields.size(); ++pos) {
    const TKuraFieldDefinition& def = FFields[pos - 1];
    // A field must start past the 25-byte prefix, end (indicator included) inside the record, and
    // have the DataSize its type gives; a bad definition throws before the object exists.
    if (size_t(def.Offset) + def.DataSize + 1 > recordLength || def.Offset < 25 ||
        def.DataSize == 0 || def.DataSize != KuraDataSize(def.DataType, def.SubType, def.Length)) {
      throw std::out_of_range("field outside the record");
    }
    if (def.DataType == dtBlob) FBlobFields.push_back(pos);
  }
  // With no blob field the mask stays empty, so hidden fields are hashed like any other field.
  if (FBlobFields.empty()) return;
  for (size_t pos = 1; pos <= FFields.size(); ++pos) {
    if (FFields[pos - 1].DataType == dtBlob || FFields[pos - 1].Hidden) FHashMasked.push_back(pos);
  }
  // RecordHash walks the mask front to back and needs it in offset order, not position order.
  std::sort(FHashMasked.begin(), FHashMasked.end(),
            [this](size_t a, size_t b) { return Field(a).Offset < Field(b).Offset; });
}

const TKuraFieldDefinition& TKuraRecordFields::Field(size_t pos) const {
  return FFields.at(pos - 1);
}

uint8_t* TKuraRecordFields::FieldBytes(std::span<uint8_t> record, size_t pos) const {
  if (record.size() < FRecordLength) throw std::out_of_range("record image too short");
  return record.data() + Field(pos).Offset;
}

const uint8_t* TKuraRecordFields::FieldBytes(std::span<const uint8_t> record, size_t pos) const {
  if (record.size() < FRecordLength) throw std::out_of_range("record image too short");
  return record.data() + Field(pos).Offset;
}

void TKuraRecordFields::PutString(uint8_t* field, const TKuraFieldDefinition& def,
                                  std::string_view text, bool keepSpaces) const {
  std::string mapped;
  if (def.CharCase == 1 || def.CharCase == 2) {
    mapped = def.CharCase == 2 ? FCaseMapper.Upper(text) : FCaseMapper.Lower(text);
    text = mapped;
  }
  text = KuraUtf8Cut(text, def.DataSize > 0 ? def.DataSize - 1u : 0u);
  if (def.SubType != sbFixedChar && !keepSpaces) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  }
  // Zeroing the whole field first leaves no bytes of a longer earlier value behind the text; e.g.
  // DataSize 11 and "abc  " (not fixed-char, keepSpaces off) give indicator 1, "abc" and 8 zero
  // bytes.
  std::memset(field, 0, def.DataSize + 1u);
  std::memcpy(field + 1, text.data(), text.size());
  // Empty text, or text starting with a NUL byte, is stored as null.
  field[0] = text.empty() || text[0] == '\0' ? 0 : 1;
}

void TKuraRecordFields::PutField(std::span<uint8_t> record, size_t pos, const TKuraValue& value,
                                 bool keepSpaces) const {
  const TKuraFieldDefinition& def = Field(pos);
  // The bytes are located before the null check, so a short image throws even when storing null.
  uint8_t* field = FieldBytes(record, pos);
  if (value.IsNull) return PutNull(record, pos);
  if (def.DataType == dtBlob) throw std::logic_error("blob fields take references only");
  if (def.DataType == dtString) return PutString(field, def, value.Text(), keepSpaces);
  if (def.DataType == dtBoolean) {
    return KuraEncodeField(TKuraValue::Boolean(value.AsInt64() != 0), field, def.DataSize);
  }
  KuraEncodeField(value, field, def.DataSize);
}

bool TKuraRecordFields::PutText(std::span<uint8_t> record, size_t pos, std::string_view text,
                                bool keepSpaces) const {
  const TKuraFieldDefinition& def = Field(pos);
  if (def.DataType != dtString) return false;
  PutString(FieldBytes(record, pos), def, text, keepSpaces);
  return true;
}

void TKuraRecordFields::PutNull(std::span<uint8_t> record, size_t pos) const {
  const TKuraFieldDefinition& def = Field(pos);
  uint8_t* field = FieldBytes(record, pos);
  field[0] = 0;
  // For a blob only the indicator is cleared; its reference bytes stay as they were.
  if (def.DataType != dtBlob) std::memset(field + 1, 0, def.DataSize);
}

TKuraValue TKuraRecordFields::GetField(std::span<const uint8_t> record, size_t pos) const {
  const TKuraFieldDefinition& def = Field(pos);
  return KuraDecodeField(FieldBytes(record, pos), def.DataType, def.SubType, def.DataSize,
                         def.DataDecimals);
}

bool TKuraRecordFields::IsNull(std::span<const uint8_t> record, size_t pos) const {
  return FieldBytes(record, pos)[0] == 0;
}

TKuraBlobReference TKuraRecordFields::GetBlobReference(std::span<const uint8_t> record,
                                                       size_t pos) const {
  if (Field(pos).DataType != dtBlob) throw std::logic_error("not a blob field");
  // The reference is read whatever the indicator says: first block at byte 1 of the field,
  // signature at byte 5.
  const uint8_t* value = FieldBytes(record, pos) + 1;
  return {static_cast<int32_t>(KuraGetInt(value, dtInteger)),
          static_cast<int32_t>(KuraGetInt(value + 4, dtInteger))};
}

void TKuraRecordFields::PutBlobReference(std::span<uint8_t> record, size_t pos,
                                         const TKuraBlobReference& ref, bool hasData) const {
  if (Field(pos).DataType != dtBlob) throw std::logic_error("not a blob field");
  uint8_t* field = FieldBytes(record, pos);
  field[0] = hasData ? 1 : 0;
  KuraPutInt(field + 1, dtInteger, ref.FirstBlock);
  KuraPutInt(field + 5, dtInteger, ref.Signature);
}

TMD5Digest TKuraRecordFields::RecordHash(std::span<const uint8_t> record) const {
  if (record.size() < FRecordLength) throw std::out_of_range("record image too short");
  const size_t from = TKuraRecord::FieldsOffset;
  // The slot prefix (status, number, ID, hash) is never hashed, so filling it in after the hash is
  // taken does not change the digest.
  if (FHashMasked.empty()) return KuraMD5(record.subspan(from, FRecordLength - from));
  // The masked fields (in offset order) are hashed as zero bytes: the
  // record is streamed through the digest piece by piece, never copied.
  static constexpr uint8_t kZeros[64] = {};
  TKuraMD5 md5;
  size_t at = from;
  for (size_t pos : FHashMasked) {
    const TKuraFieldDefinition& def = Field(pos);
    // The max() calls keep `at` from moving back when a masked field starts before the previous
    // one ends. Example: at 25 and a blob at offset 40 with DataSize 8 hash bytes 25-39 as they
    // are and bytes 40-48 as nine zeros, and at becomes 49.
    const size_t start = std::max<size_t>(at, def.Offset);
    const size_t end = std::max<size_t>(at, def.Offset + def.DataSize + 1u);
    md5.Update(record.subspan(at, start - at));
    for (size_t left = end - start; left > 0;) {
      const size_t step = std::min(left, sizeof kZeros);
      md5.Update(std::span<const uint8_t>(kZeros, step));
      left -= step;
    }
    at = end;
  }
  // The tail up to RecordLength, not to the span's end, so extra bytes in a longer image never
  // count.
  md5.Update(record.subspan(at, FRecordLength - at));
  return md5.Final();
}

}  // namespace kura
