// TKuraCallbackFilter: the cursor filter that asks a dataset's
// OnFilterRecord handler about each candidate record. It is active while
// the dataset's filters are (Filtered, or forced on for FindFirst and
// co.); the dataset owns the decision, the cursor only calls it.
#pragma once

#include <cstdint>
#include <span>

#include "engine/cursor/IKuraCursorFilter.h"

namespace kura {

class TKuraDataSet;

class TKuraCallbackFilter : public IKuraCursorFilter {
 public:
  explicit TKuraCallbackFilter(TKuraDataSet& dataSet) : FDataSet(dataSet) {}

  bool Active() const override;
  bool IsCallback() const override { return true; }
  bool AcceptRecord(TKuraCursor& cursor, uint32_t recordNumber,
                    std::span<const uint8_t> record) override;

 private:
  TKuraDataSet& FDataSet;
};

}  // namespace kura
