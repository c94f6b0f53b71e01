// TempDir: a fresh folder under the system's temporary folder, removed with
// everything in it when the object goes out of scope.
#pragma once

#include <filesystem>
#include <string>

namespace kura::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return FPath; }
  // Path of `name` inside the folder, as a string.
  std::string File(const std::string& name) const { return (FPath / name).string(); }

 private:
  std::filesystem::path FPath;
};

}  // namespace kura::test
