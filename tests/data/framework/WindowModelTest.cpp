// The row window against a plain list: random moves and edits must always
// leave the active row and every row a grid shows equal to the list.
#include <gtest/gtest.h>

#include <random>

#include "tests/data/framework/TestDataSets.h"

namespace kura::test {
namespace {

// Applies each random operation to the dataset and to a plain list, where rows holds the expected
// contents and pos the index of the active row.
class WindowModel {
 public:
  explicit WindowModel(int gridRows) {
    DefineTodoColumns(ds);
    source.SetDataSet(&ds);
    grid.SetBufferCount(gridRows);
    grid.SetDataSource(&source);
    ds.Open();
  }

  void Step(std::mt19937& random) {
    const int op = static_cast<int>(random() % 9);
    const int size = static_cast<int>(rows.size());
    switch (op) {
      case 0:
        ds.Next();
        // Next on the last row stays put, so pos stops at size - 1, or 0 when the list is empty.
        pos = std::min(pos + 1, std::max(size - 1, 0));
        break;
      case 1:
        ds.Prior();
        pos = std::max(pos - 1, 0);
        break;
      case 2:
        ds.First();
        pos = 0;
        break;
      case 3:
        ds.Last();
        pos = std::max(size - 1, 0);
        break;
      case 4: {
        // The step lies between -6 and 6 and is clamped, as MoveBy stops at either end.
        const int by = static_cast<int>(random() % 13) - 6;
        ds.MoveBy(by);
        pos = std::clamp(pos + by, 0, std::max(size - 1, 0));
        break;
      }
      case 5:
        Add(false);
        break;
      case 6:
        Add(true);
        break;
      case 7:
        if (size == 0) break;
        ds.Delete();
        rows.removeAt(pos);
        // After a delete the same index shows the following row, unless the deleted row was last;
        // pos then moves to the new last row.
        pos = std::min(pos, std::max(static_cast<int>(rows.size()) - 1, 0));
        break;
      case 8:
        if (size == 0) break;
        ds.Edit();
        rows[pos] += "*";
        ds.FieldByName(u"Content").SetAsString(rows[pos]);
        ds.Post();
        break;
    }
  }

  // Grid row i should hold rows[pos - active + i]; for example, with pos 10 and active 2, grid row
  // 0 holds rows[8].
  void Check(int step) {
    SCOPED_TRACE(step);
    ASSERT_EQ(ds.IsEmpty(), rows.isEmpty());
    if (rows.isEmpty()) return;
    ASSERT_EQ(ds.FieldByName(u"Content").AsString(), rows.at(pos));
    const int active = grid.ActiveRecord();
    for (int i = 0; i < grid.RecordCount(); ++i) {
      grid.SetActiveRecord(i);
      EXPECT_EQ(ds.FieldByName(u"Content").AsString(), rows.at(pos - active + i))
          << "grid row " << i;
    }
    // The active record is restored so that the next step acts on the same row.
    grid.SetActiveRecord(active);
    // The grid shows at most its buffer count of rows.
    EXPECT_EQ(grid.RecordCount(), std::min<int>(grid.BufferCount(), static_cast<int>(rows.size())));
    EXPECT_EQ(ds.RecNo(), pos + 1);
  }

 private:
  void Add(bool append) {
    const QString text = QString("r%1").arg(next++);
    append ? ds.Append() : ds.Insert();
    ds.FieldByName(u"Content").SetAsString(text);
    ds.Post();
    // Insert puts the new row before the current one, at index pos, which then points to it; on an
    // empty list it behaves like append.
    if (append || rows.isEmpty()) {
      rows.append(text);
      pos = static_cast<int>(rows.size()) - 1;
    } else {
      rows.insert(pos, text);
    }
  }

  TMemDataSet ds;
  TDataSource source;
  TRecordingLink grid;
  QStringList rows;
  int pos = 0;
  int next = 0;
};

TEST(WindowModel, RandomMovesAndEditsKeepTheWindowTrue) {
  for (int gridRows : {1, 3, 7}) {
    SCOPED_TRACE(gridRows);
    WindowModel model(gridRows);
    // Each grid size gets a fixed seed, so failing runs repeat exactly.
    std::mt19937 random(1234u + static_cast<unsigned>(gridRows));
    for (int step = 0; step < 600; ++step) {
      model.Step(random);
      model.Check(step);
      // Stops at the first failure, since after it the list no longer matches the dataset and
      // every later check would fail too.
      if (::testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace kura::test
