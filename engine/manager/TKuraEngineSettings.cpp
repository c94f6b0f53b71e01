/*
 * Gives table extensions a leading dot: "dat" becomes ".dat", ".dat" stays, and an empty value
 * becomes ".".
 */
#include "engine/manager/TKuraEngineSettings.h"

namespace kura {

std::string TKuraEngineSettings::NormalExtension(const std::string& value) {
  return !value.empty() && value.front() == '.' ? value : "." + value;
}

}  // namespace kura
