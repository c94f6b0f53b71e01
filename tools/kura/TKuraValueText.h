// TKuraValueText: the text of one field of a result record, as the shell
// prints it.
//
//   | Type                        | Text                                   |
//   |-----------------------------|----------------------------------------|
//   | NULL                        | \N with TSV, NULL in the aligned table |
//   | string, memo                | the text (TSV escapes \ tab CR LF as   |
//   |                             | \\ \t \r \n so a row stays one line)   |
//   | date, time, timestamp       | yyyy-mm-dd, hh:mm:ss[.fff], both       |
//   | boolean                     | TRUE / FALSE                           |
//   | integer types, BCD          | decimal text                           |
//   | float, money                | shortest text that reads back exactly  |
//   | bytes, varbytes             | hexadecimal, two lower-case digits a   |
//   |                             | byte                                   |
//   | blob, graphic               | hexadecimal, or "<n bytes>" with       |
//   |                             | --blob len (the size of the contents,  |
//   |                             | uncompressed)                          |
//
// The texts of dates, times, timestamps, booleans and floats are the
// engine's canonical literal texts, so a TSV file reads back unchanged.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "tools/kura/TKuraShellOptions.h"

namespace kura {

class TKuraCursor;

class TKuraValueText {
 public:
  TKuraValueText(TKuraCursor& cursor, bool tsv, TKuraBlobStyle blobs)
      : FCursor(cursor), FTsv(tsv), FBlobs(blobs) {}

  std::string FieldText(std::span<const uint8_t> record, size_t pos) const;

  static std::string Hex(std::string_view bytes);
  // Backslash escapes of TSV: \\ \t \r \n.
  static std::string EscapeTsv(std::string_view text);

 private:
  std::string PlainText(std::span<const uint8_t> record, size_t pos) const;
  std::string BlobText(std::span<const uint8_t> record, size_t pos) const;

  TKuraCursor& FCursor;
  bool FTsv;
  TKuraBlobStyle FBlobs;
};

}  // namespace kura
