// States, transitions and events of a dataset, on the in-memory dataset.
#include <gtest/gtest.h>

#include "data/framework/DataExceptionHandler.h"
#include "data/framework/EAbort.h"
#include "tests/data/framework/TestDataSets.h"

namespace kura::test {
namespace {

// Maps a dataset state to the short word used in the recorded event strings. Any state other than
// the four listed comes out as "other".
const char* StateName(TDataSetState state) {
  switch (state) {
    case TDataSetState::dsInactive:
      return "inactive";
    case TDataSetState::dsBrowse:
      return "browse";
    case TDataSetState::dsEdit:
      return "edit";
    case TDataSetState::dsInsert:
      return "insert";
    default:
      return "other";
  }
}

class DataSetStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DefineTodoColumns(ds);
    ds.Open();
    FillRows(ds, {"a", "b", "c"});
    ds.First();
    // Hooking last keeps the events of defining, opening and filling out of `events`, so every
    // test starts with an empty list.
    Hook();
  }

  // Records "<event>:<state>" for every dataset event.
  void Hook() {
    // rec builds a handler that captures the event name by value. Each of the seventeen events
    // therefore records its own name. The state is read when the event fires, which gives strings
    // such as "AfterEdit:edit" and "AfterPost:browse".
    auto rec = [this](const char* name) {
      return [this, name](TDataSet& d) {
        events.push_back(QString("%1:%2").arg(name, StateName(d.State())));
      };
    };
    ds.BeforeOpen = rec("BeforeOpen");
    ds.AfterOpen = rec("AfterOpen");
    ds.BeforeClose = rec("BeforeClose");
    ds.AfterClose = rec("AfterClose");
    ds.BeforeInsert = rec("BeforeInsert");
    ds.AfterInsert = rec("AfterInsert");
    ds.BeforeEdit = rec("BeforeEdit");
    ds.AfterEdit = rec("AfterEdit");
    ds.BeforePost = rec("BeforePost");
    ds.AfterPost = rec("AfterPost");
    ds.BeforeCancel = rec("BeforeCancel");
    ds.AfterCancel = rec("AfterCancel");
    ds.BeforeDelete = rec("BeforeDelete");
    ds.AfterDelete = rec("AfterDelete");
    ds.BeforeScroll = rec("BeforeScroll");
    ds.AfterScroll = rec("AfterScroll");
    ds.OnNewRecord = rec("OnNewRecord");
  }

  // Shorthand for the text column that FillRows fills and that Contents lists, e.g. "a" right
  // after SetUp.
  TField& Content() { return ds.FieldByName(u"Content"); }

  std::vector<QString> events;  // outlives ds, whose destructor still fires events
  TMemDataSet ds;
};

// All the cases run one after another on the same dataset, so each starts where the previous one
// left off. Edit-and-post turns "a" into "x", the delete removes that row and lands on "b", and
// "next" then moves to "c".
TEST_F(DataSetStateTest, EventsFireInOrderWithTheirStates) {
  struct Case {
    const char* name;
    std::function<void(TMemDataSet&)> action;
    std::vector<QString> expected;
  };
  const std::vector<Case> cases = {
      {"edit and post",
       [](TMemDataSet& d) {
         d.Edit();
         d.FieldByName(u"Content").SetAsString("x");
         d.Post();
       },
       {"BeforeEdit:browse", "AfterEdit:edit", "BeforePost:edit", "AfterPost:browse"}},
      {"insert and cancel",
       [](TMemDataSet& d) {
         // Insert fires BeforeScroll while the state is still browse, then OnNewRecord and
         // AfterInsert in insert state. AfterScroll comes last, still in insert. Cancel then
         // returns to browse without any scroll event.
         d.Insert();
         d.Cancel();
       },
       {"BeforeInsert:browse", "BeforeScroll:browse", "OnNewRecord:insert", "AfterInsert:insert",
        "AfterScroll:insert", "BeforeCancel:insert", "AfterCancel:browse"}},
      {"delete",
       [](TMemDataSet& d) { d.Delete(); },
       {"BeforeDelete:browse", "BeforeScroll:browse", "AfterDelete:browse", "AfterScroll:browse"}},
      {"next", [](TMemDataSet& d) { d.Next(); }, {"BeforeScroll:browse", "AfterScroll:browse"}},
      {"close and open",
       [](TMemDataSet& d) {
         // Reopening positions on the first row and fires AfterScroll in browse state, but no
         // BeforeScroll.
         d.Close();
         d.Open();
       },
       {"BeforeClose:browse", "AfterClose:inactive", "BeforeOpen:inactive", "AfterOpen:browse",
        "AfterScroll:browse"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared per case so that each expected list covers only that case's action.
    events.clear();
    c.action(ds);
    EXPECT_EQ(events, c.expected);
  }
}

// Insert places the new row in front of the active row "b" and stays on it after Post. Append adds
// after the last row wherever the cursor is, giving a, new, b, c, end.
TEST_F(DataSetStateTest, InsertGoesBeforeTheActiveRowAndAppendAfterTheLast) {
  ds.Next();  // on "b"
  ds.Insert();
  Content().SetAsString("new");
  ds.Post();
  EXPECT_EQ(Content().AsString(), "new");
  ds.Append();
  Content().SetAsString("end");
  ds.Post();
  EXPECT_EQ(Contents(ds), QStringList({"a", "new", "b", "c", "end"}));
}

// Cancelling an edit restores the row as stored ("changed" goes back to "a"). Cancelling an
// appended row removes it, so only three rows remain.
TEST_F(DataSetStateTest, CancelRestoresTheEditedRowAndDropsANewOne) {
  ds.Edit();
  Content().SetAsString("changed");
  ds.Cancel();
  EXPECT_EQ(Content().AsString(), "a");
  ds.Append();
  Content().SetAsString("dropped");
  ds.Cancel();
  EXPECT_EQ(Contents(ds), QStringList({"a", "b", "c"}));
}

// Trace from "b": deleting it moves forward to "c". Deleting the last row "c" moves back to "a".
// Deleting "a" empties the dataset and sets both Bof and Eof. A fourth Delete raises the
// empty-dataset error.
TEST_F(DataSetStateTest, DeleteMovesToTheNextRowOrBackFromTheLast) {
  ds.Next();
  ds.Delete();
  EXPECT_EQ(Content().AsString(), "c");
  ds.Delete();
  EXPECT_EQ(Content().AsString(), "a");
  ds.Delete();
  EXPECT_TRUE(ds.IsEmpty());
  EXPECT_TRUE(ds.Bof() && ds.Eof());
  ExpectDatabaseError([&] { ds.Delete(); }, "Cannot perform this operation on an empty dataset");
}

// On an empty dataset Edit does not fail; it switches to insert state.
TEST_F(DataSetStateTest, EditOnAnEmptyDataSetInserts) {
  ds.EmptyDataSet();
  ds.Edit();
  EXPECT_EQ(ds.State(), TDataSetState::dsInsert);
}

// Moving with Next posts the edited "A" without an explicit Post. The appended row has no field
// set, so moving with First cancels it instead of posting.
TEST_F(DataSetStateTest, MovingAwayPostsAModifiedRowAndCancelsAnUntouchedNewOne) {
  ds.Edit();
  Content().SetAsString("A");
  ds.Next();
  ds.Append();  // nothing set: leaving it drops it
  ds.First();
  EXPECT_EQ(Contents(ds), QStringList({"A", "b", "c"}));
}

// A field write in browse state is refused. After Close, both Edit and navigation are refused with
// the closed-dataset message.
TEST_F(DataSetStateTest, FieldWritesNeedEditOrInsertStateAndAnOpenDataSet) {
  ExpectDatabaseError([&] { Content().SetAsString("x"); }, "Dataset is not in edit or insert mode");
  ds.Close();
  ExpectDatabaseError([&] { ds.Edit(); }, "Cannot perform this operation on a closed dataset");
  ExpectDatabaseError([&] { ds.Next(); }, "Cannot perform this operation on a closed dataset");
}

// A failed post must leave the row in its editing state with the values the
// user typed, whether BeforePost, the required check or the source refused.
class FailingPostDataSet : public TMemDataSet {
 public:
  // When set, InternalPost throws before handing over to the memory store, so the store keeps no
  // change.
  bool FailPost = false;
  // Close is called here while the object is still a FailingPostDataSet. From the base destructor,
  // virtual calls would reach only the base overrides.
  ~FailingPostDataSet() override { Close(); }

 protected:
  void InternalPost(TRecordBuffer& buffer, bool inserting) override {
    if (FailPost) throw EDatabaseError("Key violation");
    TMemDataSet::InternalPost(buffer, inserting);
  }
};

// Each case builds a fresh dataset and fails the post in a different way. BeforePost throws during
// an edit, the source refuses an append, or Content is cleared on an append. In every case the
// state, the typed Disporder of 42 and the modified flag must survive the failure.
TEST(DataSetPost, AFailedPostKeepsTheStateAndTheTypedValues) {
  struct Case {
    const char* name;
    bool inserting;
    std::function<void(FailingPostDataSet&)> breakIt;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"BeforePost throws", false,
       [](FailingPostDataSet& d) { d.BeforePost = [](TDataSet&) { throw EDatabaseError("No"); }; },
       "No"},
      {"source refuses", true, [](FailingPostDataSet& d) { d.FailPost = true; }, "Key violation"},
      {"required field empty", true,
       [](FailingPostDataSet& d) { d.FieldByName(u"Content").Clear(); },
       "Field 'Content' must have a value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FailingPostDataSet ds;
    DefineTodoColumns(ds);
    ds.Open();
    FillRows(ds, {"a", "b"});
    ds.First();
    // Used as a statement: Append for the insert cases, Edit of row "a" otherwise.
    c.inserting ? ds.Append() : ds.Edit();
    ds.FieldByName(u"Content").SetAsString("typed");
    ds.FieldByName(u"Disporder").SetAsInteger(42);
    // Applied after typing, so the required-field case clears a Content that had already been set.
    c.breakIt(ds);
    ExpectDatabaseError([&] { ds.Post(); }, c.message);
    EXPECT_EQ(ds.State(), c.inserting ? TDataSetState::dsInsert : TDataSetState::dsEdit);
    EXPECT_EQ(ds.FieldByName(u"Disporder").AsInteger(), 42);
    EXPECT_TRUE(ds.Modified());
    // Once mended, the same row posts.
    ds.FailPost = false;
    ds.BeforePost = nullptr;
    ds.FieldByName(u"Content").SetAsString("mended");
    ds.Post();
    EXPECT_EQ(ds.FieldByName(u"Content").AsString(), "mended");
    // Worked counts: an append leaves "a", "b" and the new row, which is 3. An edit replaces "a",
    // so the count stays at 2.
    EXPECT_EQ(Contents(ds).size(), c.inserting ? 3 : 2);
  }
}

// The handler receives the action by reference. With daRetry, Post tries again after the handler
// has cleared FailPost, so the handler runs once and the row reaches browse state. With daAbort,
// Post throws EAbort and the row stays in edit state.
TEST(DataSetPost, PostErrorHandlerCanRetryOrAbort) {
  FailingPostDataSet ds;
  DefineTodoColumns(ds);
  ds.Open();
  ds.Append();
  ds.FieldByName(u"Content").SetAsString("x");
  ds.FailPost = true;
  int calls = 0;
  ds.OnPostError = [&](TDataSet&, const EDatabaseError&, TDataAction& action) {
    ++calls;
    ds.FailPost = false;  // the handler mends the cause and asks again
    action = TDataAction::daRetry;
  };
  ds.Post();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);

  ds.Edit();
  ds.FieldByName(u"Content").SetAsString("y");
  ds.FailPost = true;
  ds.OnPostError = [](TDataSet&, const EDatabaseError&, TDataAction& action) {
    action = TDataAction::daAbort;
  };
  EXPECT_THROW(ds.Post(), EAbort);
  EXPECT_EQ(ds.State(), TDataSetState::dsEdit);
}

// A value written in OnNewRecord is not counted as a modification. The same kind of write in
// AfterInsert does count.
TEST_F(DataSetStateTest, NewRecordDefaultsDoNotCountAsModifications) {
  ds.OnNewRecord = [](TDataSet& d) { d.FieldByName(u"Done").SetAsBoolean(false); };
  ds.Append();
  EXPECT_FALSE(ds.Modified());
  EXPECT_FALSE(ds.FieldByName(u"Done").IsNull());
  ds.Cancel();
  ds.AfterInsert = [](TDataSet& d) {
    d.FieldByName(u"Deadline").SetAsDateTime(QDateTime(QDate(2026, 6, 10), QTime()));
  };
  ds.Append();
  EXPECT_TRUE(ds.Modified());
}

// The filter keeps rows that are not done. Marking "b" done and posting drops it from the view.
// The cursor moves on to "c" and RecordCount falls to 2. Switching the filter off shows all three
// rows again.
TEST_F(DataSetStateTest, FilteredRowLeavesTheViewWhenItNoLongerMatches) {
  ds.SetOnFilterRecord(
      [](TDataSet& d, bool& accept) { accept = !d.FieldByName(u"Done").AsBoolean(); });
  ds.SetFiltered(true);
  ds.Next();  // "b"
  ds.Edit();
  ds.FieldByName(u"Done").SetAsBoolean(true);
  ds.Post();
  EXPECT_EQ(Content().AsString(), "c");
  EXPECT_EQ(ds.RecordCount(), 2);
  EXPECT_EQ(Contents(ds), QStringList({"a", "c"}));
  ds.SetFiltered(false);
  EXPECT_EQ(Contents(ds), QStringList({"a", "b", "c"}));
}

// An exception from the filter handler goes to the handler installed by SetDataExceptionHandler,
// which returns the one it replaces. Row "b" still appears in the view. The previous handler is
// restored at the end.
TEST_F(DataSetStateTest, AFilterHandlerThatThrowsGoesToTheApplicationHandler) {
  int reported = 0;
  auto previous = SetDataExceptionHandler([&](std::exception_ptr) { ++reported; });
  ds.SetOnFilterRecord([](TDataSet& d, bool& accept) {
    if (d.FieldByName(u"Content").AsString() == "b") throw EDatabaseError("bad row");
    accept = true;
  });
  ds.SetFiltered(true);
  EXPECT_EQ(Contents(ds), QStringList({"a", "b", "c"}));
  EXPECT_GT(reported, 0);
  SetDataExceptionHandler(previous);
}

// A text filter is refused when filtering is switched on. Filtered stays false and all rows remain
// visible.
TEST_F(DataSetStateTest, FilterExpressionsAreRefusedByTheMemoryDataSet) {
  ds.SetFilter("[Done]=False");
  EXPECT_THROW(ds.SetFiltered(true), EDatabaseError);
  EXPECT_FALSE(ds.Filtered());
  EXPECT_EQ(Contents(ds).size(), 3);
}

// RecNo counts within the filtered view. With "a" hidden, the last row is number 2 and row 1 is
// "b".
TEST_F(DataSetStateTest, RecNoAndRecordCountFollowTheFilter) {
  ds.Last();
  EXPECT_EQ(ds.RecNo(), 3);
  ds.SetOnFilterRecord(
      [](TDataSet& d, bool& accept) { accept = d.FieldByName(u"Content").AsString() != "a"; });
  ds.SetFiltered(true);
  ds.Last();
  EXPECT_EQ(ds.RecNo(), 2);
  ds.SetRecNo(1);
  EXPECT_EQ(Content().AsString(), "b");
}

// Each change is refused and the state stays browse.
TEST_F(DataSetStateTest, ReadOnlyDataSetRefusesChanges) {
  ds.SetReadOnly(true);
  EXPECT_THROW(ds.Edit(), EDatabaseError);
  EXPECT_THROW(ds.Append(), EDatabaseError);
  EXPECT_THROW(ds.Delete(), EDatabaseError);
  EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
}

}  // namespace
}  // namespace kura::test
