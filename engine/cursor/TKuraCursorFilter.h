// TKuraCursorFilter: a filter expression laid over a cursor and answered
// as a set of physical record numbers (TKuraFilter), so that navigation
// tests one bit per key instead of reading and evaluating the record.
//
// Lifecycle: created inactive by TKuraCursor::AddFilter (which prepares and
// classifies the text and gives it a handle); ActivateFilter builds the set
// (Refresh) and the cursor combines it with its range and other filters.
// The cursor's own writes keep the set current (RecordChanged /
// RecordDeleted: the changed record is evaluated alone); changes of others
// are absorbed by the full Refresh of the cursor's change check.
//
// With UseExistingBitmaps the set is built only over the records the
// filters ahead of it let through (the cursor passes their intersection),
// so it stays correct only in combination with them; the cursor keeps such
// filters behind all others.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "engine/cursor/IKuraCursorFilter.h"
#include "engine/filter/TKuraFilter.h"

namespace kura {

class TKuraCursorFilter : public IKuraCursorFilter {
 public:
  TKuraCursorFilter(std::string_view expression, TKuraTableManager& table,
                    TKuraFilterOptions options, bool useExistingBitmaps);
  // A filter from a tree the caller built (TKuraFilter::Prepare of a tree).
  TKuraCursorFilter(TKuraExprToken::TPtr tree, std::string_view text, TKuraTableManager& table,
                    TKuraFilterOptions options);

  bool Active() const override { return FActive; }
  void SetActive(bool active) { FActive = active; }
  bool UseExistingBitmaps() const { return FUseExistingBitmaps; }
  TKuraOptimizeLevel OptimizeLevel() const { return FFilter.OptimizeLevel(); }
  TKuraFilter& Filter() { return FFilter; }

  bool AcceptRecord(TKuraCursor& cursor, uint32_t recordNumber,
                    std::span<const uint8_t> record) override;
  void Refresh(TKuraCursor& cursor) override;
  // Builds the set limited to `start` (the sets of the filters ahead).
  void Build(const TKuraSparseBitmap* start);
  const TKuraSparseBitmap* Bitmap() const override { return FBuilt ? &FFilter.Bitmap() : nullptr; }
  void RecordChanged(TKuraCursor& cursor, uint32_t recordNumber,
                     std::span<const uint8_t> record) override;
  void RecordDeleted(TKuraCursor& cursor, uint32_t recordNumber) override;

 private:
  TKuraFilter FFilter;
  bool FActive = false;
  bool FUseExistingBitmaps = false;
  bool FBuilt = false;
};

}  // namespace kura
