/*
 * Derives an index's key layout from its definition and the table's fields: where each field's
 * presence byte and image sit, the key size, and the flags that steer comparison. Build resolves
 * each field number (including the pseudo-fields -1 and -2) and places the images end to end, each
 * after a one-byte marker. For a non-unique index it adds four bytes for the record ID. BuildText
 * and Plain make layouts for text keys and for keys without fields. Finish must run whenever the
 * fields or collator change, because it sets the flags that CompareFields and the callers rely on.
 */
#include "engine/index/TKuraKeyLayout.h"

#include <algorithm>
#include <cstring>

#include "engine/error/KuraErrorCodes.h"
#include "engine/error/TKuraErrorState.h"
#include "engine/types/KuraDataTypes.h"

namespace kura {

namespace {

constexpr uint16_t kRecordIDOffset = 5;
constexpr uint16_t kRecordHashOffset = 9;

// The table field, or a pseudo-field, with number `number`; null if none.
// RecordOffset of a pseudo-field is one before its data (it has no null
// byte in the record: the builder knows).
bool FindField(int16_t number, std::span<const TKuraFieldDefinition> fields,
               TKuraFieldDefinition& out) {
  // Offset is one below the data, so the builder's RecordOffset + 1 lands on record byte 5 (or 9
  // for -2).
  if (number == -1) {
    out = {};
    out.DataType = dtInteger;
    out.DataSize = 4;
    out.Offset = kRecordIDOffset - 1;
    return true;
  }
  if (number == -2) {
    out = {};
    out.DataType = dtBytes;
    out.SubType = sbRecordHash;
    out.DataSize = 16;
    out.Offset = kRecordHashOffset - 1;
    return true;
  }
  // Table fields are numbered from 1. Numbers out of range, blobs, unknown types and expression
  // fields cannot be keyed.
  if (number < 1 || size_t(number) > fields.size()) return false;
  out = fields[size_t(number) - 1];
  return out.DataType != dtBlob && out.DataType != dtUnknown && !out.ExpressionField;
}

int CompareBytes(const uint8_t* a, const uint8_t* b, size_t n) {
  // memcmp is not called for n = 0. The result is normalised to -1, 0 or 1.
  const int c = n == 0 ? 0 : std::memcmp(a, b, n);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

uint16_t TKuraKeyLayout::FieldImageLength(const TKuraFieldDefinition& field) {
  // A BCD field is keyed as an 8-byte count of ten-thousandths, not at its stored size.
  return field.DataType == dtBCD ? 8 : field.DataSize;
}

uint32_t TKuraKeyLayout::ComputeKeySize(const TKuraIndexDefinition& definition,
                                        std::span<const TKuraFieldDefinition> fields) {
  // Repeats Build's size calculation without raising and returns 0 on failure. For example, a
  // non-unique key on an integer (4) and a string (20) gives 4 + 5 + 21 = 30.
  uint32_t size = definition.KeyUnique ? 0 : 4;
  for (size_t i = 0; i < definition.KeyFieldCount && i < definition.KeyFields.size(); ++i) {
    TKuraFieldDefinition field;
    if (!FindField(definition.KeyFields[i], fields, field)) return 0;
    size += FieldImageLength(field) + 1u;
  }
  return definition.KeyFieldCount == 0 ? 0 : size;
}

TKuraKeyLayout TKuraKeyLayout::Build(const TKuraIndexDefinition& definition,
                                     std::span<const TKuraFieldDefinition> fields,
                                     uint32_t pageSize,
                                     std::shared_ptr<const IKuraCollator> collator,
                                     const std::string& tableName) {
  TKuraKeyLayout layout;
  layout.FPageSize = pageSize;
  layout.FUnique = definition.KeyUnique;
  layout.FCompression = definition.KeyCompressionType & 3;
  layout.FNoKeyStatistics = definition.NoKeyStatistics;
  layout.FCaseInsensitive = definition.KeyCaseInsensitive;
  // The collator is kept only when present and of a non-zero locale. With locale 0, strings
  // compare as bytes and are upper-cased as ASCII.
  layout.FCollator = collator && collator->LocaleID() != 0 ? std::move(collator) : nullptr;
  const size_t count = std::min<size_t>(definition.KeyFieldCount, definition.KeyFields.size());
  uint32_t offset = 0;
  for (size_t i = 0; i < count; ++i) {
    TKuraFieldDefinition def;
    if (!FindField(definition.KeyFields[i], fields, def)) {
      const int16_t n = definition.KeyFields[i];
      // Only in-range table field numbers have a name for the message; pseudo or invalid numbers
      // report an empty name.
      const std::string name = n >= 1 && size_t(n) <= fields.size() ? fields[n - 1].FieldName : "";
      KuraRaise(KURA_SEARCHCOLREQD,
                {.TableName = tableName, .FieldName = name, .IndexName = definition.IndexName});
    }
    TKuraKeyField f;
    f.FieldNumber = definition.KeyFields[i];
    f.DataType = def.DataType;
    f.SubType = def.SubType;
    f.RecordOffset = def.Offset;
    f.KeyOffset = uint16_t(std::min<uint32_t>(offset, 0xFFFF));
    f.ImageLength = FieldImageLength(def);
    f.Descending = definition.KeyDescendingFields[i];
    f.LocaleString = def.DataType == dtString && layout.FCollator != nullptr;
    offset += f.ImageLength + 1u;
    layout.FFields.push_back(f);
  }
  // A unique key on one integer is 5 bytes; the same key on a non-unique index is 9.
  const uint32_t keySize = count == 0 ? 0 : offset + (definition.KeyUnique ? 0 : 4);
  // Requires room for at least three keys in the page area after the header.
  if (keySize == 0 || keySize > MaxKeySize || keySize > (pageSize - PageHeaderSize) / 3) {
    KuraRaise(KURA_INVALIDKEY, {.TableName = tableName, .IndexName = definition.IndexName});
  }
  layout.FKeySize = uint16_t(keySize);
  layout.Finish();
  return layout;
}

TKuraKeyLayout TKuraKeyLayout::BuildText(uint32_t pageSize,
                                         std::shared_ptr<const IKuraCollator> collator) {
  // Text keys use full compression, are unique and keep no key statistics.
  TKuraKeyLayout layout =
      Plain(TKuraIndexDefinition::TextIndexKeySize, pageSize, kcFull, true, true);
  layout.FCollator = collator && collator->LocaleID() != 0 ? std::move(collator) : nullptr;
  layout.FCaseInsensitive = true;
  TKuraKeyField head;
  head.ImageLength = TextWordOffset - 1;  // marker byte + 2-byte field number
  head.DataType = dtBytes;
  TKuraKeyField word;
  word.DataType = dtString;
  word.KeyOffset = TextWordOffset - 1;    // the word is a string without its own null byte:
  word.ImageLength = TextWordLength + 1;  // compared from byte 3 (see CompareText)
  word.LocaleString = layout.FCollator != nullptr;
  layout.FFields = {head, word};
  layout.Finish();
  return layout;
}

TKuraKeyLayout TKuraKeyLayout::Plain(uint16_t keySize, uint32_t pageSize, uint8_t compression,
                                     bool unique, bool noKeyStatistics) {
  TKuraKeyLayout layout;
  layout.FKeySize = keySize;
  layout.FPageSize = pageSize;
  layout.FCompression = compression & 3;
  layout.FUnique = unique;
  layout.FNoKeyStatistics = noKeyStatistics;
  layout.Finish();
  return layout;
}

void TKuraKeyLayout::Finish() {
  // PlainCompare holds only when no field is descending or uses the collator; then whole keys can
  // be compared as bytes.
  FLocaleDependent = std::any_of(FFields.begin(), FFields.end(),
                                 [](const TKuraKeyField& f) { return f.LocaleString; });
  FPlainCompare = std::none_of(FFields.begin(), FFields.end(), [](const TKuraKeyField& f) {
    return f.Descending || f.LocaleString;
  });
}

uint32_t TKuraKeyLayout::InternalCapacity() const {
  // An internal entry holds a key, a 4-byte page number and, unless NoKeyStatistics, a 4-byte
  // count. A 30-byte key then takes 38 bytes per entry.
  return PageArea() / (FKeySize + (FNoKeyStatistics ? 4u : 8u));
}

uint32_t TKuraKeyLayout::LeafCapacity() const {
  return PageArea() / (FKeySize + 4u);
}

// `length` allows prefix comparisons: a field starting at or past it ends the comparison, and a
// cut field is compared over the bytes present. Negating a descending field also reverses its
// presence byte, so NULL sorts last. Bytes after the last field (a non-unique key's record ID) are
// compared plainly. With no fields, the whole key is compared as bytes.
int TKuraKeyLayout::CompareFields(const uint8_t* a, const uint8_t* b, size_t length) const {
  size_t end = 0;
  for (const TKuraKeyField& f : FFields) {
    const size_t begin = f.KeyOffset;
    if (begin >= length) return 0;
    end = std::min<size_t>(begin + 1 + f.ImageLength, length);
    int c = f.LocaleString ? CompareText(a + begin, b + begin, end - begin)
                           : CompareBytes(a + begin, b + begin, end - begin);
    if (c != 0) return f.Descending ? -c : c;
  }
  return end < length ? CompareBytes(a + end, b + end, length - end) : 0;
}

// `a` and `b` point at a string field's null byte; `n` counts it.
int TKuraKeyLayout::CompareText(const uint8_t* a, const uint8_t* b, size_t n) const {
  // The presence byte decides first: NULL (0) sorts before a value (1).
  if (a[0] != b[0]) return a[0] < b[0] ? -1 : 1;
  if (n <= 1) return 0;
  const char* ta = reinterpret_cast<const char*>(a + 1);
  const char* tb = reinterpret_cast<const char*>(b + 1);
  const std::string_view sa(ta, strnlen(ta, n - 1));
  const std::string_view sb(tb, strnlen(tb, n - 1));
  const int c = FCollator->Compare(sa, sb, false);
  if (c != 0) return c < 0 ? -1 : 1;
  // Texts the collator ranks equal are ordered by raw bytes, so only identical images compare
  // equal.
  return CompareBytes(a + 1, b + 1, n - 1);
}

}  // namespace kura
