// Helpers shared by the record tests: field lists, a data file on a chosen
// registry, error codes of thrown engine errors.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "tests/support/EngineErrorCode.h"

#include "engine/error/EKuraEngineError.h"
#include "engine/records/TKuraDataFile.h"
#include "tests/support/TestField.h"

namespace kura::test {

// Exclusive mode, the in-memory flag and the name are set before CreateTable, which fields and
// password are moved into. A null password gives an unencrypted table. The caller owns the file
// and closes it.
inline std::unique_ptr<TKuraDataFile> CreateDataFile(
    const std::string& path, std::vector<TKuraFieldDefinition> fields, bool inMemory = false,
    TKuraFileRegistry& registry = KuraFileRegistry(),
    std::shared_ptr<const TKuraPassword> password = nullptr) {
  auto file = std::make_unique<TKuraDataFile>("t", registry);
  file->SetInMemory(inMemory);
  file->SetFileName(path);
  file->SetExclusive(true);
  file->CreateTable(std::move(fields), std::move(password));
  return file;
}

// The file is set up as CreateDataFile sets it, then an existing table is opened. The password
// list may be null when the table has no password.
inline std::unique_ptr<TKuraDataFile> OpenDataFile(const std::string& path, bool inMemory = false,
                                                   TKuraFileRegistry& registry = KuraFileRegistry(),
                                                   TKuraPasswordList* passwords = nullptr) {
  auto file = std::make_unique<TKuraDataFile>("t", registry);
  file->SetInMemory(inMemory);
  file->SetFileName(path);
  file->SetExclusive(true);
  file->OpenTable(passwords);
  return file;
}

}  // namespace kura::test
