// TKuraTextIndexer: the full-text index (slot 31, "Sys Text"): word lists,
// the table's word-list settings and the keys of a record's texts.
//
// Key (68 bytes):
//   | Bytes | Contents                                                     |
//   |-------|--------------------------------------------------------------|
//   | 0     | 1                                                            |
//   | 1-2   | field number, unsigned big-endian                            |
//   | 3-63  | the word, upper-cased with the table's locale, zero-padded   |
//   | 64-67 | record ID, signed big-endian, top bit inverted               |
// The entry's record number is the record's physical record number.
//
// Words: a byte in the space set ends the current word, a byte in the
// include set is added to it, any other byte is dropped; a word keeps at
// most 61 bytes (whole characters, after upper-casing). With partial-word
// search the asterisk is kept as a wildcard. Stop words give no key.
//
// Settings chain (type-4 pages from DataRootPages[31], 0 = defaults, on
// through RightNumber), as a stream over the pages' entry areas:
//   int32 stop-word count; per word int32 length + bytes;
//   int32 32 + the 32-byte space set; int32 32 + the 32-byte include set
// (bit n of byte n div 8 is character n; integers little-endian). No
// length or value straddles a page: what does not fit starts the next
// page's area. Reading stops with 8965 at a chain that loops, ends early or
// holds lengths that do not fit.
#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/index/TKuraIndexFile.h"
#include "engine/types/IKuraCollator.h"

namespace kura {

struct TKuraTextIndexParams {
  std::vector<std::string> StopWords;
  std::bitset<256> SpaceChars;
  std::bitset<256> IncludeChars;

  // The engine's defaults (GetDefaultTextIndexParams).
  static TKuraTextIndexParams Defaults();
  bool operator==(const TKuraTextIndexParams& other) const = default;
};

class TKuraTextIndexer {
 public:
  static constexpr size_t MaxWordLength = 61;

  // Replaces a record's text before it is split (may be null).
  std::function<void(std::string& text)> OnTextIndexFilter;
  // False excludes a word (may be null).
  std::function<bool(const std::string& word)> OnTextIndexTokenFilter;

  TKuraTextIndexer(TKuraTextIndexParams params, std::shared_ptr<const IKuraCollator> collator);

  // The words of `text`, upper-cased, without stop words, in text order.
  std::vector<std::string> BuildWordList(std::string_view text, bool partialWords = false) const;
  // The keys of one field's text for a record (duplicates removed).
  std::vector<std::vector<uint8_t>> Keys(int16_t fieldNumber, std::string_view text,
                                         int32_t recordID) const;
  static std::vector<uint8_t> TextKey(int16_t fieldNumber, std::string_view upperWord,
                                      int32_t recordID);
  const TKuraTextIndexParams& Params() const { return FParams; }

  // The table's settings (defaults when it has none).
  static TKuraTextIndexParams ReadParams(TKuraIndexFile& file);
  // Stores `params` in a new page chain (the old chain is freed).
  static void WriteParams(TKuraIndexFile& file, const TKuraTextIndexParams& params);

 private:
  std::string Upper(std::string_view word) const;
  bool IsStopWord(const std::string& upperWord) const;

  TKuraTextIndexParams FParams;
  std::shared_ptr<const IKuraCollator> FCollator;
  std::vector<std::string> FUpperStopWords;
};

}  // namespace kura
