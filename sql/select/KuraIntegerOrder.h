// KuraIntegerOrder: the stable order of rows by one integer sort key, by
// radix sort instead of comparisons.
//
// The order is the one a stable comparison sort gives with NULL below
// every value: ascending, the NULL rows first, then the values from the
// smallest; descending, the values from the largest, then the NULL rows.
// Rows with equal keys (and the NULL rows) keep their original order
// either way.
//
// How: the non-NULL keys are taken relative to their minimum (so a small
// range needs few bytes: a column of values 0..499 sorts in two passes),
// turned round for a descending order, and sorted least significant byte
// first by counting, which keeps equal keys in their order pass by pass.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kura {

// Row numbers 0..n-1 in the order above; values[r] is row r's key, which
// notNull[r] == 0 makes NULL (both n long).
std::vector<uint32_t> KuraStableIntegerOrder(std::span<const int64_t> values,
                                             std::span<const uint8_t> notNull, bool descending);

}  // namespace kura
