// TKuraRecordRules: what a table demands of a record image before it is
// written, applied by the cursor while it prepares an insert or a change.
//
//   ClearRecord         zero-fills the image (header and fields).
//   InitRecord          zero-fills, then stores each non-blob field's default
//                       (not null). Special words, any case:
//                         string     CURRENT_GUID       a new GUID text
//                         date       CURRENT_DATE       today
//                         time       CURRENT_TIME       time of day
//                         timestamp  CURRENT_TIMESTAMP  now
//                                    CURRENT_DATE       today, midnight
//                                    CURRENT_TIME       time of day on
//                                                       1899-12-30
//                       Other texts are read in the canonical literal forms
//                       (booleans, floats, BCD at the field's scale, dates,
//                       times, timestamps), integers as decimal text. A text
//                       that does not read is skipped (the field stays null).
//   CheckRecordValidity fields with Required, Minimum or Maximum, in field
//                       order; the first failure raises:
//                         9732 required field null
//                         9730 below the minimum, 9731 above the maximum
//                       naming the field and the table. Both bounds are
//                       inclusive; a null value passes the bounds except in
//                       a string field, where it compares as ''. Strings
//                       compare with the table's locale collator (byte order
//                       for locale 0), everything else numerically / by
//                       day number / milliseconds / date-time.
//   SetAutoIncFields    increment = false: each null auto-increment field
//                       (integer, subtype 29) gets next(last); all of them
//                       get the same value, the counter itself is not
//                       touched. increment = true: last := max(last, value)
//                       per field (a last of 2147483647 is simply replaced).
//                       Returns the last value afterwards (the session's
//                       LASTAUTOINC).
//   SetRecordID         increment = false: the image's ID := next(last)
//                       unless record IDs are suppressed; the counter is not
//                       touched. increment = true: last := max(last, ID).
//   CalcRecordHash      MD5 of the image after the 25-byte header; for a
//                       table with blob fields, or a result set, over a copy
//                       holding only the non-blob, non-hidden fields, so
//                       blob block numbers and hidden fields never count.
//
// Counters: next(x) = x + 1, and after 2147483647 comes 1 (NextCounter).
// Because the increment = false calls leave the data header alone, a check
// that fails after them leaves the table's counters as they were.
//
// The rules are built from the open table's definitions; build them again
// after the table's structure changed. Not thread-safe (the cursor's).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/crypto/TKuraMD5.h"
#include "engine/table/TKuraTableManager.h"
#include "engine/types/IKuraCollator.h"
#include "engine/types/TKuraValue.h"

namespace kura {

// The moment CURRENT_* defaults stand for.
struct TKuraNow {
  int32_t Day = 0;    // day number (1 = 0001-01-01)
  int32_t Msecs = 0;  // milliseconds since midnight
};

class TKuraRecordRules {
 public:
  using TClock = std::function<TKuraNow()>;

  // `table` must be open and outlive the rules.
  explicit TKuraRecordRules(TKuraTableManager& table);

  static int32_t NextCounter(int32_t last);

  void ClearRecord(std::span<uint8_t> record) const;
  void InitRecord(std::span<uint8_t> record) const;
  bool HasDefaults() const { return !FDefaultFields.empty(); }

  bool HasValidityChecks() const { return !FCheckedFields.empty(); }
  void CheckRecordValidity(std::span<const uint8_t> record) const;

  bool HasAutoIncFields() const { return !FAutoIncFields.empty(); }
  int32_t SetAutoIncFields(std::span<uint8_t> record, bool increment) const;
  void SetRecordID(std::span<uint8_t> record, bool increment, bool suppressRecordIDs = false) const;

  TMD5Digest CalcRecordHash(std::span<const uint8_t> record, bool resultSet = false) const;
  // CalcRecordHash stored into the image's header.
  void StoreRecordHash(std::span<uint8_t> record, bool resultSet = false) const;

  // Replaces the system clock (tests).
  void SetClock(TClock clock) { FClock = std::move(clock); }
  // The name errors carry: the table's error name, else its name.
  const std::string& ErrorTableName() const;

 private:
  const TKuraRecordFields& Fields() const { return FTable.DataFile().Fields(); }
  bool DefaultValue(const TKuraFieldDefinition& def, TKuraValue& value) const;
  bool SpecialDefault(const TKuraFieldDefinition& def, TKuraValue& value) const;
  bool BoundValue(const TKuraFieldDefinition& def, const std::string& text,
                  TKuraValue& value) const;
  int CompareValues(const TKuraFieldDefinition& def, const TKuraValue& a,
                    const TKuraValue& b) const;
  void CheckField(std::span<const uint8_t> record, size_t pos) const;
  [[noreturn]] void RaiseField(uint16_t code, const TKuraFieldDefinition& def) const;

  TKuraTableManager& FTable;
  std::shared_ptr<const IKuraCollator> FCollator;
  std::vector<size_t> FDefaultFields;
  std::vector<size_t> FCheckedFields;
  std::vector<size_t> FAutoIncFields;
  std::vector<size_t> FHashFields;  // non-blob, non-hidden, when masking applies
  bool FHasBlobs = false;
  TClock FClock;
};

}  // namespace kura
