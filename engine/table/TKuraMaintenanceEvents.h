// TKuraMaintenanceEvents: how a maintenance operation (OPTIMIZE, ALTER,
// UPGRADE, COPY, REPAIR) reports to its caller while it works. Every
// member may be empty.
//
//   OnProgress   percent done, in steps of ProgressPercent, and 100 at the end
//   OnLog        one log line
//   OnDataLost   a value or a record cannot be carried over (a value that
//                does not convert or no longer fits, a record whose keys
//                collide in a new unique index): true goes on without it,
//                false (and no handler) stops the operation, which then
//                leaves the table as it was
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kura {

struct TKuraMaintenanceEvents {
  std::function<void(int percent)> OnProgress;
  std::function<void(const std::string& line)> OnLog;
  std::function<bool(const std::string& what, uint32_t recordNumber)> OnDataLost;
  uint16_t ProgressPercent = 5;

  void Log(const std::string& line) const {
    if (OnLog) OnLog(line);
  }
  bool DataLost(const std::string& what, uint32_t recordNumber) const {
    return OnDataLost && OnDataLost(what, recordNumber);
  }
};

}  // namespace kura
