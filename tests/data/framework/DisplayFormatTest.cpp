// Display formats for dates and numbers.
#include <gtest/gtest.h>

#include "data/framework/TDisplayFormat.h"
#include "tests/data/framework/TestDataSets.h"

namespace kura::test {
namespace {

// The weekday names come from the Japanese locale: "aaa" gives the short form and "aaaa" the long
// one. "mm" means minutes directly after an hour token and months otherwise, and "nn" is also
// minutes. Text in single or double quotes is copied literally, and "zzz" gives three millisecond
// digits, e.g. 42 ms becomes ".042".
TEST(DisplayFormat, DateTimeTokens) {
  const QLocale ja(QLocale::Japanese, QLocale::Japan);
  const QDateTime t(QDate(2026, 3, 1), QTime(9, 5, 7, 42));
  struct Case {
    const char* format;
    QString text;
  };
  const std::vector<Case> cases = {
      {"yyyy年m月d日(aaa)", "2026年3月1日(日)"},
      {"yyyy/mm/dd (aaa)", "2026/03/01 (日)"},
      {"yy-mm-dd", "26-03-01"},
      {"h:mm:ss.zzz", "9:05:07.042"},  // mm after h is minutes
      {"hh:nn 'at' d", "09:05 at 1"},
      {"\"mm\" mm", "mm 03"},
      {"aaaa", "日曜日"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TDisplayFormat::FormatDateTime(QString::fromUtf8(c.format), t, ja), c.text)
        << c.format;
}

// Uses the C locale. '0' forces a digit and '#' shows one only when needed, so 0.5 with "#.##"
// gives ".5". Up to three ';'-separated sections cover positive, negative and zero values. A
// negative section replaces the sign, so -1234 gives "(1,234)", while a single section keeps the
// minus.
TEST(DisplayFormat, NumberSections) {
  const QLocale c = QLocale::c();
  struct Case {
    const char* format;
    double value;
    QString text;
  };
  const std::vector<Case> cases = {
      {"#,##0.00", 1234.5, "1,234.50"},
      {"0.##", 2.5, "2.5"},
      {"0.##", 2, "2"},
      {"#.##", 0.5, ".5"},
      {"000", 7, "007"},
      {"0.0 'kg'", 3.14, "3.1 kg"},
      {"#,##0;(#,##0);zero", -1234, "(1,234)"},
      {"#,##0;(#,##0);zero", 0, "zero"},
      {"0", -3, "-3"},
  };
  for (const Case& x : cases)
    EXPECT_EQ(TDisplayFormat::FormatFloat(QString::fromUtf8(x.format), x.value, c), x.text)
        << x.format;
}

// IDs come from a counter. After "a" gets 1 and "b" gets 2, deleting "b" does not hand 2 out
// again, so "c" gets 3.
TEST(MemDataSet, AutoIncrementColumnsNumberNewRows) {
  TMemDataSet ds;
  ds.FieldDefs().Add("ID", TFieldType::ftAutoInc);
  ds.FieldDefs().Add("Caption", TFieldType::ftString, 20);
  ds.Open();
  ds.AppendRecord({QVariant(), "a"});
  ds.AppendRecord({QVariant(), "b"});
  EXPECT_EQ(ds.FieldByName(u"ID").AsInteger(), 2);
  ds.Delete();
  ds.AppendRecord({QVariant(), "c"});
  EXPECT_EQ(ds.FieldByName(u"ID").AsInteger(), 3);  // numbers are not reused
}

}  // namespace
}  // namespace kura::test
