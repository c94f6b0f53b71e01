// EDatabaseError: the base of every database failure that reaches the
// data-access layer. Engine errors derive from it; the dataset framework
// raises it directly for component misuse ("Dataset not in edit or insert
// mode" and the like).
#pragma once

#include <stdexcept>
#include <string>

namespace kura {

class EDatabaseError : public std::runtime_error {
 public:
  explicit EDatabaseError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace kura
