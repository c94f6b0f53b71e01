/*
 * Builds TKuraValue instances for each engine type and reads them back. Fixed-size types go
 * through Fixed, which takes the size from KuraDataSize and zero-fills Bytes before a
 * KuraValueCodec writer stores the value. Strings, blobs and binary values copy their contents as
 * given. The readers return zero when Bytes is too short, so a NULL fixed-size value reads as 0,
 * 0.0 or a zero BCD.
 */
#include "engine/types/TKuraValue.h"

#include "engine/types/KuraValueCodec.h"

namespace kura {
namespace {

TKuraValue Fixed(uint8_t dataType, uint8_t subType) {
  TKuraValue v;
  v.DataType = dataType;
  v.SubType = subType;
  v.DataSize = KuraDataSize(dataType, subType, 0);
  v.IsNull = false;
  // The writers below write through a raw pointer into Bytes, so it must already be DataSize long.
  v.Bytes.assign(v.DataSize, '\0');
  return v;
}

TKuraValue FixedInt(uint8_t dataType, int64_t value) {
  TKuraValue v = Fixed(dataType, sbNone);
  KuraPutInt(reinterpret_cast<uint8_t*>(v.Bytes.data()), dataType, value);
  return v;
}

}  // namespace

TKuraValue TKuraValue::Null(uint8_t dataType, uint8_t subType, uint32_t dataSize) {
  TKuraValue v;
  v.DataType = dataType;
  v.SubType = subType;
  v.DataSize = dataSize;
  return v;
}

TKuraValue TKuraValue::String(std::string_view text, uint8_t subType) {
  TKuraValue v;
  v.DataType = dtString;
  v.SubType = subType;
  // The +1 counts the terminator of the stored form; Bytes itself holds only the text.
  v.DataSize = static_cast<uint32_t>(text.size() + 1);
  v.IsNull = false;
  v.Bytes.assign(text);
  return v;
}

TKuraValue TKuraValue::Boolean(bool value) {
  return FixedInt(dtBoolean, value ? 1 : 0);
}
TKuraValue TKuraValue::SmallInt(int16_t value) {
  return FixedInt(dtSmallInt, value);
}
TKuraValue TKuraValue::Word(uint16_t value) {
  return FixedInt(dtWord, value);
}
TKuraValue TKuraValue::Integer(int32_t value) {
  return FixedInt(dtInteger, value);
}
TKuraValue TKuraValue::LargeInt(int64_t value) {
  return FixedInt(dtLargeInt, value);
}
TKuraValue TKuraValue::Date(int32_t dayNumber) {
  return FixedInt(dtDate, dayNumber);
}
TKuraValue TKuraValue::Time(int32_t msecs) {
  return FixedInt(dtTime, msecs);
}

TKuraValue TKuraValue::Float(double value, uint8_t subType) {
  TKuraValue v = Fixed(dtFloat, subType);
  KuraPutDouble(reinterpret_cast<uint8_t*>(v.Bytes.data()), value);
  return v;
}

TKuraValue TKuraValue::Timestamp(double value) {
  TKuraValue v = Fixed(dtTimestamp, sbNone);
  KuraPutDouble(reinterpret_cast<uint8_t*>(v.Bytes.data()), value);
  return v;
}

TKuraValue TKuraValue::Bcd(const TKuraBcd& value) {
  TKuraValue v = Fixed(dtBCD, sbNone);
  // Decimals mirrors the BCD scale, so the value reports its fraction places without decoding
  // Bytes.
  v.Decimals = value.Scale();
  value.Encode(reinterpret_cast<uint8_t*>(v.Bytes.data()));
  return v;
}

TKuraValue TKuraValue::Blob(std::string_view bytes, uint8_t subType) {
  TKuraValue v;
  v.DataType = dtBlob;
  v.SubType = subType;
  // Blobs report the fixed kKuraBlobDataSize whatever their content length.
  v.DataSize = kKuraBlobDataSize;
  v.IsNull = false;
  v.Bytes.assign(bytes);
  return v;
}

TKuraValue TKuraValue::Binary(std::string_view bytes, uint8_t dataType) {
  TKuraValue v;
  v.DataType = dataType;
  // DataSize comes from the given bytes, and SubType keeps its default.
  v.DataSize = static_cast<uint32_t>(bytes.size());
  v.IsNull = false;
  v.Bytes.assign(bytes);
  return v;
}

int64_t TKuraValue::AsInt64() const {
  // Reading fewer bytes than the type's fixed size would overrun, so short or empty Bytes read as
  // 0.
  if (Bytes.size() < KuraDataSize(DataType, sbNone, 0) || Bytes.empty()) return 0;
  return KuraGetInt(reinterpret_cast<const uint8_t*>(Bytes.data()), DataType);
}

double TKuraValue::AsDouble() const {
  switch (DataType) {
    case dtFloat:
    case dtTimestamp:
      return Bytes.size() >= 8 ? KuraGetDouble(reinterpret_cast<const uint8_t*>(Bytes.data()))
                               : 0.0;
    case dtBCD:
      return AsBcd().ToDouble();
    default:
      return static_cast<double>(AsInt64());
  }
}

TKuraBcd TKuraValue::AsBcd() const {
  TKuraBcd bcd;
  // Short Bytes leave the default zero value.
  if (Bytes.size() >= kKuraBcdDataSize) {
    TKuraBcd::Decode(reinterpret_cast<const uint8_t*>(Bytes.data()), bcd);
  }
  return bcd;
}

}  // namespace kura
