/*
 * Builds search key images for an index. LeadingLength measures the bytes of the leading fields.
 * Complete fills everything after those bytes with the lowest or highest possible values, field by
 * field. ForFind, ForLocate and ForCompareFind use both to turn a caller's key and field count
 * into a key and a CompareLength.
 */
#include "engine/search/TKuraSearchKey.h"

#include <algorithm>
#include <stdexcept>

#include "engine/index/TKuraKeyBuilder.h"

namespace kura {

namespace {

// UTF-8 of U+FFFF, which the collator orders above every character.
constexpr uint8_t kHighestChar[3] = {0xEF, 0xBF, 0xBF};

// Fills [from, to) of a locale string image with whole highest characters;
// a tail too short for one stays 0 (it ends the text).
void FillHighestText(uint8_t* from, uint8_t* to) {
  while (to - from >= 3) {
    std::copy_n(kHighestChar, 3, from);
    from += 3;
  }
  std::fill(from, to, uint8_t(0));
}

// A field occupies its null byte at KeyOffset followed by ImageLength image bytes.
void CompleteField(const TKuraKeyField& field, uint8_t* key, size_t leading, bool high) {
  const size_t begin = field.KeyOffset;
  const size_t end = begin + 1 + field.ImageLength;
  // A field that lies wholly inside the leading bytes keeps the caller's values.
  if (leading >= end) return;
  // The null byte is set only when the leading part stops before it; 0xFF sorts above a present
  // value, 0x00 below.
  if (leading <= begin) key[begin] = high ? 0xFF : 0x00;  // the null byte
  // Leading bytes inside the field are kept. Example: ImageLength 8 and leading = begin + 5 fill 4
  // bytes; a locale string takes one highest character and a zero.
  const size_t from = std::max(leading, begin + 1);
  if (!high) {
    std::fill(key + from, key + end, uint8_t(0));
  } else if (field.LocaleString) {
    FillHighestText(key + from, key + end);
  } else {
    std::fill(key + from, key + end, uint8_t(0xFF));
  }
}

// `key` as a KeySize image (cut, or zero-padded).
std::vector<uint8_t> KeyImage(const TKuraKeyLayout& layout, std::span<const uint8_t> key) {
  std::vector<uint8_t> image(layout.KeySize(), 0);
  std::copy_n(key.begin(), std::min<size_t>(key.size(), image.size()), image.begin());
  return image;
}

}  // namespace

size_t TKuraSearchKey::LeadingLength(const TKuraKeyLayout& layout, size_t fieldCount,
                                     size_t partialLength) {
  const std::vector<TKuraKeyField>& fields = layout.Fields();
  const size_t whole = std::min(fieldCount, fields.size());
  size_t length = 0;
  // Each whole field counts its image plus its null byte.
  for (size_t i = 0; i < whole; ++i) length += fields[i].ImageLength + 1u;
  // A partial length adds that many bytes of the next field, capped at its image length, plus its
  // null byte. Example: images of 4 and 10, fieldCount 1, partial 3 give 5 + 4 = 9.
  if (partialLength > 0 && whole < fields.size()) {
    length += std::min<size_t>(partialLength, fields[whole].ImageLength) + 1;
  }
  return std::min<size_t>(length, layout.KeySize());
}

void TKuraSearchKey::Complete(const TKuraKeyLayout& layout, std::span<uint8_t> key, size_t leading,
                              TKuraKeyFill fill) {
  if (key.size() < layout.KeySize()) throw std::invalid_argument("key shorter than the index's");
  size_t fieldsEnd = 0;
  for (const TKuraKeyField& field : layout.Fields()) {
    // A descending field stores inverted order, so its fill direction is swapped.
    const bool high = (fill == TKuraKeyFill::Highest) != field.Descending;
    CompleteField(field, key.data(), leading, high);
    fieldsEnd = std::max<size_t>(fieldsEnd, field.KeyOffset + 1u + field.ImageLength);
  }
  // Bytes after the last field are filled in the asked direction, whatever the fields' descending
  // flags.
  const size_t from = std::max(leading, fieldsEnd);
  const uint8_t rest = fill == TKuraKeyFill::Highest ? 0xFF : 0x00;
  if (from < layout.KeySize())
    std::fill(key.begin() + ptrdiff_t(from), key.begin() + layout.KeySize(), rest);
}

std::vector<uint8_t> TKuraSearchKey::FromRecord(const TKuraKeyLayout& layout,
                                                std::span<const uint8_t> record) {
  return TKuraKeyBuilder(layout).GetKeyValues(record);
}

TKuraSearchKey TKuraSearchKey::ForFind(const TKuraKeyLayout& layout, std::span<const uint8_t> key,
                                       size_t fieldCount, size_t partialLength) {
  const size_t count = layout.Fields().size();
  TKuraSearchKey search;
  search.Key = KeyImage(layout, key);
  // A whole-key exact lookup happens only on a unique index with n = 0 or n = field count and no
  // partial length.
  const bool partial = (fieldCount >= 1 && fieldCount < count) || !layout.Unique() ||
                       (fieldCount == 0 && partialLength > 0);
  if (!partial) return search;
  // Only a non-unique index with no counts given reaches this; the comparison then spans every key
  // field.
  if (fieldCount == 0 && partialLength == 0) fieldCount = count;  // a non-unique index
  search.CompareLength = LeadingLength(layout, fieldCount, partialLength);
  // Lowest completion puts the key at or below the first entry that equals it over CompareLength.
  Complete(layout, search.Key, search.CompareLength, TKuraKeyFill::Lowest);
  return search;
}

TKuraSearchKey TKuraSearchKey::ForLocate(const TKuraKeyLayout& layout, std::span<const uint8_t> key,
                                         size_t fieldCount, size_t partialLength) {
  if (partialLength > 0 && fieldCount > 0) {
    // The partial length applies to the last of fieldCount fields, so only fieldCount - 1 of them
    // are whole.
    return ForFind(layout, key, fieldCount - 1, partialLength);
  }
  // With fieldCount 0 the partial length is dropped.
  return ForFind(layout, key, fieldCount);
}

TKuraSearchKey TKuraSearchKey::ForCompareFind(const TKuraKeyLayout& layout,
                                              std::span<const uint8_t> key, size_t fieldCount) {
  TKuraSearchKey search;
  search.Key = KeyImage(layout, key);
  // Unlike ForFind, a count of 0 or the whole field count always gives an uncompleted key, unique
  // index or not.
  if (fieldCount == 0 || fieldCount >= layout.Fields().size()) return search;
  search.CompareLength = LeadingLength(layout, fieldCount);
  Complete(layout, search.Key, search.CompareLength, TKuraKeyFill::Lowest);
  return search;
}

}  // namespace kura
