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
//
// Set filters (Bitmap not null) answer from the set of physical record
// numbers that pass, built in Refresh. When every active filter is a set
// filter the cursor combines their sets with its range into one set and
// navigates, counts and numbers records from it without reading records;
// its own writes then keep the sets current through RecordChanged and
// RecordDeleted instead of a full Refresh.
#pragma once

#include <cstdint>
#include <span>

namespace kura {

class TKuraCursor;
class TKuraSparseBitmap;

class IKuraCursorFilter {
 public:
  virtual ~IKuraCursorFilter() = default;
  virtual bool Active() const { return true; }
  virtual bool IsCallback() const { return false; }
  // `record` is the slot image of physical record `recordNumber`.
  virtual bool AcceptRecord(TKuraCursor& cursor, uint32_t recordNumber,
                            std::span<const uint8_t> record) = 0;
  virtual void Refresh(TKuraCursor& /*cursor*/) {}
  // The set of passing physical record numbers, null for a filter that
  // answers record by record only.
  virtual const TKuraSparseBitmap* Bitmap() const { return nullptr; }
  // A record this cursor added or changed (set filters: its bit follows it).
  virtual void RecordChanged(TKuraCursor& /*cursor*/, uint32_t /*recordNumber*/,
                             std::span<const uint8_t> /*record*/) {}
  // A record this cursor deleted.
  virtual void RecordDeleted(TKuraCursor& /*cursor*/, uint32_t /*recordNumber*/) {}
};

}  // namespace kura
