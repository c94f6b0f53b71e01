// The table of the crash tests and what a worker does to it.
//
//   | field   | type        | index                      |
//   |---------|-------------|----------------------------|
//   | 1 Code  | integer     | primary (unique)           |
//   | 2 Name  | string(30)  | "ByName"                   |
//   | 3 Notes | memo        | full-text                  |
//
// Record `code` at version v has the Name "n<code> v<v>" and the Notes
// NotesFor(code, v): a length between 0 and a few blob blocks, so that
// posts write chains of several blocks.
//
// Journal: the worker writes one TJournalEntry to its pipe before a post
// (Begin) and one after the post returned (End); entries are smaller than
// PIPE_BUF, so each arrives whole or not at all.
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/CodeNameMemoTable.h"

namespace kura::test {

inline constexpr const char* CrashTableName = "Crash";

struct TJournalEntry {
  char Kind;  // 'B' before a post, 'E' after it returned
  int32_t Code;
  int32_t Version;
};

inline TKuraTableCreateParams CrashTableParams() {
  TKuraTableCreateParams params = CodeNameMemoParams(30, "Notes");
  params.TextIndexFields = {3};
  params.BlobBlockSize = 128;
  return params;
}

inline std::string NameFor(int32_t code, int32_t version) {
  return "n" + std::to_string(code) + " v" + std::to_string(version);
}

inline int32_t VersionOf(const std::string& name) {
  const size_t at = name.rfind(" v");
  return at == std::string::npos ? -1 : std::stoi(name.substr(at + 2));
}

inline std::string NotesFor(int32_t code, int32_t version) {
  const size_t length = size_t(code * 37 + version * 101) % 700;
  std::string text;
  while (text.size() < length)
    text += "word" + std::to_string((code + version + text.size()) % 13) + " ";
  return text;
}

}  // namespace kura::test
