/*
 * Print fixes the columns and then chooses TSV or the aligned table. Both paths go through
 * ForEachRow, which reuses one record buffer, checks for an interrupt before each read and formats
 * values with TKuraValueText. In aligned mode PrintAligned sets FWidths and FRightAligned before
 * any row is written; WriteAlignedRow and WriteRule then read them. DisplayWidth decodes UTF-8 and
 * counts the code points IsWide accepts as two columns.
 */
#include "tools/kura/TKuraResultPrinter.h"

#include <algorithm>

#include "engine/cursor/TKuraCursor.h"
#include "engine/records/TKuraRecordFields.h"
#include "tools/kura/TKuraInterrupt.h"
#include "tools/kura/TKuraValueText.h"

namespace kura {

namespace {

// The columns of a canned result: all fields but its hidden ones.
std::vector<TKuraResultColumn> ShownColumns(const TKuraCursor& cursor) {
  std::vector<TKuraResultColumn> shown;
  for (size_t pos = 1; pos <= cursor.FieldCount(); ++pos) {
    const TKuraFieldDefinition& field = cursor.Fields().Field(pos);
    // The 1-based position becomes the column's field number.
    if (!field.Hidden) shown.push_back({field.FieldName, int16_t(pos)});
  }
  return shown;
}

// Reads each row into `record`, calls `row` with the texts of `columns`.
template <class TRowHandler>
int64_t ForEachRow(TKuraCursor& cursor, const std::vector<TKuraResultColumn>& columns, bool tsv,
                   TKuraBlobStyle blobs, TRowHandler&& handle) {
  const TKuraValueText texts(cursor, tsv, blobs);
  std::vector<uint8_t> record = cursor.NewRecordBuffer();
  std::vector<std::string> row(columns.size());
  int64_t count = 0;
  cursor.SetToBegin();
  while (true) {
    // Checking before every read means a Ctrl-C throws EKuraAbort between rows, and the row count
    // is then not returned.
    TKuraInterrupt::Check();
    // Any nonzero result ends the loop.
    if (cursor.GetNextRecord(record) != 0) break;
    for (size_t i = 0; i < columns.size(); ++i) {
      row[i] = texts.FieldText(record, size_t(columns[i].FieldNumber));
    }
    handle(row);
    ++count;
  }
  return count;
}

bool IsWide(uint32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
         (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
         (c >= 0x20000 && c <= 0x3FFFD);
}

}  // namespace

int64_t TKuraResultPrinter::Print(TKuraCursor& cursor, std::vector<TKuraResultColumn> columns) {
  // An empty column list stands for the cursor's shown fields.
  FColumns = columns.empty() ? ShownColumns(cursor) : std::move(columns);
  return FTsv ? PrintTsv(cursor) : PrintAligned(cursor);
}

TKuraResultPrinter::TRow TKuraResultPrinter::Header() const {
  TRow names;
  for (const TKuraResultColumn& column : FColumns) {
    // Field names are escaped only for TSV output.
    names.push_back(FTsv ? TKuraValueText::EscapeTsv(column.Name) : column.Name);
  }
  return names;
}

int64_t TKuraResultPrinter::PrintTsv(TKuraCursor& cursor) {
  WriteTsvRow(Header());
  return ForEachRow(cursor, FColumns, true, FBlobs, [this](const TRow& row) { WriteTsvRow(row); });
}

void TKuraResultPrinter::WriteTsvRow(const TRow& row) {
  for (size_t i = 0; i < row.size(); ++i) {
    if (i > 0) FOut << '\t';
    FOut << row[i];
  }
  FOut << '\n';
}

int64_t TKuraResultPrinter::PrintAligned(TKuraCursor& cursor) {
  const TRow header = Header();
  FWidths.assign(header.size(), 0);
  FRightAligned.assign(header.size(), false);
  for (size_t i = 0; i < header.size(); ++i) {
    FWidths[i] = DisplayWidth(header[i]);
    const uint8_t type = cursor.Fields().Field(size_t(FColumns[i].FieldNumber)).DataType;
    // Right alignment depends only on the field's data type.
    FRightAligned[i] = KuraIsNumericType(type);
  }
  std::vector<TRow> sample;
  bool started = false;
  // Runs once, either at the WidthSampleRows-th row or after the last row. It widens the columns
  // to fit the sample, then writes the header, the rule and the held-back rows.
  auto start = [&] {
    for (const TRow& row : sample) {
      for (size_t i = 0; i < row.size(); ++i)
        FWidths[i] = std::max(FWidths[i], DisplayWidth(row[i]));
    }
    WriteAlignedRow(header);
    WriteRule();
    for (const TRow& row : sample) WriteAlignedRow(row);
    sample.clear();
    started = true;
  };
  const int64_t count = ForEachRow(cursor, FColumns, false, FBlobs, [&](const TRow& row) {
    // Once the header is out, each row is written as soon as it is read.
    if (started) return WriteAlignedRow(row);
    sample.push_back(row);
    if (sample.size() >= WidthSampleRows) start();
  });
  // With fewer than WidthSampleRows rows, including none, start runs here so the header and rule
  // are still written.
  if (!started) start();
  FOut << "(" << count << (count == 1 ? " row)\n" : " rows)\n");
  return count;
}

void TKuraResultPrinter::WriteAlignedRow(const TRow& row) {
  for (size_t i = 0; i < row.size(); ++i) {
    if (i > 0) FOut << " | ";
    const size_t width = DisplayWidth(row[i]);
    // A value wider than its column gets no padding and pushes the rest of its line to the right.
    const std::string pad(FWidths[i] > width ? FWidths[i] - width : 0, ' ');
    const bool last = i + 1 == row.size();
    if (FRightAligned[i]) {
      FOut << pad << row[i];
    } else {
      // The last left-aligned column gets no trailing blanks.
      FOut << row[i] << (last ? std::string() : pad);
    }
  }
  FOut << '\n';
}

void TKuraResultPrinter::WriteRule() {
  for (size_t i = 0; i < FWidths.size(); ++i) {
    if (i > 0) FOut << "-+-";
    FOut << std::string(FWidths[i], '-');
  }
  FOut << '\n';
}

size_t TKuraResultPrinter::DisplayWidth(std::string_view text) {
  size_t width = 0;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte gives the sequence length. The mask keeps the lead byte's payload bits, 0x7F
    // >> 2 = 0x1F for two bytes, and each continuation byte adds 6 bits. For example, C3 A9 gives
    // (3 << 6) | 0x29 = 0xE9, which is one column. A sequence cut short at the end of the text
    // stops early.
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    uint32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length && i + k < text.size(); ++k)
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    width += IsWide(c) ? 2 : 1;
    i += length;
  }
  return width;
}

}  // namespace kura
