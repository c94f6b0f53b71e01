// The engine error code an action raises, for the format tests.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/error/EKuraEngineError.h"

namespace kura::test {

// The code of the EKuraEngineError `action` raised; 0 when it raised none.
inline uint16_t CodeOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const EKuraEngineError& e) {
    return e.ErrorCode();
  }
  return 0;
}

}  // namespace kura::test
