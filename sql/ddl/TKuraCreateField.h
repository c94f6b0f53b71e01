// TKuraCreateField: one column as CREATE TABLE (and later ALTER TABLE)
// writes it, before it becomes a TKuraFieldDefinition. Texts are kept as
// written; the table engine checks defaults and limits against the type.
#pragma once

#include <cstdint>
#include <string>

namespace kura {

struct TKuraCreateField {
  std::string FieldName;
  int32_t Line = 0;  // where the column name stands, for errors
  int32_t Column = 0;
  uint8_t DataType = 0;
  uint8_t SubType = 0;
  uint16_t Length = 0;
  uint8_t Decimals = 0;
  std::string Description;
  bool DescriptionSet = false;
  bool Required = false;
  bool RequiredSet = false;
  uint8_t CharCase = 0;  // 0 as typed, 1 lower, 2 upper
  bool CharCaseSet = false;
  uint8_t Compression = 0;
  bool CompressionSet = false;
  std::string MinimumValue;
  bool MinimumValueSet = false;
  std::string MaximumValue;
  bool MaximumValueSet = false;
  std::string DefaultValue;
  bool DefaultValueSet = false;
};

}  // namespace kura
