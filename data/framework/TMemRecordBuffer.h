// TMemRecordBuffer: the record part of a TMemDataSet row buffer: one native
// value per column (index FieldNo - 1; invalid = NULL).
#pragma once

#include <QVariant>
#include <memory>
#include <vector>

#include "data/framework/TRecordBuffer.h"

namespace kura {

class TMemRecordBuffer : public TRecordBuffer {
 public:
  TMemRecordBuffer() = default;
  std::unique_ptr<TRecordBuffer> Clone() const override {
    return std::unique_ptr<TRecordBuffer>(new TMemRecordBuffer(*this));
  }

  std::vector<QVariant> Values;

 private:
  TMemRecordBuffer(const TMemRecordBuffer&) = default;
};

}  // namespace kura
