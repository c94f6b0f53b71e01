// Helpers shared by the record tests: field lists, a data file on a chosen
// registry, error codes of thrown engine errors.
#pragma once

#include "tests/support/EngineErrorCode.h"
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/error/EKuraEngineError.h"
#include "engine/records/TKuraDataFile.h"

namespace kura::test {

inline TKuraFieldDefinition Field(const char* name, uint8_t type, uint16_t length = 0,
                                  uint8_t subType = 0) {
  TKuraFieldDefinition field;
  field.FieldName = name;
  field.DataType = type;
  field.SubType = subType;
  field.Length = length;
  return field;
}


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
