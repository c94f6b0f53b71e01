/*
 * Converts a query parameter into the engine's TKuraValue for binding. Pack maps the framework
 * type to an engine column type and refuses any type outside the accepted set. It returns a NULL
 * of that engine type for a null parameter, copies blob and byte values directly, and sends
 * strings, date-times and numbers to their own helpers. Strings lose trailing blanks unless they
 * are fixed-char, an empty string becomes NULL, and a string longer than KMaxStringParam
 * characters goes as a memo blob.
 */
#include "data/query/TKuraParamPacker.h"

#include <QByteArray>

#include "data/components/TKuraFieldTypes.h"
#include "data/framework/DatabaseError.h"
#include "data/framework/TDateTimeConv.h"
#include "data/framework/TParam.h"
#include "data/query/KuraQueryMessages.h"
#include "engine/types/KuraDateTime.h"

namespace kura {

namespace {

std::string Utf8(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  // The explicit length keeps any zero bytes inside the text.
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// Characters, not UTF-16 units: a surrogate pair is one character.
qsizetype CharacterCount(const QString& text) {
  qsizetype count = 0;
  // A character outside the basic plane is two UTF-16 units, and only its high half is counted:
  // "a" followed by an emoji counts 2, not 3.
  for (const QChar c : text) count += c.isLowSurrogate() ? 0 : 1;
  return count;
}

QString WithoutTrailingBlanks(QString text) {
  qsizetype end = text.size();
  while (end > 0 && text.at(end - 1) == QLatin1Char(' ')) --end;
  text.truncate(end);
  return text;
}

}  // namespace

TKuraValue TKuraParamPacker::Pack(const TParam& param) {
  const TKuraColumnType type = TKuraFieldTypes::EngineType(param.DataType());
  // Engine type codes from dtString through dtWord are accepted, plus dtVarBytes and dtLargeInt.
  // Any other code raises NoParameterType with the parameter's name.
  const bool columnType = (type.DataType >= dtString && type.DataType <= dtWord) ||
                          type.DataType == dtVarBytes || type.DataType == dtLargeInt;
  if (!columnType) DatabaseErrorFmt(SKuraQueryMsg::NoParameterType, param.Name());
  // The type check comes first, so a null parameter of an unaccepted type is refused rather than
  // bound as NULL.
  if (param.IsNull()) return TKuraValue::Null(type.DataType, type.SubType);
  switch (type.DataType) {
    case dtString:
      return PackString(param);
    case dtBlob: {
      // A memo carries the parameter's text as UTF-8. Every other blob subtype carries the raw
      // bytes of AsBlob.
      if (type.SubType == sbMemo) return TKuraValue::Blob(Utf8(param.AsString()), sbMemo);
      const QByteArray bytes = param.AsBlob();
      return TKuraValue::Blob(std::string_view(bytes.constData(), size_t(bytes.size())),
                              type.SubType);
    }
    case dtDate:
    case dtTime:
    case dtTimestamp:
      return PackDateTime(param, type.DataType);
    case dtBytes:
    case dtVarBytes: {
      const QByteArray bytes = param.AsBlob();
      return TKuraValue::Binary(std::string_view(bytes.constData(), size_t(bytes.size())),
                                type.DataType);
    }
    default:
      return PackNumber(param, type.DataType);
  }
}

TKuraValue TKuraParamPacker::PackString(const TParam& param) {
  const bool fixed = param.DataType() == TFieldType::ftFixedChar;
  const QString text = fixed ? param.AsString() : WithoutTrailingBlanks(param.AsString());
  // For a plain string, "   " trims to empty and binds as NULL. A fixed-char "   " is not trimmed
  // and binds as three blanks.
  if (text.isEmpty()) return TKuraValue::Null(dtString);
  // The limit counts characters, not bytes: 513 characters become a memo blob even though a
  // 512-character text can take more than 512 bytes.
  if (CharacterCount(text) > KMaxStringParam) return TKuraValue::Blob(Utf8(text), sbMemo);
  return TKuraValue::String(Utf8(text), fixed ? uint8_t(sbFixedChar) : uint8_t(sbNone));
}

TKuraValue TKuraParamPacker::PackNumber(const TParam& param, uint8_t dataType) {
  switch (dataType) {
    case dtBoolean:
      return TKuraValue::Boolean(param.AsBoolean());
    case dtSmallInt:
      return TKuraValue::SmallInt(static_cast<int16_t>(param.AsInteger()));
    case dtWord:
      return TKuraValue::Word(static_cast<uint16_t>(param.AsInteger()));
    case dtInteger:
      return TKuraValue::Integer(param.AsInteger());
    case dtLargeInt:
      return TKuraValue::LargeInt(param.AsLargeInt());
    case dtBCD: {
      TKuraBcd bcd;
      // Not a number, an infinity, or more digits than a BCD holds.
      if (!TKuraBcd::FromDouble(param.AsFloat(), kKuraBcdMaxScale, bcd)) {
        DatabaseError(QString::fromUtf8(SMsg::InvalidFloat).arg(param.AsString(), param.Name()));
      }
      return TKuraValue::Bcd(bcd);
    }
    default:
      // Float is the remaining case here. Currency parameters are marked with the money subtype
      // and plain floats with none.
      return TKuraValue::Float(param.AsFloat(), param.DataType() == TFieldType::ftCurrency
                                                    ? uint8_t(sbMoney)
                                                    : uint8_t(sbNone));
  }
}

TKuraValue TKuraParamPacker::PackDateTime(const TParam& param, uint8_t dataType) {
  const QVariant value = param.Value();
  if (dataType == dtTime) {
    const QTime time = value.toTime();
    // The time is milliseconds after midnight: 01:00:00.500 binds as 3600500.
    return TKuraValue::Time(time.msecsSinceStartOfDay());
  }
  if (dataType == dtDate) {
    const TDateTime days = TDateTimeConv::FromDate(value.toDate());
    // The framework's day number is shifted by kKuraDateDelta into the engine's day count.
    return TKuraValue::Date(static_cast<int32_t>(days) + kKuraDateDelta);
  }
  double timestamp = 0;
  // A date-time the engine cannot express as a timestamp binds as NULL instead of raising an
  // error.
  if (!KuraDateTimeToTimestamp(TDateTimeConv::FromDateTime(value.toDateTime()), timestamp))
    return TKuraValue::Null(dtTimestamp);
  return TKuraValue::Timestamp(timestamp);
}

}  // namespace kura
