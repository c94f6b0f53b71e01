/*
 * Defines the abstract row buffer's virtual destructor out of line.
 */
#include "data/framework/TRecordBuffer.h"

namespace kura {

TRecordBuffer::~TRecordBuffer() = default;

}  // namespace kura
