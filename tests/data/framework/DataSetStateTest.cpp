#include <gtest/gtest.h>

#include "tests/data/framework/TestDataSets.h"

namespace kura::test {
namespace {

TEST(DataSetState, OpensInBrowse) {
  TMemDataSet ds;
  DefineTodoColumns(ds);
  ds.Open();
  EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
}

}  // namespace
}  // namespace kura::test
