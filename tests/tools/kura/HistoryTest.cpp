// Which typed lines the shell keeps in its history file: nothing that may
// carry a password.
#include <gtest/gtest.h>

#include <string>

#include "tools/kura/TKuraHistoryFilter.h"

namespace kura {
namespace {

struct THistoryCase {
  const char* Line;
  bool Kept;
};

TEST(HistoryTest, LinesThatMayCarryAPasswordStayOut) {
  const THistoryCase cases[] = {
      {"SELECT * FROM t;", true},
      {"   ", false},
      {"", false},
      {".password geheim", false},
      {"  .PASSWORD geheim", false},
      {"CREATE TABLE t (a INTEGER) ENCRYPTED WITH 'pw';", false},
      {"alter table t encrypted with 'pw'", false},
      {"SELECT * FROM t ENCRYPTED", false},
      {"  WITH 'pw';", false},
      {"SELECT Encrypted_Flag FROM t;", true},
      {"SELECT * FROM unencrypted;", true},
      {"SELECT 'with' FROM t;", true},
  };
  for (const THistoryCase& c : cases)
    EXPECT_EQ(TKuraHistoryFilter::KeepsInHistory(c.Line), c.Kept) << '"' << c.Line << '"';
}

}  // namespace
}  // namespace kura
