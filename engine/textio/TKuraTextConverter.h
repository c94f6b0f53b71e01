// TKuraTextConverter: one field value to and from its text in a delimited
// file.
//
//   | type                     | exported as                 | imported from      |
//   |--------------------------|-----------------------------|--------------------|
//   | NULL                     | nothing                     | (missing value)    |
//   | string                   | "..." with " doubled        | the text, cut to   |
//   |                          |                             | the field; UTF-8   |
//   | memo (blob, subtype 22)  | "..." with " doubled        | the whole text     |
//   | other blobs              | hexadecimal, 2 digits a byte| hexadecimal        |
//   | float, money             | up to 15 significant digits | number text        |
//   | BCD                      | up to 4 decimals, no        | number text        |
//   |                          | trailing zeros              |                    |
//   | date / time / timestamp  | by the date and time format | by the formats     |
//   | boolean                  | True / False                | TRUE / FALSE, any  |
//   |                          |                             | case               |
//   | integer types            | decimal                     | decimal, in range  |
//   | bytes, varbytes          | hexadecimal, 2 digits a byte| hexadecimal        |
//
// Numbers use the decimal separator argument in place of ".". Bytes have no
// text form of their own; hexadecimal keeps every byte value through a
// round trip (the raw bytes could hold the delimiter, quotes or line ends).
// Blobs travel too, so that an export read back gives the same records: a
// memo stays readable as quoted text (its line breaks inside the quotes,
// which the import parser accepts), any other blob is binary and goes as
// hexadecimal like the bytes types. An empty blob value is NULL, as an empty
// blob is in the table. Import text that is not well-formed UTF-8 never
// reaches a field.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/format/TKuraFieldDefinition.h"
#include "engine/textio/TKuraDateTimeFormat.h"
#include "engine/textio/TKuraTextOptions.h"
#include "engine/types/KuraValueConversion.h"
#include "engine/types/TKuraValue.h"

namespace kura {

class TKuraTextConverter {
 public:
  explicit TKuraTextConverter(const TKuraTextOptions& options);

  // The value's text for an export line (quotes included); false when it
  // has none. Not for blob fields, whose contents are not in the record
  // image: BlobText.
  bool ToText(const TKuraFieldDefinition& field, const TKuraValue& value, std::string& text) const;
  // The field's value from import text; false when the text does not
  // convert. `message` is then the reason ("'x' is not a valid date"), or
  // empty for the general invalid-expression message. Not for blob fields:
  // BlobFromText.
  bool FromText(const TKuraFieldDefinition& field, std::string_view text, TKuraValue& value,
                std::string& message) const;

  // A blob field's contents from import text; false when they do not
  // convert (text that is not UTF-8, or a binary blob that is not
  // hexadecimal).
  static bool BlobFromText(const TKuraFieldDefinition& field, std::string_view text,
                           std::vector<uint8_t>& contents);
  // A blob field's text for an export line.
  static std::string BlobText(const TKuraFieldDefinition& field, std::span<const uint8_t> contents);

  TKuraDateTimeFormat& DateTimeFormat() { return FFormat; }

 private:
  std::string NumberText(std::string text) const;
  std::string PointText(std::string_view text) const;
  bool IntegerFromText(const TKuraFieldDefinition& field, std::string_view text,
                       TKuraValue& value) const;
  bool NumberFromText(const TKuraFieldDefinition& field, std::string_view text,
                      TKuraValue& value) const;
  bool DateTimeFromText(const TKuraFieldDefinition& field, std::string_view text, TKuraValue& value,
                        std::string& message) const;

  char FDecimalSeparator;
  TKuraDateTimeFormat FFormat;
};

}  // namespace kura
