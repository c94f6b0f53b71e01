// TKuraResultPrinter: writes a result cursor to a stream, row by row.
//
// TSV: a header line of the field names, then one line per row, fields
// separated by tabs (texts: TKuraValueText). Each row is written as soon as
// it is read, so a result of any size needs the memory of one row.
//
// Aligned table: the widths come from the header and the first
// WidthSampleRows rows (held back until then); later rows are written at
// once and a value wider than its column simply widens that line. Widths
// count display columns: East Asian wide characters take two. Numbers are
// right-aligned. A line "(n rows)" ends the table.
//
// Between rows an interrupt (TKuraInterrupt) stops with EKuraAbort.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/kura/TKuraShellOptions.h"

namespace kura {

class TKuraCursor;

class TKuraResultPrinter {
 public:
  static constexpr size_t WidthSampleRows = 200;

  TKuraResultPrinter(std::ostream& out, bool tsv, TKuraBlobStyle blobs)
      : FOut(out), FTsv(tsv), FBlobs(blobs) {}

  // The number of rows written.
  int64_t Print(TKuraCursor& cursor);

  // Terminal columns of a UTF-8 text.
  static size_t DisplayWidth(std::string_view text);

 private:
  using TRow = std::vector<std::string>;

  int64_t PrintTsv(TKuraCursor& cursor);
  int64_t PrintAligned(TKuraCursor& cursor);
  TRow Header(TKuraCursor& cursor) const;
  void WriteTsvRow(const TRow& row);
  void WriteAlignedRow(const TRow& row);
  void WriteRule();

  std::ostream& FOut;
  bool FTsv;
  TKuraBlobStyle FBlobs;
  std::vector<size_t> FWidths;
  std::vector<bool> FRightAligned;
};

}  // namespace kura
