/*
 * Applies ICU full upper or lower casing to UTF-8 text while passing stray bytes through
 * unchanged. A stray byte is one that KuraUtf8CharLength reads as a one-byte character at 0x80 or
 * above. Map cuts the text at each stray byte and sends the runs between them through MapValidRun.
 */
#include "engine/types/TKuraCaseMapper.h"

#include <unicode/ucasemap.h>

#include <memory>

#include "engine/types/KuraUtf8.h"

namespace kura {

TKuraCaseMapper::TKuraCaseMapper(const std::string& icuLocale) : FMap(nullptr, &ucasemap_close) {
  UErrorCode status = U_ZERO_ERROR;
  FMap.reset(ucasemap_open(icuLocale.c_str(), 0, &status));
  // A failed open leaves FMap null, so MapValidRun then returns every run unmapped.
  if (U_FAILURE(status)) FMap.reset();
}

std::string TKuraCaseMapper::Map(std::string_view text, bool upper) const {
  // Valid characters are mapped in runs; a stray byte is copied as it is.
  std::string result;
  size_t runStart = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t length = KuraUtf8CharLength(text, pos);
    const bool stray = length == 1 && static_cast<unsigned char>(text[pos]) >= 0x80;
    if (stray) {
      result += MapValidRun(text.substr(runStart, pos - runStart), upper);
      result += text[pos];
      runStart = pos + 1;
    }
    pos += length;
  }
  result += MapValidRun(text.substr(runStart), upper);
  return result;
}

std::string TKuraCaseMapper::MapValidRun(std::string_view run, bool upper) const {
  if (run.empty() || !FMap) return std::string(run);
  UErrorCode status = U_ZERO_ERROR;
  // Casing can lengthen text, so the buffer starts at three times the run plus slack. On overflow,
  // ICU returns the needed length and the second pass uses it; after two failures the run is
  // returned as it came.
  std::string out(run.size() * 3 + 4, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    status = U_ZERO_ERROR;
    const auto fn = upper ? ucasemap_utf8ToUpper : ucasemap_utf8ToLower;
    const int32_t n = fn(FMap.get(), out.data(), static_cast<int32_t>(out.size()), run.data(),
                         static_cast<int32_t>(run.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.resize(static_cast<size_t>(n) + 1);
      continue;
    }
    if (U_FAILURE(status)) return std::string(run);
    out.resize(static_cast<size_t>(n));
    return out;
  }
  return std::string(run);
}

}  // namespace kura
