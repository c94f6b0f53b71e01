/*
 * Splits text into upper-cased words, turns them into full-text index keys, and stores the
 * word-list settings in a chain of index-file pages. TKuraTextIndexer upper-cases its stop words
 * once, so BuildWordList can find them by binary search. Keys filters the text, builds the word
 * list, drops repeated words and makes one TextKey per word. WriteParams frees the old settings
 * chain and writes a new one through TParamWriter. ReadParams reads it back through TParamReader,
 * which must break pages exactly where the writer did.
 */
#include "engine/index/TKuraTextIndexer.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "engine/index/TKuraKeyBuilder.h"
#include "engine/types/KuraUtf8.h"

namespace kura {

namespace {

constexpr const char* kDefaultStopWords[] = {
    "A",  "AN",   "AND", "BE",   "FOR", "HOW", "IN",   "IS",   "IT",    "OF",  "ON",
    "OR", "THAT", "THE", "THIS", "TO",  "WAS", "WHAT", "WHEN", "WHICH", "WHY", "WILL"};

// The settings as a stream of items over the chain's page areas.
class TParamWriter {
 public:
  // The writer holds no page until the first item arrives, so the first Bytes call creates the
  // chain's first page and sets FFirst.
  TParamWriter(TKuraIndexFile& file) : FFile(file) {}
  void Int(uint32_t value) {
    // Little-endian: 0x01020304 is written as 04 03 02 01, matching TParamReader::Int.
    uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                        uint8_t(value >> 24)};
    Bytes(bytes, 4);
  }
  void Bytes(const void* data, size_t size) {
    // An item that does not fit in what is left of the page's area starts a new page, so no item
    // straddles two pages; the reader repeats this test with the same sizes.
    if (!FPage.Get() || FPos + size > FPage->RawAreaSize()) NextPage();
    std::memcpy(FPage->RawArea() + FPos, data, size);
    FPos += size;
    FPage->SetDirty();
  }
  int32_t First() const { return FFirst; }

 private:
  void NextPage() {
    TKuraPageRef page = FFile.CreatePage(TKuraIndexFile::SlotCount, ptTextParams);
    // Links the full page to the new one before switching, so the chain can be followed through
    // RightNumber.
    if (FPage.Get()) FPage->SetRightNumber(page.Number());
    if (FFirst == 0) FFirst = page.Number();
    FPage = std::move(page);
    FPos = 0;
  }
  TKuraIndexFile& FFile;
  TKuraPageRef FPage;
  size_t FPos = 0;
  int32_t FFirst = 0;
};

class TParamReader {
 public:
  TParamReader(TKuraIndexFile& file, int32_t first) : FFile(file) { Open(first); }
  uint32_t Int() {
    const uint8_t* p = Take(4);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
  const uint8_t* Take(size_t size) {
    // An item larger than a whole area could never fit, so it is taken as a corrupt length.
    if (size > FPage->RawAreaSize()) FFile.RaiseIndexCorrupt();
    // Same break rule as TParamWriter::Bytes: an item that does not fit begins at the start of the
    // next page.
    if (FPos + size > FPage->RawAreaSize()) Open(FPage->RightNumber());
    const uint8_t* p = FPage->RawArea() + FPos;
    FPos += size;
    return p;
  }

 private:
  void Open(int32_t number) {
    // Page 0 ends the chain, so needing a page past it is corrupt, as is reaching a page twice (a
    // loop).
    if (number == 0 || !FSeen.insert(number).second) FFile.RaiseIndexCorrupt();
    FPage = FFile.GetRawPage(number);
    if (FPage->PageType() != ptTextParams) FFile.RaiseIndexCorrupt();
    FPos = 0;
  }
  TKuraIndexFile& FFile;
  TKuraPageRef FPage;
  size_t FPos = 0;
  std::set<int32_t> FSeen;
};

// Bit n goes to bit n mod 8 of byte n div 8; the length 32 comes first so GetSet can check it.
void PutSet(TParamWriter& writer, const std::bitset<256>& set) {
  uint8_t bytes[32] = {};
  for (size_t n = 0; n < 256; ++n) {
    if (set[n]) bytes[n / 8] |= uint8_t(1u << (n % 8));
  }
  writer.Int(32);
  writer.Bytes(bytes, 32);
}

std::bitset<256> GetSet(TParamReader& reader, TKuraIndexFile& file) {
  if (reader.Int() != 32) file.RaiseIndexCorrupt();
  const uint8_t* bytes = reader.Take(32);
  std::bitset<256> set;
  for (size_t n = 0; n < 256; ++n) set[n] = (bytes[n / 8] >> (n % 8)) & 1;
  return set;
}

// Stops at the chain's end, at a page seen before, or at a page that is not a settings page.
void FreeChain(TKuraIndexFile& file, int32_t number) {
  std::set<int32_t> seen;
  while (number != 0 && seen.insert(number).second) {
    TKuraPageRef page = file.GetRawPage(number);
    if (page->PageType() != ptTextParams) return;  // not ours: leave it to a rebuild
    // The right link is read before the page is freed, since freed pages are also chained through
    // RightNumber.
    number = page->RightNumber();
    file.FreePage(*page);
  }
}

}  // namespace

TKuraTextIndexParams TKuraTextIndexParams::Defaults() {
  TKuraTextIndexParams params;
  params.StopWords.assign(std::begin(kDefaultStopWords), std::end(kDefaultStopWords));
  // Bytes 1 to 32 (control characters and the space) split words; byte 0 is in neither set and is
  // dropped.
  for (int c = 1; c <= 32; ++c) params.SpaceChars.set(size_t(c));
  for (char c : std::string_view("*+,-./:;<=>\\`")) params.SpaceChars.set(uint8_t(c));
  for (int c = 'A'; c <= 'Z'; ++c) params.IncludeChars.set(size_t(c));
  for (int c = 'a'; c <= 'z'; ++c) params.IncludeChars.set(size_t(c));
  for (int c = '0'; c <= '9'; ++c) params.IncludeChars.set(size_t(c));
  params.IncludeChars.set('_');
  // Bytes 128 to 254 keep the bytes of multi-byte UTF-8 characters in words. A byte in neither
  // set, such as the apostrophe, is dropped without splitting, so "don't" becomes DONT.
  for (int c = 128; c <= 254; ++c) params.IncludeChars.set(size_t(c));
  return params;
}

TKuraTextIndexer::TKuraTextIndexer(TKuraTextIndexParams params,
                                   std::shared_ptr<const IKuraCollator> collator)
    : FParams(std::move(params)), FCollator(std::move(collator)) {
  // Upper-cased the same way as the text's words and sorted, because IsStopWord does a binary
  // search.
  for (const std::string& word : FParams.StopWords) FUpperStopWords.push_back(Upper(word));
  std::sort(FUpperStopWords.begin(), FUpperStopWords.end());
}

std::string TKuraTextIndexer::Upper(std::string_view word) const {
  // Without a collator, or with locale 0, only ASCII a to z change.
  if (FCollator && FCollator->LocaleID() != 0) return FCollator->Upper(word);
  std::string result(word);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  return result;
}

bool TKuraTextIndexer::IsStopWord(const std::string& upperWord) const {
  return std::binary_search(FUpperStopWords.begin(), FUpperStopWords.end(), upperWord);
}

std::vector<std::string> TKuraTextIndexer::BuildWordList(std::string_view text,
                                                         bool partialWords) const {
  std::vector<std::string> words;
  std::string current;
  // Upper-cases the current word and cuts it to 61 bytes of whole characters. It is then kept
  // unless it is empty, a stop word or refused by the token filter. For "The quick-fox" the words
  // are QUICK and FOX, since THE is a stop word.
  auto finish = [&] {
    if (current.empty()) return;
    std::string word(KuraUtf8Cut(Upper(current), MaxWordLength));
    current.clear();
    if (word.empty() || IsStopWord(word)) return;
    if (OnTextIndexTokenFilter && !OnTextIndexTokenFilter(word)) return;
    words.push_back(std::move(word));
  };
  for (char ch : text) {
    const auto c = uint8_t(ch);
    // Tested before the sets, so with partial words the asterisk stays in the word although the
    // default space set holds it.
    if (partialWords && c == '*') {
      current.push_back(ch);
    } else if (FParams.SpaceChars[c]) {
      finish();
    } else if (FParams.IncludeChars[c]) {
      current.push_back(ch);  // cut to whole characters when finished
    }
  }
  finish();
  return words;
}

std::vector<uint8_t> TKuraTextIndexer::TextKey(int16_t fieldNumber, std::string_view upperWord,
                                               int32_t recordID) {
  // Zero-filled so a short word is padded; bytes 3 to 63 hold at most 61 word bytes, and the
  // record ID starts at 64.
  std::vector<uint8_t> key(TKuraIndexDefinition::TextIndexKeySize, 0);
  key[0] = 1;
  // Field number big-endian: field 258 gives 0x01 then 0x02.
  key[1] = uint8_t(uint16_t(fieldNumber) >> 8);
  key[2] = uint8_t(fieldNumber);
  upperWord = KuraUtf8Cut(upperWord, MaxWordLength);
  std::memcpy(key.data() + 3, upperWord.data(), upperWord.size());
  TKuraKeyBuilder::PutSigned32(key.data() + 64, recordID);
  return key;
}

std::vector<std::vector<uint8_t>> TKuraTextIndexer::Keys(int16_t fieldNumber, std::string_view text,
                                                         int32_t recordID) const {
  std::string filtered(text);
  if (OnTextIndexFilter) OnTextIndexFilter(filtered);
  std::vector<std::string> words = BuildWordList(filtered);
  // Sorting and then unique leaves each word once, so a word repeated in the text gives one key
  // per record.
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  std::vector<std::vector<uint8_t>> keys;
  for (const std::string& word : words) keys.push_back(TextKey(fieldNumber, word, recordID));
  return keys;
}

TKuraTextIndexParams TKuraTextIndexer::ReadParams(TKuraIndexFile& file) {
  const int32_t first = file.FileHeader().GetDataRootPageNumber(TKuraIndexFile::TextSlot);
  if (first == 0) return TKuraTextIndexParams::Defaults();
  TParamReader reader(file, first);
  TKuraTextIndexParams params;
  const uint32_t count = reader.Int();
  for (uint32_t i = 0; i < count; ++i) {
    // Take raises the corrupt error for a length longer than a page area.
    const uint32_t length = reader.Int();
    const uint8_t* bytes = reader.Take(length);
    params.StopWords.emplace_back(reinterpret_cast<const char*>(bytes), length);
  }
  params.SpaceChars = GetSet(reader, file);
  params.IncludeChars = GetSet(reader, file);
  return params;
}

void TKuraTextIndexer::WriteParams(TKuraIndexFile& file, const TKuraTextIndexParams& params) {
  // The old chain is freed and the root cleared before writing; the root points to the new chain
  // only once it is complete.
  FreeChain(file, file.FileHeader().GetDataRootPageNumber(TKuraIndexFile::TextSlot));
  file.FileHeader().SetDataRootPageNumber(TKuraIndexFile::TextSlot, 0);
  TParamWriter writer(file);
  writer.Int(uint32_t(params.StopWords.size()));
  for (const std::string& word : params.StopWords) {
    // Longer stop words could never match a word, which keeps 61 bytes.
    const std::string_view kept = KuraUtf8Cut(word, MaxWordLength);
    writer.Int(uint32_t(kept.size()));
    writer.Bytes(kept.data(), kept.size());
  }
  PutSet(writer, params.SpaceChars);
  PutSet(writer, params.IncludeChars);
  // The count is always written, so First is never 0 here.
  file.FileHeader().SetDataRootPageNumber(TKuraIndexFile::TextSlot, writer.First());
}

}  // namespace kura
