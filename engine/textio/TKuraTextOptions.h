// TKuraTextOptions: the arguments of a text export or import. Progress is
// reported through OnProgress in steps of ProgressPercent
// (TKuraProgressSteps).
#pragma once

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
};

}  // namespace kura
