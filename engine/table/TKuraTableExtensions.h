// TKuraTableExtensions: the file extensions of a table's three files in
// their four roles. Every value starts with "." (the engine's setters add
// one when it is missing).
//
//   | role      | data   | index  | blob   |
//   |-----------|--------|--------|--------|
//   | normal    | .dat   | .idx   | .blb   |
//   | backup    | .dbk   | .ibk   | .bbk   |
//   | upgrade   | .dup   | .iup   | .bup   |
//   | temporary | .dat   | .idx   | .blb   |
#pragma once

#include <string>

namespace kura {

struct TKuraTableExtensions {
  std::string Data = ".dat";
  std::string Index = ".idx";
  std::string Blob = ".blb";
  std::string DataBackup = ".dbk";
  std::string IndexBackup = ".ibk";
  std::string BlobBackup = ".bbk";
  std::string DataUpgrade = ".dup";
  std::string IndexUpgrade = ".iup";
  std::string BlobUpgrade = ".bup";
  std::string DataTemp = ".dat";
  std::string IndexTemp = ".idx";
  std::string BlobTemp = ".blb";
};

}  // namespace kura
