// TKuraLockIdentity: who takes the locks of a database lock manager: the
// owning session's number (carried into every lock error) and the database
// name used in messages (the folder without its trailing separator).
#pragma once

#include <cstdint>
#include <string>

namespace kura {

struct TKuraLockIdentity {
  uint32_t SessionID = 0;
  std::string DatabaseName;
};

}  // namespace kura
