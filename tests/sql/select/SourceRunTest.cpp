// The master table of a SELECT is read in runs of slots past the block
// cache (TKuraScanRun). The rows must be exactly what a read through the
// cache gives: with none, some or every block cached, with slots that a
// transaction changed in the cache only (newer than the file), deleted
// slots, and a write of this process into slots a run already holds. An
// encrypted table, whose slots are not their disk images, is read through
// the cache: the same rows.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/records/TKuraDataFile.h"
#include "engine/table/TKuraTableManager.h"
#include "sql/select/TKuraSourceTable.h"
#include "tests/sql/select/SelectFixture.h"

namespace kura::test {
namespace {

// The parameter: table options after the columns of CREATE TABLE.
class SourceRunTest : public SqlFixture, public ::testing::TestWithParam<const char*> {
 protected:
  // Several runs' worth of slots (a run is 128 KB), names k-dependent.
  static constexpr int32_t kRows = 6000;

  SourceRunTest() {
    Session.AddPassword("secret");
    CreateTable(Database,
                std::string("CREATE TABLE t (k INTEGER, s VARCHAR(40)") + GetParam() + ")");
    // Through a cursor, so that every record carries its hash (the
    // writes below check it).
    TKuraCursor cursor(Database, "t");
    cursor.OpenCursor();
    std::vector<uint8_t> record = cursor.NewRecordBuffer();
    Database.StartTransaction();
    for (int32_t k = 1; k <= kRows; ++k) {
      cursor.InitRecord(record);
      cursor.Fields().PutField(record, 1, TKuraValue::Integer(k));
      cursor.Fields().PutField(record, 2, TKuraValue::String(Name(k)));
      cursor.AppendRecord(record);
      Expected[k] = Name(k);
    }
    Database.CommitTransaction(true, true);
  }
  static std::string Name(int32_t k) { return "name " + std::to_string(k * 7); }

  // The rows in physical order (slot k holds k: appended in order).
  TTextRows ExpectedRows() const {
    TTextRows rows;
    for (const auto& [k, s] : Expected) rows.push_back({std::to_string(k), s});
    return rows;
  }
  TTextRows Scan() {
    TSelectRun run(Database);
    run.Run("SELECT k, s FROM t");
    return run.Rows();
  }
  // Writes through a cursor of this process on the shared table.
  void Rename(int32_t k, const std::string& name) {
    TKuraCursor& cursor = Writer(k);
    std::vector<uint8_t> record = cursor.NewRecordBuffer();
    ASSERT_EQ(cursor.GetCurrentRecord(record), 0);
    ASSERT_EQ(cursor.GetCurrentRecord(record, true), 0);
    cursor.Fields().PutField(record, 2, TKuraValue::String(name));
    cursor.ModifyRecord(record);
    Expected[k] = name;
  }
  void Delete(int32_t k) {
    TKuraCursor& cursor = Writer(k);
    std::vector<uint8_t> record = cursor.NewRecordBuffer();
    ASSERT_EQ(cursor.GetCurrentRecord(record), 0);
    ASSERT_EQ(cursor.GetCurrentRecord(record, true), 0);
    cursor.DeleteRecord(record);
    Expected.erase(k);
  }
  // The writing cursor, on the record k.
  TKuraCursor& Writer(int32_t k) {
    if (!FWriter) {
      FWriter = std::make_unique<TKuraCursor>(Database, "t");
      FWriter->OpenCursor();
      FWriter->SetIndexPos(TKuraCursor::PhysicalOrder);
    }
    std::vector<uint8_t> wanted = FWriter->NewRecordBuffer();
    FWriter->Fields().PutField(wanted, 1, TKuraValue::Integer(k));
    const int16_t field = 1;
    EXPECT_TRUE(FWriter->Locate(std::span(&field, 1), wanted)) << k;
    return *FWriter;
  }

  std::map<int32_t, std::string> Expected;
  std::unique_ptr<TKuraCursor> FWriter;
};

TEST_P(SourceRunTest, AWholeTableReadShowsWhatTheCacheShows) {
  // Blocks cached in between (the updated slots) split the runs: those
  // slots come through the cache, the others in runs around them.
  EXPECT_EQ(Scan(), ExpectedRows());
  for (const int32_t k : {1, 2, 900, 1901, 3000, 3001, 5999, kRows}) Rename(k, "renamed");
  EXPECT_EQ(Scan(), ExpectedRows());
  for (int32_t k = 2000; k < 2100; ++k) Delete(k);
  Delete(1);
  Delete(kRows);
  EXPECT_EQ(Scan(), ExpectedRows());
}

// Inside a transaction the changed slots are newer in the cache than in
// the file: the scan shows the cache's bytes; after the rollback the old
// ones again.
TEST_P(SourceRunTest, ATransactionsChangesInTheCacheAreSeen) {
  const TTextRows before = ExpectedRows();
  Database.StartTransaction();
  for (const int32_t k : {3, 2500, 4444}) Rename(k, "in transaction");
  Delete(10);
  EXPECT_EQ(Scan(), ExpectedRows());
  Database.RollbackTransaction();
  EXPECT_EQ(Scan(), before);
}

// A run read before a write of this process holds the slot's old bytes:
// the write (another cursor on the shared table) must be seen when the
// scan reaches the slot.
TEST_P(SourceRunTest, AWriteIntoARunAlreadyReadIsSeen) {
  TKuraSourceTable source("t", "t", jtNone);
  source.Open(Database);
  source.Cursor().TableManager().DataFile().FreeBuffers();
  source.SetToBegin();
  const auto name = [&] { return ValueText(source.Fields().GetField(source.Current(), 2)); };
  for (int32_t k = 1; k <= 20; ++k) ASSERT_TRUE(source.ReadNext());
  Rename(40, "written during the scan");
  for (int32_t k = 21; k <= 40; ++k) ASSERT_TRUE(source.ReadNext());
  EXPECT_EQ(source.CurrentRecordNumber(), 40u);
  EXPECT_EQ(name(), "written during the scan");
  int32_t rest = 0;
  while (source.ReadNext()) ++rest;
  EXPECT_EQ(rest, kRows - 40);
  source.Close();
}

// The current row is read where it lies in the run, not copied: a write
// of this process into its slot before the next read must leave the row
// as it was read, as a copy of the slot would, and the next scan sees it.
TEST_P(SourceRunTest, TheCurrentRowStaysAsReadUntilTheNextRead) {
  TKuraSourceTable source("t", "t", jtNone);
  source.Open(Database);
  source.Cursor().TableManager().DataFile().FreeBuffers();
  source.SetToBegin();
  const auto name = [&] { return ValueText(source.Fields().GetField(source.Current(), 2)); };
  for (int32_t k = 1; k <= 30; ++k) ASSERT_TRUE(source.ReadNext());
  ASSERT_EQ(source.CurrentRecordNumber(), 30u);
  Rename(30, "written under the current row");
  EXPECT_EQ(name(), Name(30));
  ASSERT_TRUE(source.ReadNext());
  EXPECT_EQ(name(), Name(31));
  source.Close();
  EXPECT_EQ(Scan(), ExpectedRows());
}

// A new start frees the run: a current row read in it stays as read until
// the next read (ASan sees a read of freed bytes otherwise).
TEST_P(SourceRunTest, ANewStartKeepsTheCurrentRowAsRead) {
  TKuraSourceTable source("t", "t", jtNone);
  source.Open(Database);
  source.Cursor().TableManager().DataFile().FreeBuffers();
  source.SetToBegin();
  const auto name = [&] { return ValueText(source.Fields().GetField(source.Current(), 2)); };
  for (int32_t k = 1; k <= 40; ++k) ASSERT_TRUE(source.ReadNext());
  source.SetToBegin();
  EXPECT_EQ(source.CurrentRecordNumber(), 40u);
  EXPECT_EQ(name(), Name(40));
  ASSERT_TRUE(source.ReadNext());
  EXPECT_EQ(name(), Name(1));
}

INSTANTIATE_TEST_SUITE_P(Tables, SourceRunTest, ::testing::Values("", " ENCRYPTED WITH 'secret'"),
                         [](const auto& info) { return info.index == 0 ? "Plain" : "Encrypted"; });

}  // namespace
}  // namespace kura::test
