/*
 * Applies a table's field definitions to raw record images for the cursor: default filling,
 * required and min/max checks, counter assignment and the record hash. The constructor sorts the
 * 1-based field positions once into lists for defaults, checks, auto-increment fields and hash
 * fields. Later calls walk only those lists, so the lists reflect the structure at construction
 * time. Defaults and bounds share one text-to-value path, BoundValue, and SpecialDefault is tried
 * first for the CURRENT_* words, which read the replaceable FClock. Counters live in the data
 * file's header and wrap through NextCounter; the increment = false paths read them without
 * writing.
 */
#include "engine/editing/TKuraRecordRules.h"

#include <strings.h>
#include <algorithm>
#include <cstring>
#include <random>

#include "engine/error/KuraErrorCodes.h"
#include "engine/error/TKuraErrorState.h"
#include "engine/records/TKuraRecord.h"
#include "engine/types/KuraDateTime.h"
#include "engine/types/KuraLiteralText.h"
#include "engine/types/KuraValueCodec.h"
#include "engine/types/KuraValueConversion.h"

namespace kura {

namespace {

// Largest int32. NextCounter wraps past it to 1, and SetAutoIncFields treats a stored last value
// equal to it as replaceable.
constexpr int32_t kMaxCounter = 2147483647;

// Blank-trimmed, case-insensitive whole-word match: " current_date " equals CURRENT_DATE, while
// CURRENT_DATES fails on length before any compare.
bool SameWord(std::string_view text, const char* word) {
  text = KuraTrimBlanks(text);
  return text.size() == std::strlen(word) && strncasecmp(text.data(), word, text.size()) == 0;
}

// Braced 8-4-4-4-12 hex text from a per-thread generator seeded once from std::random_device; a
// dash goes in before digits 8, 12, 16 and 20.
std::string NewGuid() {
  thread_local std::mt19937_64 random{std::random_device{}()};
  std::uniform_int_distribution<int> hex(0, 15);
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string guid = "{";
  for (int i = 0; i < 32; ++i) {
    if (i == 8 || i == 12 || i == 16 || i == 20) guid += '-';
    int d = hex(random);
    if (i == 12) d = 4;            // version 4
    // Keeps the low two bits of the draw, so a 13 (1101) becomes 9 and this digit is always 8, 9,
    // A or B.
    if (i == 16) d = 8 | (d & 3);  // variant 10xx
    guid += kDigits[d];
  }
  return guid + "}";
}

TKuraNow SystemNow() {
  return {KuraToday(), KuraTimeOfDay()};
}

bool IsAutoInc(const TKuraFieldDefinition& def) {
  return def.DataType == dtInteger && def.SubType == sbAutoInc;
}

int32_t GetInt32(std::span<const uint8_t> record, uint32_t offset) {
  return static_cast<int32_t>(KuraGetInt(record.data() + offset, dtInteger));
}

// Three-way result built from operator< alone, so strings, doubles and byte views all fit.
template <class T>
int Order(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

// Fields are scanned once here. Blobs never get defaults or hash slots, but they can still be
// Required, so they enter the checked list.
TKuraRecordRules::TKuraRecordRules(TKuraTableManager& table)
    : FTable(table), FCollator(table.IndexFile().Collator()), FClock(SystemNow) {
  const TKuraRecordFields& fields = Fields();
  for (size_t pos = 1; pos <= fields.FieldCount(); ++pos) {
    const TKuraFieldDefinition& def = fields.Field(pos);
    const bool blob = def.DataType == dtBlob;
    if (!blob && !def.Default.empty()) FDefaultFields.push_back(pos);
    if (def.Required || !def.Minimum.empty() || !def.Maximum.empty()) {
      FCheckedFields.push_back(pos);
    }
    if (IsAutoInc(def)) FAutoIncFields.push_back(pos);
    if (blob) FHasBlobs = true;
    if (!blob && !def.Hidden) FHashFields.push_back(pos);
  }
}

// Wraps only at the top: 41 gives 42, and 2147483647 gives 1.
int32_t TKuraRecordRules::NextCounter(int32_t last) {
  return last >= kMaxCounter ? 1 : last + 1;
}

const std::string& TKuraRecordRules::ErrorTableName() const {
  return FTable.ErrorTableName();
}

// --- Defaults ---

void TKuraRecordRules::ClearRecord(std::span<uint8_t> record) const {
  std::fill(record.begin(), record.end(), uint8_t(0));
}

void TKuraRecordRules::InitRecord(std::span<uint8_t> record) const {
  // Zeroing first means that a field without a default, or whose default text does not read, keeps
  // the all-zero bytes of the cleared image.
  ClearRecord(record);
  for (size_t pos : FDefaultFields) {
    TKuraValue value;
    if (DefaultValue(Fields().Field(pos), value)) Fields().PutField(record, pos, value);
  }
}

bool TKuraRecordRules::DefaultValue(const TKuraFieldDefinition& def, TKuraValue& value) const {
  // Special words win; any other text goes through the same parsing as the Minimum and Maximum
  // bounds.
  return SpecialDefault(def, value) || BoundValue(def, def.Default, value);
}

// The special default words; false when the text is none of them.
bool TKuraRecordRules::SpecialDefault(const TKuraFieldDefinition& def, TKuraValue& value) const {
  // A word only counts for its matching type, so CURRENT_TIME in a date field matches no branch
  // and falls through to BoundValue as plain text.
  const auto is = [&](const char* word) { return SameWord(def.Default, word); };
  const bool date = is("CURRENT_DATE");
  const bool time = is("CURRENT_TIME");
  if (def.DataType == dtString && is("CURRENT_GUID")) {
    value = TKuraValue::String(NewGuid(), def.SubType);
  } else if (def.DataType == dtDate && date) {
    value = TKuraValue::Date(FClock().Day);
  } else if (def.DataType == dtTime && time) {
    value = TKuraValue::Time(FClock().Msecs);
  } else if (def.DataType == dtTimestamp && (date || time || is("CURRENT_TIMESTAMP"))) {
    const TKuraNow now = FClock();
    // CURRENT_TIME gives day kKuraDateDelta with the current milliseconds, CURRENT_DATE gives
    // today at 0 ms, and CURRENT_TIMESTAMP takes both parts from one FClock reading.
    value = TKuraValue::Timestamp(
        KuraMakeTimestamp(time ? kKuraDateDelta : now.Day, date ? 0 : now.Msecs));
  } else {
    return false;
  }
  return true;
}

// A default or bound text read as a value of the field's type.
bool TKuraRecordRules::BoundValue(const TKuraFieldDefinition& def, const std::string& text,
                                  TKuraValue& value) const {
  // String text is taken untrimmed and never fails, so a string default of ' x ' keeps its blanks.
  if (def.DataType == dtString) {
    value = TKuraValue::String(text, def.SubType);
    return true;
  }
  if (def.DataType == dtTimestamp) {  // a date alone is midnight, a time alone day 0
    double stamp = 0;
    if (!KuraParseTimestamp(text, stamp)) return false;
    value = TKuraValue::Timestamp(stamp);
    return true;
  }
  // Other types are trimmed and converted through KuraConvertValue. A failed or null conversion
  // returns false, which leaves a default unset or drops that bound from CheckField.
  const TKuraTargetType target{def.DataType, def.SubType, def.DataSize, def.Decimals};
  const TKuraValue source = TKuraValue::String(std::string(KuraTrimBlanks(text)));
  return KuraConvertValue(source, target, value) && !value.IsNull;
}

// --- Validity ---

void TKuraRecordRules::CheckRecordValidity(std::span<const uint8_t> record) const {
  for (size_t pos : FCheckedFields) CheckField(record, pos);
}

void TKuraRecordRules::CheckField(std::span<const uint8_t> record, size_t pos) const {
  const TKuraFieldDefinition& def = Fields().Field(pos);
  const bool isNull = Fields().IsNull(record, pos);
  if (def.Required && isNull) RaiseField(KURA_REQDERR, def);
  // Blobs only face the Required test; their bounds are never read.
  if (def.DataType == dtBlob) return;
  // A null string still meets its bounds, as an empty string with the field's subtype, so a
  // Minimum of 'A' rejects it.
  if (isNull && def.DataType != dtString) return;
  const TKuraValue value =
      isNull ? TKuraValue::String("", def.SubType) : Fields().GetField(record, pos);
  // Bounds are parsed again on every call; a bound text that does not read is skipped, not
  // reported.
  TKuraValue bound;
  if (!def.Minimum.empty() && BoundValue(def, def.Minimum, bound) &&
      CompareValues(def, value, bound) < 0) {
    RaiseField(KURA_MINVALERR, def);
  }
  if (!def.Maximum.empty() && BoundValue(def, def.Maximum, bound) &&
      CompareValues(def, value, bound) > 0) {
    RaiseField(KURA_MAXVALERR, def);
  }
}

int TKuraRecordRules::CompareValues(const TKuraFieldDefinition& def, const TKuraValue& a,
                                    const TKuraValue& b) const {
  switch (def.DataType) {
    case dtString: {
      // Collator results are clamped to -1, 0 or 1, so both string paths agree with Order.
      if (FCollator) {
        const int c = FCollator->Compare(a.Text(), b.Text(), false);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
      }
      return Order(a.Text(), b.Text());
    }
    case dtFloat:
    case dtTimestamp:
      return Order(a.AsDouble(), b.AsDouble());
    case dtBCD:
      return a.AsBcd().Compare(b.AsBcd());
    case dtBytes:
    case dtVarBytes:
      return Order(std::string_view(a.Bytes), std::string_view(b.Bytes));
    // Any type not listed compares by its AsInt64 value.
    default:
      return Order(a.AsInt64(), b.AsInt64());
  }
}

void TKuraRecordRules::RaiseField(uint16_t code, const TKuraFieldDefinition& def) const {
  KuraRaise(code, {.DatabaseName = FTable.Database().ProperDatabaseName(),
                   .TableName = ErrorTableName(),
                   .FieldName = def.FieldName});
}

// --- Automatic values ---

int32_t TKuraRecordRules::SetAutoIncFields(std::span<uint8_t> record, bool increment) const {
  TKuraDataFile& data = FTable.DataFile();
  // With increment false, every null field gets NextCounter of the same unchanged last value, so
  // two auto-increment fields both receive last + 1.
  for (size_t pos : FAutoIncFields) {
    if (!increment) {
      if (Fields().IsNull(record, pos)) {
        Fields().PutField(record, pos, TKuraValue::Integer(NextCounter(data.GetLastAutoIncID())));
      }
      continue;
    }
    // Null fields leave the counter where it is.
    if (Fields().IsNull(record, pos)) continue;
    const auto value = static_cast<int32_t>(Fields().GetField(record, pos).AsInt64());
    const int32_t last = data.GetLastAutoIncID();
    // Example: last 10 and value 7 keeps 10; last 2147483647 and value 5 sets 5, so a wrapped
    // counter restarts from the posted value.
    data.SetLastAutoIncID(last == kMaxCounter ? value : std::max(last, value));
  }
  return data.GetLastAutoIncID();
}

void TKuraRecordRules::SetRecordID(std::span<uint8_t> record, bool increment,
                                   bool suppressRecordIDs) const {
  TKuraDataFile& data = FTable.DataFile();
  uint8_t* id = record.data() + TKuraRecord::IDOffset;
  // Only the increment path writes the data header. With suppressed IDs, the image's ID bytes stay
  // as they were.
  if (!increment) {
    if (!suppressRecordIDs) KuraPutInt(id, dtInteger, NextCounter(data.GetLastRecordID()));
    return;
  }
  // Keeps the larger of the stored last ID and the image's ID: last 40 with ID 45 sets 45, and
  // with ID 12 it keeps 40.
  data.SetLastRecordID(std::max(data.GetLastRecordID(), GetInt32(record, TKuraRecord::IDOffset)));
}

// --- Hash ---

TMD5Digest TKuraRecordRules::CalcRecordHash(std::span<const uint8_t> record, bool resultSet) const {
  // A table's own fields mask blobs and hidden fields whenever it has blobs.
  if (!resultSet) return Fields().RecordHash(record);
  // A result set: only the non-blob, non-hidden fields count, always.
  std::vector<uint8_t> copy(Fields().RecordLength(), 0);
  // The copy starts all zero, so blob and hidden fields hash as zeros. Each listed field
  // contributes DataSize + 1 bytes from its offset.
  for (size_t pos : FHashFields) {
    const TKuraFieldDefinition& def = Fields().Field(pos);
    std::copy_n(record.begin() + def.Offset, def.DataSize + 1u, copy.begin() + def.Offset);
  }
  // Only bytes from FieldsOffset on are hashed, so header contents never change the digest.
  return KuraMD5(std::span<const uint8_t>(copy).subspan(TKuraRecord::FieldsOffset));
}

void TKuraRecordRules::StoreRecordHash(std::span<uint8_t> record, bool resultSet) const {
  const TMD5Digest hash = CalcRecordHash(record, resultSet);
  // The digest overwrites the header bytes at HashOffset in place.
  std::copy(hash.begin(), hash.end(), record.begin() + TKuraRecord::HashOffset);
}

}  // namespace kura
