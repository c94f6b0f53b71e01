// TKuraKeyBuffer: one key buffer of a table dataset: a record image whose
// index fields hold key values, whether any was assigned (an unassigned
// range bound stands for an open end), and how many leading index fields
// the key covers.
//
// A table keeps six: 0 the lookup key (SetKey, FindKey), 1 and 2 the range
// start and end being edited, 3 and 4 the range in force, 5 the save area
// used while a key is edited.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/components/TKuraRecordBuffer.h"

namespace kura {

struct TKuraKeyBuffer {
  explicit TKuraKeyBuffer(size_t recordSize) : Buffer(recordSize) {}

  // Every field null, nothing assigned.
  void Clear() {
    std::fill(Buffer.Record.begin(), Buffer.Record.end(), uint8_t(0));
    Modified = false;
    FieldCount = 0;
  }
  bool SameAs(const TKuraKeyBuffer& other) const {
    return Modified == other.Modified && FieldCount == other.FieldCount &&
           Buffer.Record == other.Buffer.Record;
  }
  void CopyFrom(const TKuraKeyBuffer& other) {
    Buffer.Record = other.Buffer.Record;
    Modified = other.Modified;
    FieldCount = other.FieldCount;
  }

  TKuraRecordBuffer Buffer;
  bool Modified = false;
  size_t FieldCount = 0;
};

}  // namespace kura
