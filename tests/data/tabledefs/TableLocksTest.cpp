// Table locks, record locks and semaphores through two table components in
// two sessions on one table.
#include <gtest/gtest.h>

#include "engine/error/EKuraEngineError.h"
#include "tests/data/components/ComponentTestSupport.h"
#include "tests/data/tabledefs/TableDefsFixture.h"

namespace kura {
namespace {

using test::DatabaseErrorOf;

// Builds a one-field "notes" table with two rows, opened through the first session, plus a second
// component on the same table through a second session named "OtherSession".
class TableLocksTest : public test::TableDefsFixture {
 protected:
  TableLocksTest() {
    Table.FieldDefs().Add("Title", TFieldType::ftString, 20);
    Table.CreateTable();
    Table.Open();
    Table.AppendRecord({QStringLiteral("一")});
    Table.AppendRecord({QStringLiteral("二")});
    // The other session gives up at once instead of retrying.
    Other.SetSessionName("OtherSession");
    // With no retries, a lock held by the first session makes the other session's call throw at
    // once, so the expectations below fail fast instead of waiting.
    Other.SetLockRetryCount(0);
    OtherDatabase.SetSessionName("OtherSession");
    OtherDatabase.SetDatabaseName("OtherDB");
    // Both databases point at the same folder, so OtherTable opens the files that Table created.
    OtherDatabase.SetDirectory(Folder());
    OtherTable.SetSessionName("OtherSession");
    OtherTable.SetDatabaseName("OtherDB");
    OtherTable.SetTableName("notes");
    OtherTable.Open();
  }

  TKuraSession Other;
  TKuraDatabase OtherDatabase;
  TKuraTable OtherTable;
};

TEST_F(TableLocksTest, TableLockKeepsOtherSessionsFromWriting) {
  EXPECT_FALSE(Table.TableIsLocked());
  Table.LockTable();
  EXPECT_TRUE(Table.TableIsLocked());
  // TableIsLocked reports only this session's own lock: the other session sees false while it is
  // still kept from writing.
  EXPECT_FALSE(OtherTable.TableIsLocked());
  EXPECT_THROW(OtherTable.Edit(), EKuraEngineError);
  EXPECT_THROW(OtherTable.LockTable(), EKuraEngineError);
  Table.UnlockTable();
  EXPECT_FALSE(Table.TableIsLocked());
  OtherTable.Edit();
  OtherTable.FieldByName(u"Title").SetAsString(QStringLiteral("三"));
  OtherTable.Post();
}

TEST_F(TableLocksTest, RecordLockOfTheActiveRow) {
  Table.First();
  EXPECT_FALSE(Table.RecordIsLocked());
  Table.Edit();
  EXPECT_TRUE(Table.RecordIsLocked());
  // Held by the first session, not by this one.
  OtherTable.First();
  EXPECT_THROW(OtherTable.Edit(), EKuraEngineError);
  // The failed Edit leaves no record lock in the other session.
  EXPECT_FALSE(OtherTable.RecordIsLocked());
  Table.Cancel();
  EXPECT_FALSE(Table.RecordIsLocked());
  OtherTable.Edit();
  EXPECT_TRUE(OtherTable.RecordIsLocked());
  OtherTable.Next();
  // Moving off the row drops the record lock that Edit took.
  EXPECT_FALSE(OtherTable.RecordIsLocked());
}

TEST_F(TableLocksTest, SemaphoresAreHeldOncePerSession) {
  EXPECT_TRUE(Table.LockSemaphore(5));
  // Locking a number this session already holds returns false, and so does the other session's
  // attempt on it.
  EXPECT_FALSE(Table.LockSemaphore(5));
  EXPECT_FALSE(OtherTable.LockSemaphore(5));
  EXPECT_TRUE(OtherTable.LockSemaphore(6));
  // Zero, a negative number and 1025 are refused with false rather than an exception.
  for (int outOfRange : {0, -1, 1025}) EXPECT_FALSE(Table.LockSemaphore(outOfRange));
  EXPECT_TRUE(Table.UnlockSemaphore(5));
  EXPECT_TRUE(OtherTable.LockSemaphore(5));
  Table.Close();
  // On a closed table the call throws instead of returning false.
  EXPECT_EQ(DatabaseErrorOf([&] { Table.LockSemaphore(7); }),
            "Cannot perform this operation on a closed dataset");
}

}  // namespace
}  // namespace kura
