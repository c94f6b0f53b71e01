// TKuraCaseMapper: full Unicode upper and lower casing of UTF-8 text with an
// ICU locale ("" = root). Bytes that are not valid UTF-8 pass unchanged
// (ICU maps them through U+FFFD otherwise, which would corrupt stored text).
#pragma once

#include <unicode/ucasemap.h>

#include <memory>
#include <string>
#include <string_view>

namespace kura {

class TKuraCaseMapper {
 public:
  explicit TKuraCaseMapper(const std::string& icuLocale);

  std::string Upper(std::string_view text) const { return Map(text, true); }
  std::string Lower(std::string_view text) const { return Map(text, false); }

 private:
  std::string Map(std::string_view text, bool upper) const;
  std::string MapValidRun(std::string_view run, bool upper) const;

  // Opened once; the mapping functions only read it, so one mapper may be
  // used from several threads. Null when ICU could not open the locale.
  std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> FMap;
};

}  // namespace kura
