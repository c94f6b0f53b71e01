// A canned result written in its final order is read forward slot by slot
// (TKuraCursor::ReadInSlotOrder), its index position looked up only when
// something needs it. Every cursor operation a user of a query component
// can make between such steps must give what the index walk gives: each
// script below runs on the result cursor of one run of a statement and on
// the result cursor of a second run told to walk its index, and the two
// transcripts must be equal.
//
// Results that must not be read in slot order (drained in generation order
// under an ordering index) and results that stop trusting it (a write) are
// checked too.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/EKuraAbort.h"
#include "engine/cursor/TKuraCursor.h"
#include "engine/error/EKuraEngineError.h"
#include "engine/records/TKuraRecord.h"
#include "sql/select/TKuraSelectStatement.h"
#include "tests/sql/select/SelectFixture.h"
#include "tests/sql/support/StagingBudget.h"

namespace kura::test {
namespace {

enum TOp {
  opNext,
  opPrior,
  opFirst,
  opLast,
  opMark,      // keeps the bookmark and the record (slot Arg, 0 or 1)
  opGotoMark,  // SetToBookmark of slot Arg
  opToNumber,  // SetToRecordNumber(Arg)
  opMoveBy,
  opLocate,    // Locate on column 1 (k) = Arg
  opFindMark,  // Find on the current index by the first key field of record Arg
  opKeyMark,   // SetToKey with bookmark Arg
  opRange,     // SetRange from bookmark 0 to bookmark 1, then SetToBegin
  opNoRange,   // the range cleared, then SetToBegin
  opPhysical,  // physical order
  opPrimary,   // back on the primary index
  opEdit,      // the current row's s becomes "edited"
  opDelete,
  opRefresh,
  opForceRefresh,
};

struct TStep {
  TOp Op;
  int32_t Arg = 0;
};

struct TScript {
  const char* Name;
  std::vector<TStep> Steps;
};

// Runs a script on one cursor and writes down what a user would see after
// every step: the step's answer, the cracks, the record number and the
// current row's columns.
class TScriptRunner {
 public:
  explicit TScriptRunner(TKuraCursor& cursor)
      : FCursor(cursor), FRecord(cursor.NewRecordBuffer()) {}

  std::vector<std::string> Run(const std::vector<TStep>& steps) {
    std::vector<std::string> lines;
    for (const TStep& step : steps) {
      std::string line = std::to_string(int(step.Op)) + ":" + std::to_string(step.Arg) + " -> ";
      try {
        line += Do(step);
      } catch (const EKuraEngineError& e) {
        line += "error " + std::to_string(e.ErrorCode());
      }
      lines.push_back(line + " | " + State());
    }
    return lines;
  }

 private:
  std::string Do(const TStep& step) {
    TKuraCursor& c = FCursor;
    switch (step.Op) {
      case opNext:
        return std::to_string(c.GetNextRecord(FRecord));
      case opPrior:
        return std::to_string(c.GetPriorRecord(FRecord));
      case opFirst:
        c.SetToBegin();
        return "";
      case opLast:
        c.SetToEnd();
        return "";
      case opMark:
        FMarks[step.Arg] = c.GetBookmark();
        FMarkRecords[step.Arg] = c.CurrentRecord();
        return "";
      case opGotoMark:
        return std::to_string(c.SetToBookmark(FMarks[step.Arg]));
      case opToNumber:
        return std::to_string(c.SetToRecordNumber(step.Arg));
      case opMoveBy:
        return std::to_string(c.MoveBy(step.Arg));
      case opLocate:
        return Locate(step.Arg);
      case opFindMark:
        return std::to_string(c.Find(FMarkRecords[step.Arg], false, 1));
      case opKeyMark:
        return std::to_string(c.SetToKey(FMarks[step.Arg]));
      default:
        return DoChange(step);
    }
  }

  std::string DoChange(const TStep& step) {
    TKuraCursor& c = FCursor;
    switch (step.Op) {
      case opRange: {
        TKuraCursorRange range;
        range.BeginKey = FMarks[0];
        range.BeginLength = FMarks[0].size();
        range.EndKey = FMarks[1];
        range.EndLength = FMarks[1].size();
        c.SetRange(range);
        c.SetToBegin();
        return "";
      }
      case opNoRange:
        c.ClearRange();
        c.RefreshRangeAndFilters();
        c.SetToBegin();
        return "";
      case opPhysical:
        c.SetIndexPos(TKuraCursor::PhysicalOrder);
        return "";
      case opPrimary:
        c.SetIndexPos(0);
        return "";
      case opEdit: {
        const uint16_t code = c.GetCurrentRecord(FRecord, true);
        if (code != 0) return std::to_string(code);
        c.Fields().PutField(FRecord, 3, TKuraValue::String("edited"));
        c.ModifyRecord(FRecord);
        return "";
      }
      case opDelete:
        if (const uint16_t code = c.GetCurrentRecord(FRecord); code != 0) {
          return std::to_string(code);
        }
        c.DeleteRecord(FRecord);
        return "";
      case opRefresh:
        c.Refresh();
        return "";
      case opForceRefresh:
        c.ForceRefresh();
        return "";
      default:
        return "?";
    }
  }

  std::string Locate(int32_t k) {
    std::vector<uint8_t> values = FCursor.NewRecordBuffer();
    FCursor.Fields().PutField(values, 1, TKuraValue::Integer(k));
    const int16_t fields[] = {1};
    return std::to_string(FCursor.Locate(fields, values));
  }

  std::string State() {
    std::string state = FCursor.Bof() ? "B" : "-";
    state += FCursor.Eof() ? "E" : "-";
    state += " #" + std::to_string(FCursor.GetRecordNumber());
    const uint16_t code = FCursor.GetCurrentRecord(FRecord);
    state += " =" + std::to_string(code);
    for (size_t i = 1; code == 0 && i <= 3; ++i) {
      state += " " + ValueText(FCursor.Fields().GetField(FRecord, i));
    }
    return state;
  }

  TKuraCursor& FCursor;
  std::vector<uint8_t> FRecord;
  std::vector<uint8_t> FMarks[2];
  std::vector<uint8_t> FMarkRecords[2];
};

const TScript kScripts[] = {
    {"walk to the end and past it", {{opNext}, {opNext}, {opMoveBy, 1200}, {opNext}, {opNext}}},
    {"prior after next", {{opNext}, {opNext}, {opNext}, {opPrior}, {opPrior}, {opNext}, {opNext}}},
    {"prior across a leaf", {{opMoveBy, 700}, {opNext}, {opNext}, {opPrior}, {opNext}}},
    {"last then prior, then on past the end", {{opLast}, {opPrior}, {opPrior}, {opNext}, {opNext}}},
    {"record numbers and moves", {{opNext}, {opNext}, {opToNumber, 500}, {opNext}, {opMoveBy, -3}}},
    {"bookmarks",
     {{opMoveBy, 10}, {opNext}, {opMark, 0}, {opNext}, {opNext}, {opGotoMark, 0}, {opNext}}},
    {"locate and find",
     {{opNext},
      {opNext},
      {opLocate, 777},
      {opNext},
      {opMark, 0},
      {opFirst},
      {opNext},
      {opFindMark, 0},
      {opNext},
      {opKeyMark, 0},
      {opNext}}},
    {"range over marks",
     {{opMoveBy, 20},
      {opMark, 0},
      {opMoveBy, 15},
      {opMark, 1},
      {opRange},
      {opNext},
      {opNext},
      {opMoveBy, 30},
      {opNext},
      {opNoRange},
      {opNext},
      {opNext}}},
    {"switching the index",
     {{opMoveBy, 40},
      {opNext},
      {opPhysical},
      {opNext},
      {opPrior},
      {opPrimary},
      {opNext},
      {opNext}}},
    {"editing between steps",
     {{opMoveBy, 5}, {opNext}, {opEdit}, {opNext}, {opNext}, {opPrior}, {opEdit}, {opNext}}},
    {"deleting between steps",
     {{opMoveBy, 5},
      {opNext},
      {opDelete},
      {opNext},
      {opNext},
      {opPrior},
      {opPrior},
      {opDelete},
      {opNext},
      {opLast},
      {opDelete},
      {opPrior},
      {opNext}}},
    {"refresh between steps",
     {{opNext}, {opNext}, {opRefresh}, {opNext}, {opForceRefresh}, {opNext}, {opPrior}}},
};

class SlotOrderReadTest : public SqlFixture, public ::testing::Test {
 protected:
  static constexpr int32_t kRows = 1200;  // primary indexes of several leaves
  // Every row staged (whatever KURA_TEST_STAGING_BUDGET says), unless a
  // test asks for less.
  TBudget Staging{64u << 20};

  SlotOrderReadTest() {
    CreateTable(Database, "CREATE TABLE t (k INTEGER, g INTEGER, s VARCHAR(20))");
    std::vector<std::vector<TKuraValue>> rows;
    for (int32_t k = 1; k <= kRows; ++k) {
      rows.push_back({TKuraValue::Integer(k), TKuraValue::Integer(k * 37 % 11),
                      TKuraValue::String("s" + std::to_string(k * 7919 % kRows))});
    }
    Append("t", rows);
  }

  // The script on the result cursor of one run and, on the result cursor
  // of another run of the same statement told that no index is in slot
  // order, as the index walk runs it.
  void Compare(const std::string& sql, const TScript& script) {
    SCOPED_TRACE(sql + " / " + script.Name);
    TSelectRun fast(Database);
    fast.Run(sql);
    ASSERT_TRUE(fast.Result().InSlotOrder());
    TSelectRun plain(Database);
    plain.Run(sql);
    TKuraCursor& reference = plain.Result();
    reference.ReadInSlotOrder(TKuraCursor::PhysicalOrder);
    ASSERT_FALSE(reference.InSlotOrder());
    const std::vector<std::string> expected = TScriptRunner(reference).Run(script.Steps);
    EXPECT_EQ(TScriptRunner(fast.Result()).Run(script.Steps), expected);
  }
};

// Results in their final order: without ORDER BY (record IDs), a join, and
// an ORDER BY sorted before it was written (its ordering index).
const char* const kOrdered[] = {
    "SELECT k, g, s FROM t",
    "SELECT a.k, a.g, b.s FROM t a INNER JOIN t b ON a.k = b.k",
    "SELECT k, g, s FROM t ORDER BY g",
};

TEST_F(SlotOrderReadTest, EveryScriptSeesWhatTheIndexWalkSees) {
  for (const char* sql : kOrdered) {
    for (const TScript& script : kScripts) Compare(sql, script);
  }
}

// Forward reads alone over every shape: the same rows in the same order as
// the index walk, and every row's record number.
TEST_F(SlotOrderReadTest, AForwardReadGivesTheRowsOfTheIndexWalk) {
  for (const char* sql : kOrdered) {
    TScript script{"forward", {}};
    for (int32_t i = 0; i <= kRows; ++i) script.Steps.push_back({opNext});
    Compare(sql, script);
  }
}

// A write ends the slot order for good; a range, a filter or another
// index only make the steps walk the index while they last.
TEST_F(SlotOrderReadTest, OnlyAWriteEndsTheSlotOrder) {
  TSelectRun run(Database);
  run.Run("SELECT k, g, s FROM t ORDER BY g");
  TKuraCursor& cursor = run.Result();
  std::vector<uint8_t> record = cursor.NewRecordBuffer();
  ASSERT_EQ(cursor.GetNextRecord(record), 0);
  const std::vector<uint8_t> from = cursor.GetBookmark();
  TKuraCursorRange range;
  range.BeginKey = from;
  range.BeginLength = from.size();
  cursor.SetRange(range);
  cursor.SetToBegin();
  ASSERT_EQ(cursor.GetNextRecord(record), 0);
  cursor.SetIndexPos(TKuraCursor::PhysicalOrder);
  ASSERT_EQ(cursor.GetNextRecord(record), 0);
  cursor.SetIndexPos(0);
  EXPECT_TRUE(cursor.InSlotOrder());
  ASSERT_EQ(cursor.GetCurrentRecord(record, true), 0);
  cursor.Fields().PutField(record, 3, TKuraValue::String("edited"));
  cursor.ModifyRecord(record);
  EXPECT_FALSE(cursor.InSlotOrder());
}

// Results whose slots are not in index order are never read in slot
// order: an ORDER BY drained past the staging budget (slots in generation
// order). A drained result without ORDER BY is in order; both give the
// rows of the run within the budget.
TEST_F(SlotOrderReadTest, OnlyResultsWrittenInTheirOrderAreReadInSlotOrder) {
  struct TCase {
    const char* Sql;
    bool InSlotOrder;
  };
  const TCase cases[] = {
      {"SELECT k, g, s FROM t ORDER BY g", false},
      {"SELECT k, g, s FROM t ORDER BY k DESC", false},
      {"SELECT k, g, s FROM t WHERE k > 10", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    TSelectRun normal(Database);
    normal.Run(c.Sql);
    const TTextRows expected = normal.Rows();
    TBudget scoped(64);
    TSelectRun drained(Database);
    drained.Run(c.Sql);
    EXPECT_EQ(drained.Result().InSlotOrder(), c.InSlotOrder);
    EXPECT_EQ(drained.Rows(), expected);
  }
}

// A statement aborted half way keeps the rows so far as its result; they
// are in their order, and read in slot order they are the same rows.
TEST_F(SlotOrderReadTest, AnAbortedStatementsRowsReadTheSame) {
  const auto run = [&](bool abort) {
    TSelectRun select(Database);
    select.Context().Events().OnProgress = [&](int percent) {
      if (abort && percent >= 50) throw EKuraAbort();
    };
    select.Run("SELECT k, g, s FROM t WHERE k > 3");
    EXPECT_TRUE(select.Result().InSlotOrder());
    return select.Rows();
  };
  const TTextRows all = run(false);
  const TTextRows aborted = run(true);
  ASSERT_FALSE(aborted.empty());
  ASSERT_LT(aborted.size(), all.size());
  EXPECT_EQ(aborted, TTextRows(all.begin(), all.begin() + ptrdiff_t(aborted.size())));
}

}  // namespace
}  // namespace kura::test
