// TKuraRepairLog: the findings of one header repair (RepairHeader of the
// data, index and blob files) and whether to mend them.
//
// Each finding is one log line; when the run repairs (not verify-only) the
// line ends in ", error fixed" for a finding that is mended and in ", error
// cannot be fixed" for one that is not. A run stays Valid() while it has no
// findings.
#pragma once

#include <functional>
#include <string>

namespace kura {

class TKuraRepairLog {
 public:
  using TWriter = std::function<void(const std::string& line)>;

  TKuraRepairLog(TWriter writer, bool verifyOnly)
      : FWriter(std::move(writer)), FVerifyOnly(verifyOnly) {}

  // Logs `finding`; true when the caller is to mend it now.
  bool Report(const std::string& finding, bool canFix = true);
  bool Valid() const { return FValid; }
  bool Fixed() const { return FFixed; }
  bool VerifyOnly() const { return FVerifyOnly; }

 private:
  TWriter FWriter;
  bool FVerifyOnly;
  bool FValid = true;
  bool FFixed = false;
};

}  // namespace kura
