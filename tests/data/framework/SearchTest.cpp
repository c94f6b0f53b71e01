// Bookmarks, Locate, Lookup and the Find family.
#include <gtest/gtest.h>

#include "tests/data/framework/TestDataSets.h"

namespace kura::test {
namespace {

// Five rows, Alpha to delta, with Disporder 1 to 5 and Deadline 2026-01-01 to 2026-01-05; each
// test starts on the first row with an empty event log.
class SearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DefineTodoColumns(ds);
    ds.Open();
    FillRows(ds, {"Alpha", "beta", "Gamma", "alphabet", "delta"});
    ds.First();
    // The scroll handlers are attached after First, so the setup's own moves are not logged.
    ds.BeforeScroll = [this](TDataSet&) { events.push_back("BeforeScroll"); };
    ds.AfterScroll = [this](TDataSet&) { events.push_back("AfterScroll"); };
  }
  QString Content() { return ds.FieldByName(u"Content").AsString(); }

  std::vector<QString> events;
  TMemDataSet ds;
};

TEST_F(SearchTest, BookmarksSurviveInsertsAndDeletesOfOtherRows) {
  // Two rows on from Alpha is Gamma, the third row.
  ds.MoveBy(2);
  const TBookmark gamma = ds.GetBookmark();
  ds.First();
  ds.Insert();
  ds.FieldByName(u"Content").SetAsString("first");
  ds.Post();
  ds.Last();
  ds.Delete();
  ds.Append();
  ds.FieldByName(u"Content").SetAsString("last");
  ds.Post();
  // The bookmark survives an insert before its row, the deletion of the last row and an append;
  // once its own row is deleted it is invalid and going to it throws.
  ds.GotoBookmark(gamma);
  EXPECT_EQ(Content(), "Gamma");
  EXPECT_TRUE(ds.BookmarkValid(gamma));
  ds.Delete();
  EXPECT_FALSE(ds.BookmarkValid(gamma));
  ExpectDatabaseError([&] { ds.GotoBookmark(gamma); }, "Record not found");
}

// An empty bookmark sorts after any real one, and two empty ones compare equal; only the sign of
// the result is checked, by (r > 0) - (r < 0).
TEST_F(SearchTest, BookmarksCompareInRowOrderAndNullSortsLast) {
  const TBookmark first = ds.GetBookmark();
  ds.Last();
  const TBookmark last = ds.GetBookmark();
  struct Case {
    TBookmark a, b;
    int sign;
  };
  const std::vector<Case> cases = {
      {first, last, -1}, {last, first, 1}, {first, first, 0},
      {first, {}, -1},   {{}, last, 1},    {{}, {}, 0},
  };
  for (const Case& c : cases) {
    const int r = ds.CompareBookmarks(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign);
  }
  // Append puts the dataset into insert state on a row that has not been posted.
  ds.Append();
  EXPECT_TRUE(ds.GetBookmark().isEmpty());  // a new row has no bookmark yet
}

// Each search starts on delta but still finds rows before it, so Locate scans the whole set from
// the first row. A case-sensitive partial "alp" passes over "Alpha" and reaches "alphabet"; a key
// longer than every value never matches.
TEST_F(SearchTest, LocateFindsByExactCaseInsensitiveAndPartialKeys) {
  struct Case {
    QString key;
    TLocateOptions options;
    QString found;  // empty: not found
  };
  const std::vector<Case> cases = {
      {"Gamma", {}, "Gamma"},
      {"gamma", {}, ""},
      {"gamma", loCaseInsensitive, "Gamma"},
      {"alp", loPartialKey, "alphabet"},
      {"alp", loPartialKey | loCaseInsensitive, "Alpha"},
      {"Alphabetical", loPartialKey | loCaseInsensitive, ""},
      {"zeta", loCaseInsensitive, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key.toStdString());
    ds.Last();  // "delta"
    events.clear();
    const bool hit = ds.Locate("Content", c.key, c.options);
    EXPECT_EQ(hit, !c.found.isEmpty());
    EXPECT_EQ(Content(), hit ? c.found : "delta");  // a miss leaves the row
    // A miss still fires BeforeScroll but not AfterScroll.
    const std::vector<QString> expected = hit ? std::vector<QString>{"BeforeScroll", "AfterScroll"}
                                              : std::vector<QString>{"BeforeScroll"};
    EXPECT_EQ(events, expected);
  }
}

TEST_F(SearchTest, LocateOnSeveralFieldsAndOnDates) {
  // Deadline 2026-01-04 belongs to the fourth row, alphabet.
  EXPECT_TRUE(ds.Locate("Deadline", QDate(2026, 1, 4)));
  EXPECT_EQ(Content(), "alphabet");
  EXPECT_FALSE(ds.Locate("Deadline", QDate(2027, 1, 1)));
  // Several key fields take a list of values, and all of them must match: beta has Disporder 2,
  // not 3.
  EXPECT_TRUE(ds.Locate("Content;Disporder", QVariantList{"beta", 2}));
  EXPECT_FALSE(ds.Locate("Content;Disporder", QVariantList{"beta", 3}));
  // The appended row gets only a Content value, so its Deadline is null.
  ds.Append();
  ds.FieldByName(u"Content").SetAsString("no date");
  ds.Post();
  ds.First();
  EXPECT_TRUE(ds.Locate("Deadline", QVariant()));  // NULL finds NULL
  EXPECT_EQ(Content(), "no date");
}

TEST_F(SearchTest, LocateRefusesBadKeyLists) {
  QStringList many;
  for (int i = 0; i < 129; ++i) many << "Content";
  ExpectDatabaseError([&] { ds.Locate(many.join(';'), QVariant()); }, "Too many fields for locate");
  // " ; " splits into blank names only, which count as no fields.
  ExpectDatabaseError([&] { ds.Locate(" ; ", 1); }, "No fields specified for locate");
  // Two key fields against a single non-list value counts as one value.
  ExpectDatabaseError([&] { ds.Locate("Content;Disporder", "x"); },
                      "Locate and lookup need one value for each key field (2 fields, 1 values)");
  ExpectDatabaseError([&] { ds.Locate("Nope", 1); }, "項目 'Nope' が見つかりません");
}

TEST(SearchBlob, BlobFieldsCannotBeLocateKeys) {
  TMemDataSet ds;
  // A graphic field counts as a blob and cannot be a key.
  ds.FieldDefs().Add("Picture", TFieldType::ftGraphic);
  ds.Open();
  ExpectDatabaseError([&] { ds.Locate("Picture", QByteArray("x")); },
                      "Blob field 'Picture' not allowed in locate or lookup");
}

// The pending edit is posted before the search, not cancelled: the second Locate finds "Omega".
TEST_F(SearchTest, LocateWhileEditingPostsFirst) {
  ds.Edit();
  ds.FieldByName(u"Content").SetAsString("Omega");
  EXPECT_TRUE(ds.Locate("Content", "delta"));
  EXPECT_TRUE(ds.Locate("Content", "Omega"));
}

// From Alpha, MoveBy(1) lands on beta. Several result fields come back as a QVariantList, and a
// miss returns an invalid QVariant.
TEST_F(SearchTest, LookupReturnsValuesWithoutMoving) {
  ds.MoveBy(1);
  events.clear();
  EXPECT_EQ(ds.Lookup("Content", "Gamma", "Disporder").toInt(), 3);
  EXPECT_EQ(ds.Lookup("Disporder", 5, "Content;Deadline"),
            QVariant(QVariantList{"delta", QDate(2026, 1, 5)}));
  EXPECT_FALSE(ds.Lookup("Content", "none", "Disporder").isValid());
  EXPECT_EQ(Content(), "beta");
  EXPECT_TRUE(events.empty());
  ds.Next();
  EXPECT_EQ(Content(), "Gamma");  // the window still moves from where it was
}

// The Find calls use the filter handler while Filtered stays false; only Alpha and alphabet, rows
// 1 and 4, pass it.
TEST_F(SearchTest, FindNextWalksTheFilterWithoutSwitchingItOn) {
  ds.SetOnFilterRecord([](TDataSet& d, bool& accept) {
    accept = d.FieldByName(u"Content").AsString().startsWith("al", Qt::CaseInsensitive);
  });
  ASSERT_TRUE(ds.FindFirst());
  EXPECT_EQ(Content(), "Alpha");
  ASSERT_TRUE(ds.FindNext());
  EXPECT_EQ(Content(), "alphabet");
  // No further match leaves the row on alphabet.
  EXPECT_FALSE(ds.FindNext());
  EXPECT_EQ(Content(), "alphabet");
  EXPECT_FALSE(ds.Filtered());
  ds.Next();
  EXPECT_EQ(Content(), "delta");  // unfiltered rows again
  ASSERT_TRUE(ds.FindLast());
  EXPECT_EQ(Content(), "alphabet");
  ASSERT_TRUE(ds.FindPrior());
  EXPECT_EQ(Content(), "Alpha");
}

}  // namespace
}  // namespace kura::test
