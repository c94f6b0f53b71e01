// Data sources and links: which notifications reach attached controls, and
// how DisableControls holds them back.
#include <gtest/gtest.h>

#include "tests/data/framework/TestDataSets.h"

namespace kura::test {
namespace {

// Six rows "a" to "f", cursor on the first; the log is cleared after attaching so each test sees
// only what it triggers.
class DataLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DefineTodoColumns(ds);
    ds.Open();
    FillRows(ds, {"a", "b", "c", "d", "e", "f"});
    ds.First();
    source.SetDataSet(&ds);
    link.SetDataSource(&source);
    link.Clear();
  }
  TMemDataSet ds;
  TDataSource source;
  TRecordingLink link;
};

TEST_F(DataLinkTest, ControlsHearOfStateDataAndFieldChanges) {
  std::vector<QString> sourceLog;
  source.OnStateChange = [&](TDataSource& s) {
    sourceLog.push_back(QString("state %1").arg(static_cast<int>(s.State())));
  };
  source.OnDataChange = [&](TDataSource&, TField* f) {
    sourceLog.push_back(f ? "data " + f->FieldName() : QString("data"));
  };
  // Edit is heard as editing plus record-changed, the field write as record-changed with the field
  // name, and Post collects update-data before the state leaves edit.
  ds.Edit();
  ds.FieldByName(u"Content").SetAsString("x");
  ds.Post();
  EXPECT_EQ(link.Log, (std::vector<QString>{"editing", "record-changed", "record-changed Content",
                                            "update-data", "not-editing", "dataset-changed"}));
  EXPECT_EQ(sourceLog,
            (std::vector<QString>{"state 2", "data", "data Content", "state 1", "data"}));
  link.Clear();
  ds.Close();
  // Closing reaches the link as one inactive entry; reopening adds inactive again before active
  // and a dataset-changed.
  EXPECT_EQ(link.Log, std::vector<QString>{"inactive"});
  EXPECT_FALSE(link.Active());
  ds.Open();
  EXPECT_EQ(link.Log, (std::vector<QString>{"inactive", "active", "dataset-changed"}));
}

TEST_F(DataLinkTest, DisableControlsHoldsNotificationsUntilTheLastEnable) {
  // Disabling is counted: two calls need two EnableControls before notifications flow again.
  ds.DisableControls();
  ds.DisableControls();
  // Four moves from "a" end on "e", which the last check confirms after the held moves are
  // replaced by a single dataset-changed.
  for (int i = 0; i < 4; ++i) ds.Next();
  ds.Edit();
  ds.FieldByName(u"Disporder").SetAsInteger(99);
  ds.Post();
  ds.EnableControls();
  EXPECT_TRUE(ds.ControlsDisabled());
  // Pending edits are still collected while controls are disabled.
  EXPECT_EQ(link.Log, std::vector<QString>{"update-data"});
  link.Clear();
  ds.EnableControls();
  EXPECT_EQ(link.Log, std::vector<QString>{"dataset-changed"});
  EXPECT_FALSE(ds.ControlsDisabled());
  EXPECT_EQ(ds.FieldByName(u"Content").AsString(), "e");
}

TEST_F(DataLinkTest, DisabledControlsMissNoStateChange) {
  ds.DisableControls();
  ds.Edit();
  ds.EnableControls();
  // Once controls are enabled, the link's log holds both the edit-state entry and the
  // dataset-changed, and the link reports editing.
  EXPECT_EQ(link.Log, (std::vector<QString>{"editing", "dataset-changed"}));
  EXPECT_TRUE(link.Editing());
}

TEST_F(DataLinkTest, AGridSizedLinkSeesItsOwnWindowOfRows) {
  // The link's window size raises the dataset's buffer count to match.
  link.SetBufferCount(3);
  EXPECT_EQ(ds.BufferCount(), 3);
  ds.First();
  EXPECT_EQ(link.RecordCount(), 3);
  EXPECT_EQ(link.ActiveRecord(), 0);
  link.Clear();
  ds.Next();
  ds.Next();
  EXPECT_EQ(link.ActiveRecord(), 2);
  // Trace: from "a" at slot 0, two moves reach slot 2 inside the window (scrolled 0 each); the
  // third shows "d" and shifts the window to b, c, d.
  ds.Next();  // past the window: the window scrolls one row
  EXPECT_EQ(link.ActiveRecord(), 2);
  EXPECT_EQ(link.Log, (std::vector<QString>{"scrolled 0", "scrolled 0", "scrolled 1"}));
  // Painting: make each row of the link's window active in turn.
  QStringList shown;
  const int active = link.ActiveRecord();
  for (int i = 0; i < link.RecordCount(); ++i) {
    link.SetActiveRecord(i);
    shown << ds.FieldByName(u"Content").AsString();
  }
  // The active slot must be restored after painting, or the cursor would stay on the last painted
  // row.
  link.SetActiveRecord(active);
  EXPECT_EQ(shown, QStringList({"b", "c", "d"}));
  ds.Last();
  EXPECT_EQ(link.ActiveRecord(), 2);
  // From "f" at slot 2, three moves back reach "c"; the window scrolls so "c" sits at slot 0.
  ds.Prior();
  ds.Prior();
  ds.Prior();
  EXPECT_EQ(link.ActiveRecord(), 0);
  EXPECT_EQ(ds.FieldByName(u"Content").AsString(), "c");
}

TEST_F(DataLinkTest, AutoEditPutsTheDataSetIntoEditState) {
  // With AutoEdit on, asking the link to edit puts the dataset into edit state; with it off the
  // call fails and the state stays browse.
  EXPECT_TRUE(link.Edit());
  EXPECT_EQ(ds.State(), TDataSetState::dsEdit);
  ds.Cancel();
  source.SetAutoEdit(false);
  EXPECT_FALSE(link.Edit());
  EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
}

TEST_F(DataLinkTest, ADisabledSourceShowsTheDataSetInactive) {
  // A disabled source makes the link inactive although the dataset is open; the later move adds
  // nothing to the log.
  source.SetEnabled(false);
  EXPECT_FALSE(link.Active());
  ds.Next();
  EXPECT_EQ(link.Log, std::vector<QString>{"inactive"});
  source.SetEnabled(true);
  EXPECT_TRUE(link.Active());
}

TEST(DataLinkLifetime, EitherSideMayGoFirst) {
  TRecordingLink outer;
  {
    TMemDataSet ds;
    DefineTodoColumns(ds);
    ds.Open();
    TDataSource source(&ds);
    {
      TRecordingLink inner;
      inner.SetDataSource(&source);
      outer.SetDataSource(&source);
      EXPECT_EQ(source.DataLinks().size(), 2u);
    }
    EXPECT_EQ(source.DataLinks().size(), 1u);
  }
  EXPECT_EQ(outer.DataSource(), nullptr);
  EXPECT_FALSE(outer.Active());
  TDataSource source;
  {
    TMemDataSet ds;
    DefineTodoColumns(ds);
    ds.Open();
    source.SetDataSet(&ds);
  }
  // Destroying the dataset clears the source's reference and shows it inactive.
  EXPECT_EQ(source.DataSet(), nullptr);
  EXPECT_EQ(source.State(), TDataSetState::dsInactive);
}

}  // namespace
}  // namespace kura::test

namespace kura::test {
namespace {

// A text box bound to one field: shows the value, keeps the user's typing
// until the dataset collects it.
struct TTextBox {
  TFieldDataLink link;
  QString text;
  int refreshes = 0;

  explicit TTextBox(TDataSource& source, const QString& field) {
    // Each data change refreshes the shown text from the field, or clears it when no field is
    // bound.
    link.OnDataChange = [this] {
      ++refreshes;
      text = link.Field() ? link.Field()->Text() : QString();
    };
    link.OnUpdateData = [this] { link.Field()->SetText(text); };
    link.SetFieldName(field);
    link.SetDataSource(&source);
  }
  void Type(const QString& typed) {
    // EditField is what puts the dataset into edit; SetModified then marks the typing so the next
    // update-data writes it back through OnUpdateData.
    ASSERT_TRUE(link.EditField());
    text = typed;
    link.SetModified();
  }
};

TEST(FieldDataLink, TypedTextReachesTheFieldOnPostAndMovesRefreshTheControl) {
  TMemDataSet ds;
  DefineTodoColumns(ds);
  TDataSource source(&ds);
  // The lowercase name still binds, since the box shows the Content value "a".
  TTextBox box(source, "content");
  ds.Open();
  FillRows(ds, {"a", "b"});
  ds.First();
  EXPECT_EQ(box.text, "a");
  box.Type("typed");
  EXPECT_EQ(ds.State(), TDataSetState::dsEdit);
  ds.Next();  // leaving the row collects the typing and posts it
  EXPECT_EQ(box.text, "b");
  ds.First();
  EXPECT_EQ(box.text, "typed");
  box.Type("dropped");
  // Cancel discards the typing, refreshes the box to the stored value and clears the link's
  // modified flag.
  ds.Cancel();
  EXPECT_EQ(box.text, "typed");
  EXPECT_FALSE(box.link.Modified());
  ds.Close();
  EXPECT_EQ(box.link.Field(), nullptr);
  EXPECT_TRUE(box.text.isEmpty());
}

TEST(FieldDataLink, AReadOnlyFieldCannotBeEditedThroughTheControl) {
  TMemDataSet ds;
  DefineTodoColumns(ds);
  TDataSource source(&ds);
  TTextBox box(source, "Content");
  ds.Open();
  FillRows(ds, {"a"});
  box.link.Field()->SetReadOnly(true);
  // A read-only field makes EditField fail without moving the dataset out of browse.
  EXPECT_FALSE(box.link.EditField());
  EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
}

}  // namespace
}  // namespace kura::test
