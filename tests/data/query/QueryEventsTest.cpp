// The query's statement events: each statement kind fires its own events
// and no others, texts arrive as QString, and OnQueryProgress can stop a
// statement without an error.
#include <gtest/gtest.h>

#include <QString>
#include <set>
#include <string>

#include "data/components/TKuraDatabase.h"
#include "data/components/TKuraSession.h"
#include "data/query/TKuraQuery.h"
#include "tests/support/TempDir.h"

namespace kura {
namespace {

// The fixture fills 400 rows keyed by n and then installs every event hook, each writing its name
// into Fired. A test clears Fired, runs one statement and checks which names appear.
class QueryEventsTest : public ::testing::Test {
 protected:
  // The rows are inserted before Record installs the hooks, so the fill leaves nothing in Fired.
  QueryEventsTest() {
    Session.SetSessionName("EventSession");
    Database.SetSessionName("EventSession");
    Database.SetDatabaseName("EventDB");
    Database.SetDirectory(QString::fromStdString(Dir.Path().string()));
    Database.Open();
    Query.SetSessionName("EventSession");
    Query.SetDatabaseName("EventDB");
    Run("CREATE TABLE t (n INTEGER, s VARCHAR(20), PRIMARY KEY (n))");
    for (int i = 1; i <= 400; ++i)
      Run(QStringLiteral("INSERT INTO t VALUES (%1, '日記%1')").arg(i));
    Record();
  }

  // Every statement goes through the one Query: any open result is closed, the text is replaced
  // and the statement is executed.
  void Run(const QString& sql) {
    Query.Close();
    Query.SetSQLText(sql);
    Query.ExecSQL();
  }

  // Every event notes its name; the logs also check their text.
  void Record() {
    // Builds a progress hook that requires the percent to lie within 0..100 before it notes the
    // name.
    auto progress = [this](const char* name) {
      return [this, name](TKuraQuery&, int percent) {
        EXPECT_GE(percent, 0);
        EXPECT_LE(percent, 100);
        Fired.insert(name);
      };
    };
    // Log hooks likewise require a non-empty text before noting their name.
    auto log = [this](const char* name) {
      return [this, name](TKuraQuery&, const QString& text) {
        EXPECT_FALSE(text.isEmpty());
        Fired.insert(name);
      };
    };
    // OnQueryProgress has its own signature with an abort flag. Here it leaves the flag alone, so
    // statements run to the end.
    Query.OnQueryProgress = [this](TKuraQuery&, int, bool&) { Fired.insert("Query"); };
    Query.OnAlterProgress = progress("Alter");
    Query.OnIndexProgress = progress("Index");
    Query.OnOptimizeProgress = progress("Optimize");
    Query.OnExportProgress = progress("Export");
    Query.OnImportProgress = progress("Import");
    Query.OnVerifyProgress = progress("Verify");
    Query.OnRepairProgress = progress("Repair");
    Query.OnUpgradeProgress = progress("Upgrade");
    Query.OnVerifyLog = log("VerifyLog");
    Query.OnRepairLog = log("RepairLog");
    Query.OnUpgradeLog = log("UpgradeLog");
  }

  test::TempDir Dir;
  TKuraSession Session;
  TKuraDatabase Database;
  TKuraQuery Query;
  std::set<std::string> Fired;
};

// Describes one case. A null Required, as for CREATE TABLE, means firing nothing at all passes.
struct TEventCase {
  const char* Sql;
  std::set<std::string> Allowed;  // events this kind may fire
  const char* Required;           // one of them that must fire
};

TEST_F(QueryEventsTest, EachStatementKindFiresOnlyItsOwnEvents) {
  const TEventCase cases[] = {
      {"SELECT n FROM t ORDER BY s", {"Query"}, "Query"},
      {"UPDATE t SET s = 'x' WHERE n > 10", {"Query"}, "Query"},
      {"CREATE INDEX byS ON t (s)", {"Index"}, "Index"},
      {"ALTER TABLE t ADD COLUMN k INTEGER", {"Alter"}, "Alter"},
      {"OPTIMIZE TABLE t", {"Optimize"}, "Optimize"},
      {"VERIFY TABLE t", {"Verify", "VerifyLog"}, "VerifyLog"},
      {"REPAIR TABLE t", {"Repair", "RepairLog"}, "RepairLog"},
      {"CREATE TABLE u (a INTEGER)", {}, nullptr},
      {"DELETE FROM t WHERE n > 390", {"Query"}, "Query"},
  };
  // Fired is cleared for each case, so names left by one statement cannot fail the next.
  for (const TEventCase& c : cases) {
    Fired.clear();
    Run(QString::fromUtf8(c.Sql));
    // Any fired name missing from Allowed fails, and the message carries both the statement and
    // the name.
    for (const std::string& name : Fired) {
      EXPECT_TRUE(c.Allowed.count(name)) << c.Sql << ": " << name;
    }
    if (c.Required) {
      EXPECT_TRUE(Fired.count(c.Required)) << c.Sql;
    }
  }
}

TEST_F(QueryEventsTest, AbortFromOnQueryProgressStopsTheStatementWithoutAnError) {
  int reports = 0;
  // The hook asks to stop on its very first report. A count of 1 afterwards shows that no further
  // report arrives once abort is set.
  Query.OnQueryProgress = [&reports](TKuraQuery&, int, bool& abort) {
    ++reports;
    abort = true;
  };
  // Stopping is not an error: Run must return normally.
  EXPECT_NO_THROW(Run("UPDATE t SET s = 'changed'"));
  EXPECT_EQ(reports, 1);
  // The statement's own transaction was rolled back: no row changed.
  Query.OnQueryProgress = nullptr;
  Query.SetSQLText("SELECT COUNT(*) AS c FROM t WHERE s = 'changed'");
  Query.Open();
  // No row carries the new text, so the stopped UPDATE changed nothing.
  EXPECT_EQ(Query.Fields()[0]->AsInteger(), 0);
  Query.Close();
}

}  // namespace
}  // namespace kura
