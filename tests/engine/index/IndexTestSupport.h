// Helpers shared by the index tests: an index file in memory over a field
// list, key images of plain integers, engine error codes.
#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "tests/support/EngineErrorCode.h"

#include "engine/error/EKuraEngineError.h"
#include "engine/error/KuraErrorCodes.h"
#include "engine/index/TKuraIndexFile.h"
#include "engine/index/TKuraKeyBuilder.h"
#include "tests/support/TestField.h"

namespace kura::test {

// Numbers, data sizes and offsets as the data file would give them.
inline std::vector<TKuraFieldDefinition> LaidOut(std::vector<TKuraFieldDefinition> fields) {
  // Offsets start at 25, and each field takes its DataSize plus one byte. A field of DataSize 4 at
  // offset 25 therefore puts the next field at 30.
  uint16_t offset = 25;
  int16_t number = 1;
  for (TKuraFieldDefinition& f : fields) {
    f.FieldNum = number++;
    // DataSize depends on the DataType number. Type 1 takes Length + 1, types 9 and 15 take
    // Length, and the listed fixed types take 4, 2 or 34. Any other type takes 8.
    switch (f.DataType) {
      case 1:
        f.DataSize = uint16_t(f.Length + 1);
        break;
      case 9:
      case 15:
        f.DataSize = f.Length;
        break;
      case 2:
      case 6:
      case 10:
        f.DataSize = 4;
        break;
      case 4:
      case 5:
      case 12:
        f.DataSize = 2;
        break;
      case 8:
        f.DataSize = 34;
        break;
      default:
        f.DataSize = 8;
    }
    f.Offset = offset;
    offset = uint16_t(offset + f.DataSize + 1);
  }
  return fields;
}

// The file is in memory by default, and then the path serves only as a name. The reopen tests pass
// false together with a TempDir path so the file lives on disk.
inline std::unique_ptr<TKuraIndexFile> CreateIndexFile(const std::string& path,
                                                       std::vector<TKuraFieldDefinition> fields,
                                                       uint32_t pageSize = 4096,
                                                       uint32_t localeID = 0,
                                                       bool inMemory = true) {
  auto file = std::make_unique<TKuraIndexFile>("t");
  file->SetInMemory(inMemory);
  file->SetFileName(path);
  file->SetExclusive(true);
  file->SetTableContext(std::move(fields), pageSize, localeID);
  file->CreateIndexFile();
  return file;
}

// This matches CreateIndexFile except that it opens instead of creating. The reopen tests pass the
// same fields, page size and locale that were used at creation.
inline std::unique_ptr<TKuraIndexFile> OpenIndexFile(const std::string& path,
                                                     std::vector<TKuraFieldDefinition> fields,
                                                     uint32_t pageSize = 4096,
                                                     uint32_t localeID = 0, bool inMemory = true) {
  auto file = std::make_unique<TKuraIndexFile>("t");
  file->SetInMemory(inMemory);
  file->SetFileName(path);
  file->SetExclusive(true);
  file->SetTableContext(std::move(fields), pageSize, localeID);
  file->OpenIndexFile();
  return file;
}

}  // namespace kura::test
