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
// Columns: a canned result's cursor fields are its columns (hidden ones,
// its sort and grouping keys, are left out). A live result is the source
// table's own cursor, so its columns come as {name, field number} from the
// statement, in select-list order; rows are then read straight from the
// table, and printing a table of any size needs no copy of it.
//
// Between rows an interrupt (TKuraInterrupt) stops with EKuraAbort.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "sql/core/TKuraSqlStatement.h"
#include "tools/kura/TKuraShellOptions.h"

namespace kura {

class TKuraCursor;

class TKuraResultPrinter {
 public:
  static constexpr size_t WidthSampleRows = 200;

  TKuraResultPrinter(std::ostream& out, bool tsv, TKuraBlobStyle blobs)
      : FOut(out), FTsv(tsv), FBlobs(blobs) {}

  // The number of rows written. `columns` empty: every shown field of the
  // cursor; else those fields under those names.
  int64_t Print(TKuraCursor& cursor, std::vector<TKuraResultColumn> columns = {});

  // Terminal columns of a UTF-8 text.
  static size_t DisplayWidth(std::string_view text);

 private:
  using TRow = std::vector<std::string>;

  int64_t PrintTsv(TKuraCursor& cursor);
  int64_t PrintAligned(TKuraCursor& cursor);
  TRow Header() const;
  void WriteTsvRow(const TRow& row);
  void WriteAlignedRow(const TRow& row);
  void WriteRule();

  std::ostream& FOut;
  bool FTsv;
  TKuraBlobStyle FBlobs;
  std::vector<TKuraResultColumn> FColumns;
  std::vector<size_t> FWidths;
  std::vector<bool> FRightAligned;
};

}  // namespace kura
