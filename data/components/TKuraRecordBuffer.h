// TKuraRecordBuffer: the record part of a row buffer of an engine dataset:
// the row's record image in the engine's format, RecordSize bytes, as the
// cursor reads and writes it. While a blob of the row is being changed,
// the field's reference in the image holds the cursor's blob handle, so
// the buffer must go back to the same cursor to be posted or cancelled.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "data/framework/TRecordBuffer.h"

namespace kura {

class TKuraRecordBuffer : public TRecordBuffer {
 public:
  explicit TKuraRecordBuffer(size_t size) : Record(size, 0) {}
  std::unique_ptr<TRecordBuffer> Clone() const override {
    return std::unique_ptr<TRecordBuffer>(new TKuraRecordBuffer(*this));
  }

  std::vector<uint8_t> Record;

 private:
  TKuraRecordBuffer(const TKuraRecordBuffer&) = default;
};

}  // namespace kura
