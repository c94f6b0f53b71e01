// Cached updates on a table dataset: changes live in the cache until they
// are applied (a second dataset on the table sees nothing of them before),
// cancel and close leave the table's files as they were, conflicts and key
// violations reach the error handler whose answer decides, OnUpdateRecord
// and the update object may take changes over, and the filter settings,
// ranges and index come back after the cache.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "data/components/TKuraCachedRecord.h"
#include "data/components/TKuraUpdateObject.h"
#include "data/framework/TDataLink.h"
#include "data/framework/TDataSource.h"
#include "engine/error/EKuraEngineError.h"
#include "engine/error/KuraErrorCodes.h"
#include "tests/data/cached/CachedUpdatesFixture.h"
#include "tests/support/EngineErrorCode.h"

namespace kura {
namespace {

using test::CodeOf;
using test::TPeople;

// Adds byte snapshots of the table's files and a fixed set of cached changes, together with the
// People map those changes should produce.
class CachedUpdatesTest : public test::CachedUpdatesFixture {
 protected:
  // The table's three files as bytes.
  std::vector<std::vector<char>> Files() const {
    std::vector<std::vector<char>> files;
    for (const char* ext : {".dat", ".idx", ".blb"}) {
      std::ifstream in(Dir.Path() / "db" / (std::string("People") + ext), std::ios::binary);
      files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
  }
  // Edits, an insert and a delete in the cache, blobs among them.
  void ChangeInCache() {
    // Changes codes 1, 2, 3 and 9: a rename, a memo and photo edit, an insert with a 3000-byte
    // photo and a delete. Every update kind and both blob kinds go through the cache.
    Rename(Table, 2, "二番目");
    ASSERT_TRUE(Table.Locate("Code", 1));
    Table.Edit();
    Table.FieldByName(u"Memo").SetAsVariant(QString("日記の本文、三行目まで\r\nです").toUtf8());
    Table.FieldByName(u"Photo").SetAsVariant(QByteArray("\x89PNG\x00\x10", 6));
    Table.Post();
    Add(Table, 9, "新しい人", "メモ", QByteArray(3000, '\x7f'));
    Remove(Table, 3);
  }
  // Mirrors ChangeInCache on a People map. Starting from the fixture's five rows, the result still
  // has five, because 9 is added and 3 is removed.
  static TPeople Changed(TPeople people) {
    std::get<0>(people[2]) = "二番目";
    std::get<1>(people[1]) = "日記の本文、三行目まで\r\nです";
    std::get<2>(people[1]) = QByteArray("\x89PNG\x00\x10", 6);
    people[9] = {"新しい人", "メモ", QByteArray(3000, '\x7f')};
    people.erase(3);
    return people;
  }
};

// Before the apply, Table shows the changes while Other still reads the original rows. After it,
// both agree, the cache's temporary tables are gone and edits go straight to the table.
TEST_F(CachedUpdatesTest, ChangesReachTheTableOnlyWhenApplied) {
  const TPeople before = People(Other);
  Table.BeginCachedUpdates();
  ASSERT_TRUE(Table.CachingUpdates());
  EXPECT_FALSE(Table.UpdatesPending());
  EXPECT_EQ(People(Table), before);
  ChangeInCache();
  EXPECT_TRUE(Table.UpdatesPending());
  EXPECT_EQ(People(Table), Changed(before));
  // The count is still 5 because the insert of 9 and the delete of 3 balance out; only the People
  // comparison shows the cache.
  EXPECT_EQ(Table.RecordCount(), 5);
  EXPECT_EQ(People(Other), before);
  EXPECT_EQ(Other.RecordCount(), 5);
  // Table properties and maintenance still concern the table.
  EXPECT_EQ(Table.FullTableName(), Other.FullTableName());
  Table.ApplyCachedUpdates();
  EXPECT_FALSE(Table.CachingUpdates());
  EXPECT_EQ(People(Other), Changed(before));
  EXPECT_EQ(People(Table), Changed(before));
  EXPECT_TRUE(NoTemporaryTables());
  // The table's cursor takes edits again.
  Rename(Table, 4, "後で");
  EXPECT_EQ(std::get<0>(People(Other)[4]), "後で");
}

// The test runs once cancelling and once only closing. Each pass closes both tables first, so the
// snapshot is taken with nothing open, and then expects the files unchanged byte for byte.
TEST_F(CachedUpdatesTest, CancelAndCloseLeaveTheFilesAsTheyWere) {
  for (bool close : {false, true}) {
    SCOPED_TRACE(close ? "close" : "cancel");
    Table.Close();
    Other.Close();
    const auto files = Files();
    Table.Open();
    Table.BeginCachedUpdates();
    ChangeInCache();
    if (close) {
      Table.Close();
    } else {
      Table.CancelCachedUpdates();
      EXPECT_FALSE(Table.CachingUpdates());
      EXPECT_EQ(People(Table).size(), 5u);
      Table.Close();
    }
    EXPECT_EQ(Files(), files);
    EXPECT_TRUE(NoTemporaryTables());
  }
}

// The link records Name on every DataSetChanged. Entering, cancelling and applying the cache must
// each keep the current record at code 4 and show the link the current name.
TEST_F(CachedUpdatesTest, WindowAndLinksShowTheCacheAndComeBackToTheSameRecord) {
  TDataSource source(&Table);
  struct TNameLink : TDataLink {
    QStringList Seen;
    void DataSetChanged() override { Seen << DataSet()->FieldByName(u"Name").AsString(); }
  } link;
  link.SetDataSource(&source);
  ASSERT_TRUE(Table.Locate("Code", 4));
  Table.BeginCachedUpdates();
  EXPECT_EQ(Table.FieldByName(u"Code").AsInteger(), 4);
  Rename(Table, 4, "キャッシュの中");
  EXPECT_EQ(link.Seen.last(), "キャッシュの中");
  Table.CancelCachedUpdates();
  EXPECT_EQ(Table.FieldByName(u"Code").AsInteger(), 4);
  EXPECT_EQ(link.Seen.last(), "名前4");
  Table.BeginCachedUpdates();
  Rename(Table, 4, "適用後");
  Table.ApplyCachedUpdates();
  EXPECT_EQ(Table.FieldByName(u"Code").AsInteger(), 4);
  EXPECT_EQ(link.Seen.last(), "適用後");
  link.SetDataSource(nullptr);
}

// Someone else changed record 2 and deleted record 4 after they were
// cached; the cache changed both, record 1 (which goes in before the
// conflict) and added record 0.
class ConflictTest : public CachedUpdatesTest {
 protected:
  // The cache inserts 0 and renames 1, 2 and 4. Other then renames 2 and deletes 4 directly, so
  // the apply meets one changed record and one deleted record.
  void SetUp() override {
    Table.BeginCachedUpdates();
    Add(Table, 0, "ゼロ");
    Rename(Table, 1, "先に");
    Rename(Table, 2, "キャッシュ");
    Rename(Table, 4, "キャッシュ4");
    Rename(Other, 2, "他の人");
    Remove(Other, 4);
    Expected = People(Other);
  }
  TPeople Expected;
};

TEST_F(ConflictTest, UnansweredConflictFailsAndLeavesTableAndCache) {
  // With no handler, the first conflict raises KURA_KEYORRECDELETED. Other keeps exactly its own
  // data, so nothing applied before the conflict remains, and the cache stays active.
  EXPECT_EQ(CodeOf([&] { Table.ApplyCachedUpdates(); }), KURA_KEYORRECDELETED);
  EXPECT_TRUE(Table.CachingUpdates());
  EXPECT_EQ(People(Other), Expected);
  EXPECT_EQ(std::get<0>(People(Table)[2]), "キャッシュ");
}

// All three answers run against the same cache, which every pass leaves in place. daFail and a
// repeated daRetry raise the conflict, while daAbort ends the apply without an error. Each time,
// the first conflict is the modify of 2, whose OldValue is the name Other wrote.
TEST_F(ConflictTest, EachAnswerDoesWhatItSays) {
  struct TCase {
    TDataAction Answer;
    uint16_t Raised;
  };
  for (TCase c : {TCase{TDataAction::daFail, KURA_KEYORRECDELETED}, TCase{TDataAction::daAbort, 0},
                  TCase{TDataAction::daRetry, KURA_KEYORRECDELETED}}) {
    SCOPED_TRACE(int(c.Answer));
    std::vector<std::tuple<TKuraUpdateKind, int, QString, QString>> calls;
    Table.OnCachedUpdateError = [&](TKuraDataSet& dataSet, const EKuraEngineError& error,
                                    TKuraUpdateKind kind, const TKuraCachedRecord& record,
                                    TDataAction& action) {
      EXPECT_EQ(&dataSet, &Table);
      EXPECT_EQ(error.ErrorCode(), KURA_KEYORRECDELETED);
      calls.emplace_back(kind, record.RecordNumber(), record.Value(u"Name").toString(),
                         record.OldValue(u"Name").toString());
      // A retry that fails again is answered with a failure.
      action =
          c.Answer == TDataAction::daRetry && calls.size() > 1 ? TDataAction::daFail : c.Answer;
    };
    EXPECT_EQ(CodeOf([&] { Table.ApplyCachedUpdates(); }), c.Raised);
    ASSERT_EQ(calls.size(), c.Answer == TDataAction::daRetry ? 2u : 1u);
    EXPECT_EQ(std::get<0>(calls[0]), TKuraUpdateKind::ukModify);
    EXPECT_EQ(std::get<2>(calls[0]), "キャッシュ");
    EXPECT_EQ(std::get<3>(calls[0]), "他の人");
    EXPECT_TRUE(Table.CachingUpdates());
    EXPECT_EQ(People(Other), Expected);
  }
}

// The cache is rebuilt after Other's changes and without the edits to 1 and 4. The rename of 2 now
// overwrites Other's name instead of conflicting.
TEST_F(ConflictTest, AppliesOnceTheConflictsAreGone) {
  Table.CancelCachedUpdates();
  Table.BeginCachedUpdates();
  Add(Table, 0, "ゼロ");
  Rename(Table, 2, "キャッシュ");
  Table.ApplyCachedUpdates();
  // Add writes no empty memo or photo, and People reads NULL as empty.
  Expected[0] = {"ゼロ", "", {}};
  std::get<0>(Expected[2]) = "キャッシュ";
  EXPECT_EQ(People(Other), Expected);
}

// Without a handler, the duplicate Code 7 fails the apply and leaves Other untouched. The handler
// then deletes Other's 7 and answers retry, so the insert succeeds after one call.
TEST_F(CachedUpdatesTest, KeyViolationAtApplyCanBeRetriedAfterTheHandlerClearsIt) {
  Table.BeginCachedUpdates();
  Add(Table, 7, "キャッシュの7");
  Add(Other, 7, "他の7");
  const TPeople others = People(Other);
  EXPECT_EQ(CodeOf([&] { Table.ApplyCachedUpdates(); }), KURA_KEYVIOL);
  EXPECT_EQ(People(Other), others);
  int calls = 0;
  Table.OnCachedUpdateError = [&](TKuraDataSet&, const EKuraEngineError& error,
                                  TKuraUpdateKind kind, const TKuraCachedRecord& record,
                                  TDataAction& action) {
    ++calls;
    EXPECT_EQ(error.ErrorCode(), KURA_KEYVIOL);
    EXPECT_EQ(kind, TKuraUpdateKind::ukInsert);
    EXPECT_EQ(record.RecordNumber(), 0);
    EXPECT_FALSE(record.HasOldRecord());
    Remove(Other, 7);
    action = TDataAction::daRetry;
  };
  Table.ApplyCachedUpdates();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(Table.CachingUpdates());
  EXPECT_EQ(std::get<0>(People(Other)[7]), "キャッシュの7");
}

// The first pass aborts on the delete, so nothing is written and the cache stays. The second pass
// skips the delete, so 3 stays, writes the insert of 9 itself with only a name, and leaves the two
// modifies to the engine.
TEST_F(CachedUpdatesTest, OnUpdateRecordMayTakeOverSkipOrAbort) {
  const TPeople before = People(Other);
  Table.BeginCachedUpdates();
  ChangeInCache();
  std::vector<TKuraUpdateKind> kinds;
  Table.OnUpdateRecord = [&](TKuraDataSet&, TKuraUpdateKind kind, const TKuraCachedRecord& record,
                             TKuraUpdateAction& action) {
    kinds.push_back(kind);
    if (kind == TKuraUpdateKind::ukDelete) action = TKuraUpdateAction::uaAbort;
    if (kind == TKuraUpdateKind::ukInsert) {
      EXPECT_EQ(record.Value(u"Memo").toByteArray(), QString("メモ").toUtf8());
      EXPECT_EQ(record.Value(u"Photo").toByteArray(), QByteArray(3000, '\x7f'));
    }
  };
  Table.ApplyCachedUpdates();
  EXPECT_TRUE(Table.CachingUpdates());
  EXPECT_EQ(People(Other), before);
  kinds.clear();
  Table.OnUpdateRecord = [&](TKuraDataSet&, TKuraUpdateKind kind, const TKuraCachedRecord& record,
                             TKuraUpdateAction& action) {
    kinds.push_back(kind);
    if (kind == TKuraUpdateKind::ukDelete) action = TKuraUpdateAction::uaSkip;
    if (kind == TKuraUpdateKind::ukInsert) {
      Add(Other, record.Value(u"Code").toInt(), "自分で書いた");
      action = TKuraUpdateAction::uaApplied;
    }
  };
  Table.ApplyCachedUpdates();
  EXPECT_FALSE(Table.CachingUpdates());
  // The order of the calls is not asserted, only which kinds came and how often.
  std::sort(kinds.begin(), kinds.end());
  EXPECT_EQ(kinds,
            (std::vector<TKuraUpdateKind>{TKuraUpdateKind::ukModify, TKuraUpdateKind::ukModify,
                                          TKuraUpdateKind::ukInsert, TKuraUpdateKind::ukDelete}));
  TPeople expected = Changed(before);
  expected[3] = before.at(3);
  expected[9] = {"自分で書いた", "", {}};
  EXPECT_EQ(People(Other), expected);
}

// With an update object set, the cached delete of 5 goes to its Apply and the engine writes
// nothing.
TEST_F(CachedUpdatesTest, UpdateObjectWritesInsteadOfTheEngine) {
  struct TLog : TKuraUpdateObject {
    std::vector<std::pair<TKuraUpdateKind, int>> Seen;
    void Apply(TKuraDataSet&, TKuraUpdateKind kind, const TKuraCachedRecord& record) override {
      Seen.emplace_back(kind, record.Value(u"Code").toInt());
    }
  } log;
  const TPeople before = People(Other);
  Table.SetUpdateObject(&log);
  Table.BeginCachedUpdates();
  Remove(Table, 5);
  Table.ApplyCachedUpdates();
  EXPECT_EQ(log.Seen,
            (std::vector<std::pair<TKuraUpdateKind, int>>{{TKuraUpdateKind::ukDelete, 5}}));
  EXPECT_EQ(People(Other), before);
}

// The cache holds only the records that passed Code > 2 (3, 4 and 5). A new filter, Code < 5,
// narrows them to 3 and 4, and cancelling restores the filter settings.
TEST_F(CachedUpdatesTest, FilterSettingsAreRestoredAndDoNotHideChangedRecords) {
  Table.SetFilter("Code > 2");
  Table.SetFiltered(true);
  Table.BeginCachedUpdates();
  EXPECT_EQ(People(Table).size(), 3u);
  Rename(Table, 3, "変更");
  EXPECT_EQ(People(Table).size(), 3u);
  Table.SetFilter("Code < 5");
  Table.SetFilterOptions(foCaseInsensitive);
  EXPECT_EQ(People(Table).size(), 2u);  // only the filtered records were cached
  Table.CancelCachedUpdates();
  EXPECT_EQ(Table.Filter(), "Code > 2");
  EXPECT_EQ(Table.FilterOptions(), TFilterOptions());
  EXPECT_TRUE(Table.Filtered());
  EXPECT_EQ(People(Table).size(), 3u);
  // A record that leaves the filter in the cache is still applied.
  Table.BeginCachedUpdates();
  Rename(Table, 3, "変更");
  ASSERT_TRUE(Table.Locate("Code", 4));
  Table.Edit();
  // Moving 4 to Code 0 takes it out of the filter, yet the apply still writes it: Other then has 0
  // with the old name and no 4.
  Table.FieldByName(u"Code").SetAsInteger(0);
  Table.Post();
  EXPECT_EQ(People(Table).size(), 2u);
  // Filtered comes back on after the apply, leaving 3 and 5.
  Table.SetFiltered(false);
  Table.ApplyCachedUpdates();
  EXPECT_TRUE(Table.Filtered());
  EXPECT_EQ(People(Table).size(), 2u);
  const TPeople others = People(Other);
  EXPECT_EQ(std::get<0>(others.at(3)), "変更");
  EXPECT_EQ(std::get<0>(others.at(0)), "名前4");
  EXPECT_EQ(others.count(4), 0u);
}

// A range set before caching decides what is cached (2 to 4) but is not in force inside the cache.
// A range set there narrows the rows to 3, and cancelling brings back the 2 to 4 range.
TEST_F(CachedUpdatesTest, RangesAndIndexBelongToTheCursorInUse) {
  Table.SetRange({2}, {4});
  Table.BeginCachedUpdates();
  EXPECT_FALSE(Table.Ranged());
  Table.EditRangeStart();
  EXPECT_TRUE(Table.FieldByName(u"Code").IsNull());
  Table.Cancel();
  EXPECT_EQ(People(Table).size(), 3u);  // what the range showed was cached
  Table.SetRange({3}, {3});
  EXPECT_EQ(People(Table).size(), 1u);
  Table.CancelCachedUpdates();
  EXPECT_TRUE(Table.Ranged());
  EXPECT_EQ(People(Table).size(), 3u);
  Table.EditRangeStart();
  EXPECT_EQ(Table.FieldByName(u"Code").AsInteger(), 2);
  Table.Cancel();
  Table.ApplyRange();  // the range in force is known again: nothing to do
  EXPECT_EQ(People(Table).size(), 3u);
  // An index chosen in the cache stays; the table's range goes with the
  // old index.
  Table.BeginCachedUpdates();
  // ByName chosen in the cache outlives the apply, but the old range is dropped.
  Table.SetIndexName("ByName");
  Rename(Table, 2, "あ");
  Table.ApplyCachedUpdates();
  EXPECT_EQ(Table.IndexName(), "ByName");
  EXPECT_FALSE(Table.Ranged());
  Table.First();
  EXPECT_EQ(Table.FieldByName(u"Name").AsString(), "あ");
}

// FilterExecutionTime is zero before any filter and non-negative once one is built. It is zero
// again when an empty filter is switched on.
TEST_F(CachedUpdatesTest, FilterExecutionTimeIsResetWhenFiltersAreBuilt) {
  EXPECT_EQ(Table.FilterExecutionTime(), 0);
  Table.SetFilter("Name = '名前3'");
  Table.SetFiltered(true);
  EXPECT_GE(Table.FilterExecutionTime(), 0);
  EXPECT_EQ(Table.RecordCount(), 1);
  Table.SetFiltered(false);
  Table.SetFilter("");
  Table.SetFiltered(true);
  EXPECT_EQ(Table.FilterExecutionTime(), 0);
}

}  // namespace
}  // namespace kura
