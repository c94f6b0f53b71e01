/*
 * Decides which lines go into the history. The line is upper-cased once, and the prefix tests and
 * the whole-word search then run on that copy, so case never matters.
 */
#include "tools/kura/TKuraHistoryFilter.h"

#include <cctype>

namespace kura {

bool TKuraHistoryFilter::KeepsInHistory(const std::string& line) {
  std::string upper;
  upper.reserve(line.size());
  for (unsigned char c : line) upper += static_cast<char>(std::toupper(c));
  const size_t start = upper.find_first_not_of(" \t");
  if (start == std::string::npos) return false;
  // Only spaces and tabs are skipped before the prefix. compare() on a shorter rest of the line is
  // simply unequal. Because WITH is a plain prefix test, a line starting "WITHIN" is kept out too.
  if (upper.compare(start, 9, ".PASSWORD") == 0) return false;
  if (upper.compare(start, 4, "WITH") == 0) return false;
  return !ContainsWord(upper, "ENCRYPTED");
}

// A match counts only when neither side touches a letter, digit or underscore: "ENCRYPTED,"
// matches, but "ENCRYPTED_X" does not. The search restarts one byte after each rejected hit.
bool TKuraHistoryFilter::ContainsWord(const std::string& upperText, const std::string& word) {
  auto isWordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  for (size_t at = upperText.find(word); at != std::string::npos;
       at = upperText.find(word, at + 1)) {
    const size_t end = at + word.size();
    const bool startsWord = at == 0 || !isWordChar(upperText[at - 1]);
    if (startsWord && (end == upperText.size() || !isWordChar(upperText[end]))) return true;
  }
  return false;
}

}  // namespace kura
