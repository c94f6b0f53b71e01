// IKuraCursorFilter: what navigation asks of a filter laid over a cursor.
//
// The cursor owns its filters (shared ownership, so the filter layer can
// keep a handle) and consults every active one, in the order added, for
// each record it would make current: a record is visible when it lies in
// the cursor's range and every active filter accepts it. A filter that
// keeps state over the table (record bitmaps, materialised keys) rebuilds
// it in Refresh, which the cursor calls whenever the table changed under
// it or the range or index changed.
//
// Callback filters depend on more than the record image, so a cursor with
// one refreshes on every change check (IsCallback).
#pragma once

#include <cstdint>
#include <span>

namespace kura {

class TKuraCursor;

class IKuraCursorFilter {
 public:
  virtual ~IKuraCursorFilter() = default;
  virtual bool Active() const { return true; }
  virtual bool IsCallback() const { return false; }
  // `record` is the slot image of physical record `recordNumber`.
  virtual bool AcceptRecord(TKuraCursor& cursor, uint32_t recordNumber,
                            std::span<const uint8_t> record) = 0;
  virtual void Refresh(TKuraCursor& /*cursor*/) {}
};

}  // namespace kura
