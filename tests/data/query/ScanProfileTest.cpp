// A driver for profiling the table dataset's row path, kept disabled: run
// it with --gtest_also_run_disabled_tests (under perf, say). It fills a
// table of 200,000 rows with a text and two numbers, then times a
// full First/Next scan reading two fields and a filtered count, and
// prints the times. No assertion on time.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <cstdio>

#include "data/components/TKuraDatabase.h"
#include "data/components/TKuraSession.h"
#include "data/components/TKuraTable.h"
#include "data/framework/TField.h"
#include "data/query/TKuraQuery.h"
#include "tests/support/TempDir.h"

namespace kura {
namespace {

TEST(ScanProfileTest, DISABLED_FullScanAndFilteredCount) {
  test::TempDir dir;
  TKuraSession session;
  session.SetSessionName("ProfileSession");
  TKuraDatabase database;
  database.SetSessionName("ProfileSession");
  database.SetDatabaseName("ProfileDB");
  database.SetDirectory(QString::fromStdString(dir.Path().string()));
  database.Open();
  {
    TKuraQuery query;
    query.SetSessionName("ProfileSession");
    query.SetDatabaseName("ProfileDB");
    QString script = QStringLiteral("CREATE TABLE ten (K INTEGER);\r\n");
    for (int i = 0; i < 10; ++i) {
      script += QStringLiteral("INSERT INTO ten (K) VALUES (%1);\r\n").arg(i);
    }
    script += QStringLiteral(
        "SELECT a.K * 10000 + b.K * 1000 + c.K * 100 + d.K * 10 + e.K AS N, "
        "'caption of an appointment' AS Caption, "
        "f.K AS State INTO big FROM ten a, ten b, ten c, ten d, ten e, ten f WHERE f.K < 2");
    query.SetSQLText(script);
    query.ExecSQL();
    query.Close();
  }
  TKuraTable table;
  table.SetSessionName("ProfileSession");
  table.SetDatabaseName("ProfileDB");
  table.SetTableName("big");
  table.Open();
  QElapsedTimer timer;
  timer.start();
  int64_t rows = 0, length = 0;
  TField& caption = table.FieldByName(u"Caption");
  TField& number = table.FieldByName(u"N");
  for (table.First(); !table.Eof(); table.Next()) {
    length += caption.AsString().size() + number.AsInteger() % 2;
    ++rows;
  }
  std::printf("full scan: %lld rows in %lld ms (%lld)\n", static_cast<long long>(rows),
              static_cast<long long>(timer.elapsed()), static_cast<long long>(length));
  timer.restart();
  table.SetFilter(QStringLiteral("State = 1"));
  table.SetFiltered(true);
  const int count = table.RecordCount();
  std::printf("filtered count: %d rows in %lld ms\n", count,
              static_cast<long long>(timer.elapsed()));
}

}  // namespace
}  // namespace kura
