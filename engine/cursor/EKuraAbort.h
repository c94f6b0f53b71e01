// EKuraAbort: the silent abort an error hook asks for. Callers that show
// errors to the user let it pass without a message.
#pragma once

#include <stdexcept>

namespace kura {

class EKuraAbort : public std::runtime_error {
 public:
  EKuraAbort() : std::runtime_error("Operation aborted") {}
};

}  // namespace kura
