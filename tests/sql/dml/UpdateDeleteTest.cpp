// UPDATE and DELETE: the rows they change, their errors, the statement's
// own transaction with its commit interval, aborts and the caller's
// transaction.
#include <algorithm>
#include <optional>
#include <utility>

#include "engine/cursor/EKuraAbort.h"
#include "engine/table/TKuraTableVerifier.h"
#include "tests/sql/dml/DmlFixture.h"

namespace kura::test {
namespace {

class UpdateDeleteTest : public DmlFixture, public ::testing::Test {
 protected:
  UpdateDeleteTest() {
    Sql("CREATE TABLE t (id INTEGER, k INTEGER, name VARCHAR(10), PRIMARY KEY (id))");
    Sql("CREATE INDEX ByK ON t (k)");
  }
  void Fill(const std::vector<int32_t>& ids) {
    std::vector<std::vector<TKuraValue>> rows;
    for (int32_t id : ids) {
      rows.push_back({TKuraValue::Integer(id), TKuraValue::Integer(id * 10),
                      TKuraValue::String(std::string(1, char('a' + id % 26)))});
    }
    Append("t", rows);
  }
  void FillMany(int32_t n) {
    std::vector<int32_t> ids;
    for (int32_t i = 1; i <= n; ++i) ids.push_back(i);
    Fill(ids);
  }
  // "id,k,name" per row in physical order.
  std::vector<std::string> Flat() {
    std::vector<std::string> flat;
    for (const auto& row : Rows("t")) flat.push_back(row[0] + "," + row[1] + "," + row[2]);
    return flat;
  }
  bool Sound() {
    TOpen open(Database, "t");
    return TKuraTableVerifier(*open, nullptr, true).Run();
  }
  uint16_t RecordSize() {
    TOpen open(Database, "t");
    return open->DataFile().RecordSize();
  }
  // Row id 3 through a cursor of its own: given a new id and name, or
  // deleted (no id).
  void ChangeRowThree(std::optional<int32_t> newId, const std::string& newName) {
    TKuraCursor cursor(Database, "t", {.SourceTable = true});
    cursor.OpenCursor();
    std::vector<uint8_t> record = cursor.NewRecordBuffer();
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record) == 0) {
      if (cursor.Fields().GetField(record, 1).AsInt64() != 3) continue;
      ASSERT_EQ(cursor.GetCurrentRecord(record, true), 0);
      if (!newId) {
        cursor.DeleteRecord(record);
        break;
      }
      cursor.Fields().PutField(record, 1, TKuraValue::Integer(*newId));
      cursor.Fields().PutField(record, 3, TKuraValue::String(newName));
      cursor.ModifyRecord(record);
      break;
    }
    cursor.CloseCursor();
  }
  // Deletes every row through a progress callback that aborts at `percent`.
  int64_t DeleteAbortingAt(int percent, const std::string& options = "") {
    TDmlRun run;
    run.Events.OnProgress = [percent](int reached) {
      if (reached >= percent) throw EKuraAbort();
    };
    return Sql("DELETE FROM t " + options, run);
  }
};

TEST_F(UpdateDeleteTest, StatementsChangeTheRowsTheyName) {
  struct TCase {
    const char* Sql;
    int64_t Rows;
    std::vector<std::string> After;
  } cases[] = {
      {"UPDATE t SET name = 'x' WHERE id = 2",
       1,
       {"1,10,b", "2,20,x", "3,30,d", "4,40,e", "5,50,f"}},
      {"UPDATE t SET k = k + 1, name = name + '!' WHERE k >= 30",
       3,
       {"1,10,b", "2,20,c", "3,31,d!", "4,41,e!", "5,51,f!"}},
      {"UPDATE t AS z SET z.k = id * 2 WHERE z.name IN ('b', 'f')",
       2,
       {"1,2,b", "2,20,c", "3,30,d", "4,40,e", "5,10,f"}},
      {"UPDATE t SET k = id, id = k", 5, {"10,1,b", "20,2,c", "30,3,d", "40,4,e", "50,5,f"}},
      {"UPDATE t SET name = NULL WHERE 1 = 0",
       0,
       {"1,10,b", "2,20,c", "3,30,d", "4,40,e", "5,50,f"}},
      {"UPDATE t SET name = NULL FROM t WHERE id BETWEEN 2 AND 3 COMMIT INTERVAL 1 NOWHEREJOINS",
       2,
       {"1,10,b", "2,20,NULL", "3,30,NULL", "4,40,e", "5,50,f"}},
      {"update t z set name = ? where z.k = ?",
       1,
       {"1,10,b", "2,20,c", "3,30,d", "4,40,p", "5,50,f"}},
      {"DELETE FROM t WHERE name LIKE 'c%' OR id = 5", 2, {"1,10,b", "3,30,d", "4,40,e"}},
      {"DELETE FROM t z WHERE z.k > 25 COMMIT INTERVAL 1 FLUSH NOJOINOPTIMIZE",
       3,
       {"1,10,b", "2,20,c"}},
      {"DELETE FROM t", 5, {}},
      {"DELETE FROM t COMMIT INTERVAL 0", 5, {}},  // no intermediate commits
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    Sql("DELETE FROM t");
    Fill({1, 2, 3, 4, 5});
    TDmlRun run;
    run.Parameters = {TKuraValue::String("p"), TKuraValue::Integer(40)};
    EXPECT_EQ(Sql(c.Sql, run), c.Rows);
    // A refilled table reuses freed slots in its own order: compare sets.
    std::vector<std::string> after = Flat();
    std::vector<std::string> expected = c.After;
    std::sort(after.begin(), after.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(after, expected);
    EXPECT_TRUE(Sound());
  }
}

TEST_F(UpdateDeleteTest, ErrorsLeaveTheTable) {
  Fill({1, 2, 3});
  struct TCase {
    const char* Sql;
    uint16_t Code;
    const char* Message;
  } cases[] = {
      {"UPDATE t SET k = 1 FROM u", KURA_SQLPARSE,
       "Expected UPDATE table name but instead found u"},
      {"UPDATE t SET k = 1 FROM t AS z", KURA_SQLPARSE,
       "Expected UPDATE table correlation name but instead found z"},
      {"UPDATE t y SET k = 1 FROM t x", KURA_SQLPARSE, "UPDATE table correlation name"},
      {"UPDATE t SET nope = 1", KURA_SQLPARSE, "Expected column name but instead found nope"},
      {"UPDATE t SET k = 'abc'", KURA_SQLPARSE, "but instead found 'abc'"},
      {"UPDATE t SET k = 1 WHERE u.k = 1", KURA_SQLPARSE, "Expected column name"},
      {"UPDATE t SET k = 1 WHERE k + 1", KURA_SQLPARSE, "Boolean"},
      {"UPDATE t k = 1", KURA_SQLPARSE, "Expected SET"},
      {"UPDATE t SET k 1", KURA_SQLPARSE, "Expected ="},
      {"DELETE t", KURA_SQLPARSE, "Expected FROM"},
      {"DELETE FROM t COMMIT", KURA_SQLPARSE, "INTERVAL and/or FLUSH"},
      {"DELETE FROM t COMMIT INTERVAL 'x'", KURA_SQLPARSE, "Integer"},
      {"DELETE FROM t, t", KURA_SQLPARSE, "Duplicate table or table correlation name t"},
      {"UPDATE t SET z.name = 'x' FROM t JOIN t z ON t.id = z.id", KURA_SQLPARSE,
       "Only columns from the table being updated can be assigned a value"},
      {"DELETE FROM t FULL JOIN t z ON t.id = z.id", KURA_SQLPARSE, "Invalid expression FULL"},
      {"DELETE FROM t JOIN t z ON t.id = z.nope", KURA_SQLPARSE, "Expected column name"},
      {"DELETE FROM (t JOIN t z ON t.id = z.id", KURA_SQLPARSE, "Missing )"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    const TSqlError error = Error(c.Sql);
    EXPECT_EQ(error.Code, c.Code);
    EXPECT_NE(error.Message.find(c.Message), std::string::npos) << error.Message;
  }
  EXPECT_EQ(Flat(), (std::vector<std::string>{"1,10,b", "2,20,c", "3,30,d"}));
}

// A key violation on the second row: the statement's own transaction is
// rolled back to its last commit, so what stays depends on the interval.
TEST_F(UpdateDeleteTest, KeyViolationMidwayRollsBackToTheLastCommit) {
  Fill({1, 2, 3, 20});
  EXPECT_EQ(Error("UPDATE t SET id = id * 10 WHERE id < 20").Code, KURA_KEYVIOL);
  EXPECT_EQ(Flat(), (std::vector<std::string>{"1,10,b", "2,20,c", "3,30,d", "20,200,u"}));
  EXPECT_TRUE(Sound());
  EXPECT_EQ(Error("UPDATE t SET id = id * 10 WHERE id < 20 COMMIT INTERVAL 1").Code, KURA_KEYVIOL);
  EXPECT_EQ(Flat(), (std::vector<std::string>{"10,10,b", "2,20,c", "3,30,d", "20,200,u"}));
  EXPECT_TRUE(Sound());
  EXPECT_FALSE(Database.InTransaction());
}

// Every row moves to a key beyond the scan position in both indexes; each
// must be changed exactly once.
TEST_F(UpdateDeleteTest, UpdateOfIndexedKeysVisitsEachRowOnce) {
  constexpr int32_t n = 3000;
  FillMany(n);
  EXPECT_EQ(Sql("UPDATE t SET k = k + 100000, id = id + 100000 WHERE k >= 10"), n);
  std::vector<std::string> flat = Flat();
  ASSERT_EQ(flat.size(), size_t(n));
  for (int32_t i = 1; i <= n; ++i) {
    const std::string want = std::to_string(100000 + i) + "," + std::to_string(100000 + i * 10);
    ASSERT_EQ(flat[i - 1].substr(0, want.size() + 1), want + ",");
  }
  EXPECT_TRUE(Sound());
}

TEST_F(UpdateDeleteTest, OwnTransactionCommitsEveryIntervalAndAnAbortKeepsTheCommitted) {
  constexpr int32_t n = 3000;
  FillMany(n);
  const int64_t interval = std::min<int64_t>(2 * 32768 / RecordSize(), 8192);
  ASSERT_LT(interval, n / 2);
  // Aborted past half-way: the rows up to the last commit are gone for good.
  const int64_t affected = DeleteAbortingAt(60);
  EXPECT_EQ(affected, (n * 6 / 10) / interval * interval);
  EXPECT_EQ(Count("t"), n - affected);
  EXPECT_FALSE(Database.InTransaction());
  // An explicit interval; an abort before any commit changes nothing.
  const int64_t left = Count("t");
  EXPECT_EQ(DeleteAbortingAt(1, "COMMIT INTERVAL 1000"), 0);
  EXPECT_EQ(Count("t"), left);
  EXPECT_EQ(DeleteAbortingAt(50, "COMMIT INTERVAL 100"), (left / 2) / 100 * 100);
  EXPECT_TRUE(Sound());
}

TEST_F(UpdateDeleteTest, CallersTransactionIsNeitherCommittedNorRolledBack) {
  constexpr int32_t n = 3000;
  FillMany(n);
  Database.StartTransaction({"t"});
  EXPECT_EQ(Sql("DELETE FROM t WHERE id > 10"), n - 10);
  EXPECT_EQ(Sql("UPDATE t SET name = 'z'"), 10);
  EXPECT_TRUE(Database.InTransaction());
  Database.RollbackTransaction();
  EXPECT_EQ(Count("t"), n);
  EXPECT_EQ(Flat()[0], "1,10,b");
  // An abort in the caller's transaction rolls nothing back either.
  Database.StartTransaction({"t"});
  const int64_t affected = DeleteAbortingAt(50);
  EXPECT_GT(affected, 0);
  EXPECT_EQ(Count("t"), n - affected);
  Database.CommitTransaction(false, true);
  EXPECT_EQ(Count("t"), n - affected);
  EXPECT_TRUE(Sound());
}

// Another process changes rows between two statements, after our cache and
// a candidate scan have read them: the next statements collect the rows as
// they are now.
TEST_F(UpdateDeleteTest, RowsAnotherProcessChangedAreCollectedAsTheyAreNow) {
  constexpr int32_t n = 3000;
  FillMany(n);
  EXPECT_EQ(Sql("UPDATE t SET name = 'ours' WHERE id <= 1000"), 1000);
  {
    TSqlEngine other;
    TKuraDatabaseManager& theirs =
        other.Instance.Manager().StartSession().OpenDatabase("Other", Dir.Path().string());
    TKuraCursor cursor(theirs, "t", {.SourceTable = true});
    cursor.OpenCursor();
    std::vector<uint8_t> record = cursor.NewRecordBuffer();
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record) == 0) {
      if (cursor.Fields().GetField(record, 1).AsInt64() <= 2000) continue;
      ASSERT_EQ(cursor.GetCurrentRecord(record, true), 0);
      cursor.Fields().PutField(record, 3, TKuraValue::String("theirs"));
      cursor.ModifyRecord(record);
    }
    cursor.CloseCursor();
  }
  EXPECT_EQ(Sql("UPDATE t SET k = 0 WHERE name = 'theirs'"), n - 2000);
  EXPECT_EQ(Sql("DELETE FROM t WHERE name = 'ours'"), 1000);
  EXPECT_EQ(Count("t"), n - 1000);
  EXPECT_EQ(Sql("UPDATE t SET k = 1 WHERE name = 'theirs' AND k = 0"), n - 2000);
  EXPECT_TRUE(Sound());
}

// Two processes hold the table open, their caches full of its rows, and
// take turns adding one to the same rows. Such an UPDATE changes records
// alone (no slot or index page comes or goes), so its commit is all that
// tells the other process; each statement must count on from the one
// before, whichever process ran it, never from its own cached rows.
TEST_F(UpdateDeleteTest, TurnsOfTwoProcessesOnTheSameRowsAddUp) {
  FillMany(20);
  TSqlEngine other;
  TKuraDatabaseManager& theirs =
      other.Instance.Manager().StartSession().OpenDatabase("Other", Dir.Path().string());
  TKuraCursor ourCursor(Database, "t");
  TKuraCursor theirCursor(theirs, "t");
  ourCursor.OpenCursor();
  theirCursor.OpenCursor();
  constexpr int turns = 4;
  for (int turn = 0; turn < turns; ++turn) {
    SCOPED_TRACE(turn);
    EXPECT_EQ(Sql(turn % 2 ? theirs : Database, "UPDATE t SET k = k + 1 WHERE id <= 10"), 10);
  }
  std::vector<std::string> expected;
  for (int32_t id = 1; id <= 20; ++id) {
    expected.push_back(std::to_string(id) + "," + std::to_string(id * 10 + (id <= 10 ? turns : 0)) +
                       "," + std::string(1, char('a' + id % 26)));
  }
  ourCursor.Refresh();  // reads of cached rows alone check for nothing
  EXPECT_EQ(Flat(), expected);
  EXPECT_EQ(Sql(theirs, "UPDATE t SET name = 'x' WHERE k = 14"), 1);
  EXPECT_EQ(Sql("DELETE FROM t WHERE name = 'x'"), 1);
  ourCursor.CloseCursor();
  theirCursor.CloseCursor();
  EXPECT_TRUE(Sound());
}

// A candidate changed by another cursor after the scan collected it and
// before its lock is tested again on its image as it is now: the WHERE
// forms the record image answers (a constant, a parameter) and the one the
// evaluator answers (arithmetic) pick the same rows, for UPDATE and DELETE.
TEST_F(UpdateDeleteTest, CandidateChangedBeforeItsLockIsTestedAsItIsNow) {
  struct TChange {
    const char* Name;
    std::optional<int32_t> NewId;  // none: row 3 is deleted
    const char* NewName;
  };
  const TChange changes[] = {
      {"leaves WHERE", 50, "d"}, {"still passes", 3, "zz"}, {"deleted", std::nullopt, ""}};
  const char* const conditions[] = {"id <= 10", "id <= ?", "id + 0 <= 10"};
  for (const char* condition : conditions) {
    for (const bool update : {true, false}) {
      for (const TChange& change : changes) {
        const std::string sql =
            std::string(update ? "UPDATE t SET k = -1 WHERE " : "DELETE FROM t WHERE ") + condition;
        SCOPED_TRACE(sql + " / " + change.Name);
        Sql("DELETE FROM t");
        FillMany(20);
        // Rows 1-20 ("id,k,name"), row 3 as the other cursor leaves it, then
        // the statement on those passing id <= 10.
        std::vector<std::string> expected;
        int64_t passing = 0;
        for (int32_t id = 1; id <= 20; ++id) {
          if (id == 3 && !change.NewId) continue;
          const int32_t now = id == 3 ? *change.NewId : id;
          const std::string name = id == 3 ? change.NewName : std::string(1, char('a' + id));
          const bool passes = now <= 10;
          passing += passes;
          if (passes && !update) continue;
          const std::string k = passes ? "-1" : std::to_string(id * 10);
          expected.push_back(std::to_string(now) + "," + k + "," + name);
        }
        TDmlRun run;
        run.Parameters = {TKuraValue::Integer(10)};
        bool changed = false;
        run.Events.OnProgress = [&](int) {
          if (!std::exchange(changed, true)) ChangeRowThree(change.NewId, change.NewName);
        };
        EXPECT_EQ(Sql(sql, run), passing);
        EXPECT_TRUE(changed);
        std::vector<std::string> after = Flat();
        std::sort(after.begin(), after.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(after, expected);
        EXPECT_TRUE(Sound());
      }
    }
  }
}

// An encrypted table, whose slots are not their disk images, changes the
// rows a plain one does, and another process with the password reads them
// back the same.
TEST_F(UpdateDeleteTest, EncryptedTableChangesTheRowsAPlainOneDoes) {
  Session.AddPassword("secret");
  Sql("CREATE TABLE e (id INTEGER, k INTEGER, name VARCHAR(10), PRIMARY KEY (id) "
      "ENCRYPTED WITH 'secret')");
  FillMany(300);
  Sql("INSERT INTO e SELECT * FROM t");
  const char* const statements[] = {
      "UPDATE %s SET k = k + 1, name = 'u' WHERE k >= 2000",
      "UPDATE %s SET k = k * 2 WHERE name = 'u' AND id + 0 > 250",
      "DELETE FROM %s WHERE id <= 5 OR k > 5400",
      "UPDATE %s SET name = 'v' WHERE id BETWEEN 10 AND ? COMMIT INTERVAL 7",
  };
  for (const char* statement : statements) {
    SCOPED_TRACE(statement);
    const auto on = [statement](const char* table) {
      std::string sql = statement;
      return sql.replace(sql.find("%s"), 2, table);
    };
    TDmlRun run;
    run.Parameters = {TKuraValue::Integer(40)};
    const int64_t plain = Sql(on("t"), run);
    EXPECT_GT(plain, 0);
    EXPECT_EQ(Sql(on("e"), run), plain);
    EXPECT_EQ(Rows("e"), Rows("t"));
  }
  TSqlEngine other;
  TKuraSessionManager& session = other.Instance.Manager().StartSession();
  session.AddPassword("secret");
  TKuraDatabaseManager& theirs = session.OpenDatabase("Other", Dir.Path().string());
  TKuraCursor cursor(theirs, "e", {.SourceTable = true});
  cursor.OpenCursor();
  std::vector<uint8_t> record = cursor.NewRecordBuffer();
  std::vector<std::string> seen;
  cursor.SetToBegin();
  while (cursor.GetNextRecord(record) == 0) {
    std::string row;
    for (size_t pos = 1; pos <= 3; ++pos) {
      std::string text;
      KuraValueToText(cursor.Fields().GetField(record, pos), text);
      row += (pos > 1 ? "," : "") + text;
    }
    seen.push_back(row);
  }
  cursor.CloseCursor();
  EXPECT_EQ(seen, Flat());
}

TEST_F(UpdateDeleteTest, ProgressAndPlan) {
  FillMany(200);
  TDmlRun run;
  std::vector<int> reports;
  run.Events.OnProgress = [&reports](int percent) { reports.push_back(percent); };
  run.Plan = true;
  EXPECT_EQ(Sql("UPDATE t SET name = 'q' WHERE k > 1000", run), 100);
  ASSERT_FALSE(reports.empty());
  EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
  EXPECT_EQ(reports.back(), 100);
  EXPECT_EQ(reports.size(), 20u);
  const auto has = [this](const std::string& line) {
    return std::find(PlanLines.begin(), PlanLines.end(), line) != PlanLines.end();
  };
  EXPECT_TRUE(has("Scan Expression Execution"));
  EXPECT_TRUE(has("k > 1000"));
}

}  // namespace
}  // namespace kura::test
