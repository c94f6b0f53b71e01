/*
 * Passes each cursor filter question to the dataset, which decides whether filtering is on and
 * records pass.
 */
#include "data/components/TKuraCallbackFilter.h"

#include "data/components/TKuraDataSet.h"

namespace kura {

bool TKuraCallbackFilter::Active() const {
  return FDataSet.CallbackFilterActive();
}

bool TKuraCallbackFilter::AcceptRecord(TKuraCursor&, uint32_t, std::span<const uint8_t> record) {
  return FDataSet.AcceptCandidate(record);
}

}  // namespace kura
