/*
 * Builds a record's key image for one index: for each key field, a presence byte at its key offset
 * followed by the field's image, and for a non-unique index the record ID in the last four bytes.
 * The Put helpers write single values big-endian with sign handling, so unsigned byte order
 * follows value order and keys can be compared as bytes unless the layout says otherwise.
 * SameSource compares only the record bytes GetKeyValues reads, so a caller can skip building two
 * keys to compare them.
 */
#include "engine/index/TKuraKeyBuilder.h"

#include <bit>
#include <cstring>
#include <string>

#include "engine/types/KuraDataTypes.h"
#include "engine/types/KuraUtf8.h"
#include "engine/types/KuraValueCodec.h"
#include "engine/types/TKuraBcd.h"

namespace kura {

namespace {

// Most significant byte first: value 0x0102 over 2 bytes gives {0x01, 0x02}.
void PutBigEndian(uint8_t* out, uint64_t value, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) out[i] = uint8_t(value >> (8 * (bytes - 1 - i)));
}

std::string AsciiUpper(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  return result;
}

}  // namespace

void TKuraKeyBuilder::PutSigned32(uint8_t* out, int32_t value) {
  // Flipping the sign bit maps -1 (0xFFFFFFFF) to 0x7FFFFFFF and 0 to 0x80000000, so negatives
  // sort before non-negatives as unsigned bytes.
  PutBigEndian(out, uint32_t(value) ^ 0x80000000u, 4);
}

void TKuraKeyBuilder::PutSigned16(uint8_t* out, int16_t value) {
  PutBigEndian(out, uint16_t(value) ^ 0x8000u, 2);
}

void TKuraKeyBuilder::PutUnsigned16(uint8_t* out, uint16_t value) {
  PutBigEndian(out, value, 2);
}

void TKuraKeyBuilder::PutSigned64(uint8_t* out, int64_t value) {
  PutBigEndian(out, uint64_t(value) ^ 0x8000000000000000ull, 8);
}

void TKuraKeyBuilder::PutDouble(uint8_t* out, double value) {
  uint64_t bits = std::bit_cast<uint64_t>(value);
  // Non-negatives get the top bit set and sort above every negative. Negatives are fully inverted,
  // so larger magnitudes come first: -2.0 (0xC000…) becomes 0x3FFF…, below -1.0 (0xBFF0…), which
  // becomes 0x400F…. -0.0 passes the >= 0 test and gives the same image as +0.0.
  bits = value >= 0 ? bits | 0x8000000000000000ull : ~bits;
  PutBigEndian(out, bits, 8);
}

void TKuraKeyBuilder::PutCurrency(uint8_t* out, const uint8_t* bcd34) {
  TKuraBcd bcd;
  // A BCD value that does not decode is keyed as zero.
  if (!TKuraBcd::Decode(bcd34, bcd)) return PutSigned64(out, 0);
  TKuraBcd scaled;
  __int128 units = 0;
  // Rescaling to four decimals gives a count of ten-thousandths: 12.5 becomes 125000, then it is
  // clamped to the 64-bit range.
  if (bcd.Rescale(4, scaled) && scaled.ToScaled(units)) {
    constexpr __int128 kMax = INT64_MAX;
    constexpr __int128 kMin = INT64_MIN;
    units = units > kMax ? kMax : (units < kMin ? kMin : units);
  } else {
    units = bcd.IsNegative() ? INT64_MIN : INT64_MAX;  // beyond any 64-bit count
  }
  PutSigned64(out, int64_t(units));
}

void TKuraKeyBuilder::PutText(uint8_t* out, size_t length, std::string_view text) const {
  // Zeroing first pads the image and keeps a terminator. The early return keeps length - 1 below
  // from wrapping.
  std::memset(out, 0, length);
  if (length == 0) return;
  std::string upper;
  if (FLayout.CaseInsensitive()) {
    upper = FLayout.Collator() ? FLayout.Collator()->Upper(text) : AsciiUpper(text);
    text = upper;
  }
  // Cuts on whole UTF-8 characters to at most length - 1 bytes, so the last byte stays zero.
  text = KuraUtf8Cut(text, length - 1);
  std::memcpy(out, text.data(), text.size());
}

std::vector<uint8_t> TKuraKeyBuilder::GetKeyValues(std::span<const uint8_t> record) const {
  std::vector<uint8_t> key(FLayout.KeySize(), 0);
  GetKeyValues(record, key.data());
  return key;
}

void TKuraKeyBuilder::GetKeyValues(std::span<const uint8_t> record, uint8_t* key) const {
  // Cleared so that NULL or skipped fields keep all-zero data bytes.
  std::memset(key, 0, FLayout.KeySize());
  for (const TKuraKeyField& f : FLayout.Fields()) {
    const bool pseudo = f.FieldNumber < 0;
    const size_t dataAt = size_t(f.RecordOffset) + 1;
    const size_t dataSize = f.DataType == dtBCD ? kKuraBcdDataSize : f.ImageLength;
    // The check is the same as SameSource's range test, so both treat a short record the same way.
    if (dataAt + dataSize > record.size()) continue;  // not in this record: NULL
    // Pseudo-fields have no null byte in the record and always count as present.
    const bool hasValue = pseudo || record[f.RecordOffset] != 0;
    key[f.KeyOffset] = hasValue ? 1 : 0;
    if (hasValue) PutField(f, record.data() + dataAt, key + f.KeyOffset + 1);
  }
  // Records shorter than 9 bytes leave the record-ID bytes zero, matching SameSource's test on
  // bytes 5-8.
  if (!FLayout.Unique() && record.size() >= 9) {
    PutSigned32(key + FLayout.KeySize() - 4, int32_t(KuraGetInt(record.data() + 5, dtInteger)));
  }
}

// The bytes GetKeyValues reads: [RecordOffset, data end) of each field
// (the byte before a pseudo-field's data is compared too, harmlessly) and
// the record ID of a non-unique key. Images of different sizes are left to
// the builder.
bool TKuraKeyBuilder::SameSource(std::span<const uint8_t> a, std::span<const uint8_t> b) const {
  if (a.size() != b.size()) return false;
  const auto same = [&](size_t from, size_t count) {
    return from + count > a.size() || std::memcmp(a.data() + from, b.data() + from, count) == 0;
  };
  for (const TKuraKeyField& f : FLayout.Fields()) {
    const size_t dataSize = f.DataType == dtBCD ? kKuraBcdDataSize : f.ImageLength;
    if (!same(f.RecordOffset, dataSize + 1)) return false;
  }
  return FLayout.Unique() || same(5, 4);
}

void TKuraKeyBuilder::PutField(const TKuraKeyField& f, const uint8_t* data, uint8_t* out) const {
  switch (f.DataType) {
    case dtString: {
      const char* text = reinterpret_cast<const char*>(data);
      // strnlen keeps unterminated data from being read past ImageLength.
      PutText(out, f.ImageLength, std::string_view(text, strnlen(text, f.ImageLength)));
      return;
    }
    case dtDate:
    case dtInteger:
    case dtTime:
      return PutSigned32(out, int32_t(KuraGetInt(data, dtInteger)));
    case dtSmallInt:
      return PutSigned16(out, int16_t(KuraGetInt(data, dtSmallInt)));
    case dtBoolean:
    case dtWord:
      return PutUnsigned16(out, uint16_t(KuraGetInt(data, dtWord)));
    case dtFloat:
    case dtTimestamp:
      return PutDouble(out, KuraGetDouble(data));
    case dtBCD:
      return PutCurrency(out, data);
    case dtLargeInt:
      return PutSigned64(out, KuraGetInt(data, dtLargeInt));
    default:
      // Bytes, varbytes and hash images are copied raw over ImageLength bytes.
      std::memcpy(out, data, f.ImageLength);
  }
}

}  // namespace kura
