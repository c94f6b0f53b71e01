/*
 * Wraps a prepared TKuraFilter as a cursor filter. Build evaluates it into a bitmap of record
 * numbers. AcceptRecord answers from that bitmap once it is built. The cursor's own changes and
 * deletes reach the bitmap only after a build has succeeded.
 */
#include "engine/cursor/TKuraCursorFilter.h"

namespace kura {

TKuraCursorFilter::TKuraCursorFilter(std::string_view expression, TKuraTableManager& table,
                                     TKuraFilterOptions options, bool useExistingBitmaps)
    : FFilter(options), FUseExistingBitmaps(useExistingBitmaps) {
  FFilter.Prepare(expression, table);
}

TKuraCursorFilter::TKuraCursorFilter(TKuraExprToken::TPtr tree, std::string_view text,
                                     TKuraTableManager& table, TKuraFilterOptions options)
    : FFilter(options) {
  FFilter.Prepare(std::move(tree), text, table);
}

// Before the first build (or after one failed) the record is evaluated.
bool TKuraCursorFilter::AcceptRecord(TKuraCursor& /*cursor*/, uint32_t recordNumber,
                                     std::span<const uint8_t> record) {
  // A record number of 0, or one past the bitmap's bit count (121 when it holds 120 bits), is
  // evaluated directly.
  if (FBuilt && recordNumber != 0 && recordNumber <= FFilter.Bitmap().BitCount()) {
    return FFilter.Bitmap().BitSet(recordNumber);
  }
  return FFilter.Accepts(record, recordNumber);
}

void TKuraCursorFilter::Refresh(TKuraCursor& /*cursor*/) {
  Build(nullptr);
}

void TKuraCursorFilter::Build(const TKuraSparseBitmap* start) {
  // FBuilt is cleared first: if Reset or Evaluate throws, AcceptRecord evaluates records and
  // Bitmap() returns null rather than a partial set.
  FBuilt = false;
  FFilter.Reset();
  FFilter.Evaluate(start);
  FBuilt = true;
}

void TKuraCursorFilter::RecordChanged(TKuraCursor& /*cursor*/, uint32_t recordNumber,
                                      std::span<const uint8_t> record) {
  if (FBuilt) FFilter.UpdateRecord(recordNumber, record);
}

void TKuraCursorFilter::RecordDeleted(TKuraCursor& /*cursor*/, uint32_t recordNumber) {
  if (FBuilt) FFilter.DeleteRecord(recordNumber);
}

}  // namespace kura
