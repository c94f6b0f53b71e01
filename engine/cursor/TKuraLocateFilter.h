// TKuraLocateFilter: the record test of a locate that no index serves.
//
// The wanted values are turned into a key image over a layout made for
// the located fields (in their order, with the case flag asked), and a
// record passes when its own key image under that layout equals it over
// the located part: every field whole, or the last one over its first
// partialLength bytes. Matching thus follows exactly the rules of a locate
// through an index of those fields (NULL equals NULL only; case folding
// and collation of the table's locale).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/cursor/IKuraCursorFilter.h"
#include "engine/index/TKuraKeyLayout.h"

namespace kura {

class TKuraTableManager;

class TKuraLocateFilter : public IKuraCursorFilter {
 public:
  TKuraLocateFilter(TKuraTableManager& table, std::span<const int16_t> fields,
                    std::span<const uint8_t> values, bool caseInsensitive, size_t partialLength);

  bool AcceptRecord(TKuraCursor& cursor, uint32_t recordNumber,
                    std::span<const uint8_t> record) override;

 private:
  TKuraKeyLayout FLayout;
  std::vector<uint8_t> FKey;
  size_t FCompareLength = 0;
};

}  // namespace kura
