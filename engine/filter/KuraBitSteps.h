// KuraStepBits: the batch search both record sets (TKuraBitmap and
// TKuraSparseBitmap) offer as NextBitsSet / PriorBitsSet. It repeats one
// single-number search, which moves its argument to the number found, up
// to `max` times:
//
//   before: n = where to start (as for the single search), found = -
//   after:  n = the last number reached (unchanged when none was),
//           found = how many were reached; true when any was.
//
// A template over the step, so each set's own search is inlined into the
// loop and the batch costs no more than calling it by hand.
#pragma once

#include <cstdint>

namespace kura {

template <typename TStep>
inline bool KuraStepBits(uint32_t& n, uint32_t& found, uint32_t max, TStep step) {
  found = 0;
  for (uint32_t m = n; found < max && step(m);) {
    n = m;
    ++found;
  }
  return found > 0;
}

}  // namespace kura
