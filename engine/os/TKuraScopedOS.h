// TKuraScopedOS: makes an OS implementation the process-wide one for the
// lifetime of the object and restores the previous one afterwards. Scopes
// nest; they are meant for tests, not for concurrent use.
#pragma once

#include "engine/os/TKuraOS.h"

namespace kura {

class TKuraScopedOS {
 public:
  explicit TKuraScopedOS(TKuraOS& os) : FPrevious(KuraSetOS(os)) {}
  ~TKuraScopedOS() { KuraSetOS(FPrevious); }
  TKuraScopedOS(const TKuraScopedOS&) = delete;
  TKuraScopedOS& operator=(const TKuraScopedOS&) = delete;

 private:
  TKuraOS& FPrevious;
};

}  // namespace kura
