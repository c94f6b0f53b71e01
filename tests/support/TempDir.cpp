/*
 * Creates a uniquely named folder under the system temporary folder with mkdtemp, and removes it
 * recursively on destruction, ignoring any error.
 */
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace kura::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kura-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  FPath = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(FPath, ignored);
}

}  // namespace kura::test
