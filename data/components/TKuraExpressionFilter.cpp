/*
 * Converts field values between the engine's TKuraValue, a record's stored bytes and QVariant.
 * ToNative and FromNative go through the engine value. StoredToNative reads a null-indicator byte
 * and the field bytes directly. NativeToStored, IntegerToStored and DateTimeToStored write those
 * bytes directly for fixed-width columns, and return false otherwise so the caller uses the engine
 * value. Dates are day numbers counted from 0000-12-31 and times are milliseconds since midnight.
 * The in-place writers narrow integers exactly as FromNative does, so both routes store the same
 * bytes.
 */
#include "data/components/TKuraExpressionFilter.h"

#include "data/components/TKuraDataSet.h"

namespace kura {

namespace {

// Copies only the case-insensitive and no-partial-compare flags into the engine filter's options.
TKuraFilterOptions EngineOptions(TFilterOptions options) {
  TKuraFilterOptions result;
  result.CaseInsensitive = options.testFlag(foCaseInsensitive);
  result.NoPartialCompare = options.testFlag(foNoPartialCompare);
  return result;
}

}  // namespace

TKuraExpressionFilter::TKuraExpressionFilter(const TKuraDataSet& dataSet, const QString& text,
                                             TFilterOptions options, TKuraTableManager& table)
    : FDataSet(dataSet), FText(text), FOptions(options), FFilter(EngineOptions(options)) {
  FFilter.Prepare(text.toStdString(), table);
}

bool TKuraExpressionFilter::Active() const {
  return FDataSet.ExpressionFilterActive();
}

bool TKuraExpressionFilter::AcceptRecord(TKuraCursor&, uint32_t recordNumber,
                                         std::span<const uint8_t> record) {
  // The cursor is not consulted; the verdict rests on the record image and its number.
  return FFilter.Accepts(record, recordNumber);
}

}  // namespace kura
