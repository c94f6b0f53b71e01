// IKuraExprRecord: what the expression verifier and evaluator need from the
// object that supplies column values (a cursor, a query's result row, or a
// test's in-memory record).
//
//   FindField      resolves a column name (case-insensitive) and optional
//                  table qualifier to its number and type, at verification.
//   GetFieldValue  the value of a field in the current record: NULL flag
//                  and value (strings up to their terminator, blobs and
//                  memos read whole), at evaluation.
//   ReadFieldValue the same value written over `out` (the evaluator's
//                  per-record path: the node's buffer is reused, nothing
//                  is allocated for values that fit it).
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/types/TKuraValue.h"

namespace kura {

struct TKuraExprFieldInfo {
  int16_t FieldNumber = 0;
  uint8_t DataType = 0;
  uint8_t SubType = 0;
  uint32_t DataSize = 0;
  uint8_t Decimals = 0;
};

class IKuraExprRecord {
 public:
  virtual ~IKuraExprRecord() = default;

  virtual bool FindField(std::string_view name, std::string_view tableAlias,
                         TKuraExprFieldInfo& info) const = 0;
  virtual TKuraValue GetFieldValue(int16_t fieldNumber) const = 0;
  virtual void ReadFieldValue(int16_t fieldNumber, TKuraValue& out) const {
    out = GetFieldValue(fieldNumber);
  }
  // The locale the record's strings compare in (0 = byte order).
  virtual uint32_t LocaleID() const { return 0; }
  // LASTAUTOINC(table): the last auto-increment value of a table of the
  // statement, 0 for any other name.
  virtual int32_t LastAutoInc(std::string_view /*tableName*/) const { return 0; }
};

}  // namespace kura
