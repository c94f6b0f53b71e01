// TKuraTableValidator: the checks a new table's description passes before
// any file is touched, in this order (first failure wins):
//
//   | check                                                 | error |
//   |-------------------------------------------------------|-------|
//   | encrypted: password not blank, <= 128 characters      | 10015 |
//   | locale 0 or available                                 | 15878 |
//   | 1..1024 fields                                        | 9492  |
//   | index page size 1024..16384 (after rounding up to 8)  | 9487  |
//   | at most 30 secondary indexes                          | 9487  |
//   | blob block size 64..65536 (after rounding up to 8)    | 9498  |
//   | a computed field where none is allowed                | 10000 |
//   | a key field that is no field, RecordID or RecordHash  | 10023 |
//
// Normalising, also done here: field names trimmed and cut to 60 bytes,
// Decimals cleared unless BCD, Length cleared unless string, bytes or
// varbytes. The per-field rules (names, types, value texts) and the index
// rules (names, key fields, key sizes) are the data and index headers'
// own, applied when the files are made.
#pragma once

#include <string>

#include "engine/table/TKuraTableCreateParams.h"

namespace kura {

class TKuraTableValidator {
 public:
  static constexpr int32_t MinPageSize = 1024;
  static constexpr int32_t MaxPageSize = 16384;
  static constexpr size_t MaxSecondaryIndexes = 30;
  static constexpr int32_t MinBlockSize = 64;
  static constexpr int32_t MaxBlockSize = 65536;
  static constexpr size_t MaxFields = 1024;

  static void Validate(TKuraTableCreateParams& params, const std::string& tableName);

 private:
  static void CheckSizes(TKuraTableCreateParams& params, const std::string& tableName);
  static void NormaliseField(TKuraFieldDefinition& field, bool allowExpressions,
                             const std::string& tableName);
  static void CheckKeyFields(const TKuraIndexDefinition& index, const std::string& indexName,
                             size_t fieldCount, const std::string& tableName);
};

}  // namespace kura
