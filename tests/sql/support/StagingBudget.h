// The staging budget of canned results (TKuraResultSpill) in tests: a
// scoped budget for the statements run while it lives, and the environment
// switch KURA_TEST_STAGING_BUDGET=<bytes>, which sets the budget of every
// test of an executable that includes this header (e.g. 64, so that every
// counted query drains or cuts after its first row).
#pragma once

#include <cstdint>
#include <cstdlib>

#include "sql/select/TKuraResultSpill.h"

namespace kura::test {

inline const bool kStagingBudgetFromEnvironment = [] {
  if (const char* bytes = std::getenv("KURA_TEST_STAGING_BUDGET")) {
    TKuraResultSpill::SetBudgetForTests(std::strtoull(bytes, nullptr, 10));
  }
  return true;
}();

// The budget of the statements run while it lives; the one before after.
class TBudget {
 public:
  explicit TBudget(uint64_t bytes) : FBefore(TKuraResultSpill::Budget()) {
    TKuraResultSpill::SetBudgetForTests(bytes);
  }
  ~TBudget() { TKuraResultSpill::SetBudgetForTests(FBefore); }
  TBudget(const TBudget&) = delete;
  TBudget& operator=(const TBudget&) = delete;

 private:
  uint64_t FBefore;
};

}  // namespace kura::test
