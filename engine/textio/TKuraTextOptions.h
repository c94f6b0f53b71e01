// TKuraTextOptions: the arguments of a text export or import. Progress is
// reported through OnProgress in steps of ProgressPercent
// (TKuraTextProgress).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace kura {

struct TKuraTextOptions {
  char Delimiter = ',';
  bool Headers = false;
  char DecimalSeparator = '.';
  std::string DateFormat = "yyyy-mm-dd";
  std::string TimeFormat = "hh:mm:ss.zzz ampm";
  std::function<void(int percent)> OnProgress;
  uint16_t ProgressPercent = 10;
  // The longest line an import accepts (a line holds a whole record, blobs
  // included).
  size_t MaxLineBytes = size_t(256) << 20;
};

}  // namespace kura
