// EAbort: the silent exception. It stops an operation (an OnPostError
// handler answering daAbort) without a message; the application's default
// handler ignores it.
#pragma once

#include <stdexcept>

namespace kura {

class EAbort : public std::runtime_error {
 public:
  EAbort() : std::runtime_error("Operation aborted") {}
};

}  // namespace kura
