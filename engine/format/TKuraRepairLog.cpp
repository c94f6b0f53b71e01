// Repair findings; see TKuraRepairLog.h.
#include "engine/format/TKuraRepairLog.h"

namespace kura {

bool TKuraRepairLog::Report(const std::string& finding, bool canFix) {
  // Any finding marks the run invalid, in verify-only mode too.
  FValid = false;
  const bool fix = canFix && !FVerifyOnly;
  std::string line = finding;
  if (!FVerifyOnly) line += canFix ? ", error fixed" : ", error cannot be fixed";
  if (FWriter) FWriter(line);
  // Fixed stays true once any finding has been mended.
  FFixed = FFixed || fix;
  return fix;
}

}  // namespace kura
