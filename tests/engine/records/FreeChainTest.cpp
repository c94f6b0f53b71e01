// Slot allocation and the free chain, the header counters across close and
// reopen, change detection by hash, and crashes that drop unsynced writes.
#include <gtest/gtest.h>

#include <cerrno>

#include "RecordTestTable.h"
#include "engine/error/KuraErrorCodes.h"
#include "engine/os/TKuraFaultOS.h"
#include "engine/os/TKuraMemoryOS.h"
#include "engine/types/KuraValueCodec.h"

namespace kura {
namespace {

using test::CodeOf;
using test::Field;

// The data file sits on an in-memory layer wrapped by the fault layer. Field 1 is the integer I,
// and field 2 is the auto-increment A. Field numbers start at 1.
class FreeChain : public ::testing::Test {
 protected:
  void SetUp() override { Create(); }
  void Create() {
    FFile = test::CreateDataFile(
        kPath, {Field("I", dtInteger), Field("A", dtInteger, 0, sbAutoInc)}, false, FRegistry);
  }
  // Flushing before closing writes the header counters, so Reopen tests what the file actually
  // holds.
  void Reopen() {
    FFile->FlushTable();
    FFile->CloseFile();
    FFile = test::OpenDataFile(kPath, false, FRegistry);
  }
  // Returns the slot number the record was given.
  uint32_t Insert(int32_t value) {
    std::vector<uint8_t> record = FFile->CreateRecord();
    FFile->Fields().PutField(record, 1, TKuraValue::Integer(value));
    return FFile->InsertRecord(record);
  }
  std::vector<uint8_t> Read(uint32_t n) {
    std::vector<uint8_t> record = FFile->CreateRecord();
    FFile->ReadRecord(n, record);
    return record;
  }
  // Each record carries a hash at HashOffset. Modify and Delete take the hash the caller last read
  // and refuse if the stored one differs.
  static TMD5Digest HashOf(const std::vector<uint8_t>& record) {
    TMD5Digest hash;
    std::copy_n(record.begin() + TKuraRecord::HashOffset, hash.size(), hash.begin());
    return hash;
  }
  void Delete(uint32_t n) { FFile->DeleteRecord(n, HashOf(Read(n))); }
  int32_t ValueOf(uint32_t n) { return int32_t(FFile->Fields().GetField(Read(n), 1).AsInt64()); }
  int32_t IDOf(uint32_t n) {
    return int32_t(KuraGetInt(Read(n).data() + TKuraRecord::IDOffset, dtInteger));
  }

  static constexpr const char* kPath = "/db/chain.dat";
  TKuraMemoryOS FMemory;
  TKuraFaultOS FOS{FMemory};
  TKuraFileRegistry FRegistry{&FOS};
  std::unique_ptr<TKuraDataFile> FFile;
};

// Deleting 3 and then 7 makes the chain 7 → 3. New records take 7, then 3, then 9, which is
// appended once the chain is empty. The record count counts live records only: 8 − 2 = 6, and 9
// after the refills.
TEST_F(FreeChain, FreedSlotsAreReusedLastInFirstOut) {
  for (int i = 1; i <= 8; ++i) Insert(i);
  Delete(3);
  Delete(7);
  EXPECT_EQ(FFile->CountFreeRecords(), 2u);
  EXPECT_EQ(FFile->GetRecordCount(), 6);
  EXPECT_EQ(Insert(70), 7u);
  EXPECT_EQ(Insert(30), 3u);
  EXPECT_EQ(Insert(90), 9u);
  EXPECT_EQ(FFile->PhysicalRecordsUsed(), 9u);
  EXPECT_EQ(ValueOf(7), 70);
  EXPECT_EQ(ValueOf(3), 30);
  EXPECT_EQ(FFile->GetRecordCount(), 9);
}

// A freed slot's first byte is KuraRecordFree, and the integer after it links to the next free
// slot; 0 ends the chain. The rest of the slot is left as it was.
TEST_F(FreeChain, DeletingTheOnlyRecordLeavesASlotWithAnEmptyChainLink) {
  Insert(1);
  Delete(1);
  EXPECT_EQ(FFile->GetNextFreeRecordNumber(), 1u);
  const std::vector<uint8_t> slot = Read(1);
  EXPECT_EQ(slot[0], KuraRecordFree);
  EXPECT_EQ(KuraGetInt(slot.data() + 1, dtInteger), 0);
  EXPECT_EQ(ValueOf(1), 1) << "a freed slot keeps its bytes for repair";
  EXPECT_EQ(Insert(2), 1u);
  EXPECT_EQ(FFile->PhysicalRecordsUsed(), 1u);
}

// After deleting 2 and then 4, the chain 4 → 2 and the counters (3 live, last ID 5, last
// auto-increment 5) are read back from the file. The refill at 4 gets the fresh ID 6 and
// auto-increment 6. Then 2 is taken, and 6 is appended.
TEST_F(FreeChain, CountersAndChainSurviveCloseAndReopen) {
  for (int i = 1; i <= 5; ++i) Insert(i);
  Delete(2);
  Delete(4);
  Reopen();
  EXPECT_EQ(FFile->GetRecordCount(), 3);
  EXPECT_EQ(FFile->GetLastRecordID(), 5);
  EXPECT_EQ(FFile->GetLastAutoIncID(), 5);
  EXPECT_EQ(FFile->GetNextFreeRecordNumber(), 4u);
  EXPECT_EQ(Insert(40), 4u);
  EXPECT_EQ(IDOf(4), 6) << "IDs of deleted records are not given out again";
  EXPECT_EQ(FFile->Fields().GetField(Read(4), 2).AsInt64(), 6);
  EXPECT_EQ(Insert(20), 2u);
  EXPECT_EQ(Insert(60), 6u);
}

// From MaxCounter, the next record ID and auto-increment both wrap to 1.
TEST_F(FreeChain, RecordIDsAndAutoIncrementsWrapToOne) {
  FFile->SetLastRecordID(TKuraDataFile::MaxCounter);
  FFile->SetLastAutoIncID(TKuraDataFile::MaxCounter);
  const uint32_t n = Insert(1);
  EXPECT_EQ(IDOf(n), 1);
  EXPECT_EQ(FFile->Fields().GetField(Read(n), 2).AsInt64(), 1);
  EXPECT_EQ(FFile->GetLastAutoIncID(), 1);
  // A given auto-increment value is kept and raises the counter.
  std::vector<uint8_t> record = FFile->CreateRecord();
  FFile->Fields().PutField(record, 2, TKuraValue::Integer(500));
  FFile->InsertRecord(record);
  EXPECT_EQ(FFile->GetLastAutoIncID(), 500);
}

// theirs is written while mine's hash is still current, so that write succeeds. mine's hash is now
// stale, and Modify and Delete both report KURA_KEYORRECDELETED. A second delete with the
// then-current hash also fails, because the slot is already free. The freed slot still reads 2.
TEST_F(FreeChain, ChangedOrDeletedRecordsRefuseModifyAndDelete) {
  const uint32_t n = Insert(1);
  std::vector<uint8_t> mine = Read(n);
  std::vector<uint8_t> theirs = Read(n);
  FFile->Fields().PutField(theirs, 1, TKuraValue::Integer(2));
  FFile->ModifyRecord(n, theirs, HashOf(mine));
  FFile->Fields().PutField(mine, 1, TKuraValue::Integer(3));
  EXPECT_EQ(CodeOf([&] { FFile->ModifyRecord(n, mine, HashOf(mine)); }), KURA_KEYORRECDELETED);
  EXPECT_EQ(CodeOf([&] { FFile->DeleteRecord(n, HashOf(mine)); }), KURA_KEYORRECDELETED);
  const TMD5Digest current = HashOf(Read(n));
  FFile->DeleteRecord(n, current);
  EXPECT_EQ(CodeOf([&] { FFile->DeleteRecord(n, current); }), KURA_KEYORRECDELETED);
  EXPECT_EQ(ValueOf(n), 2);
}

// Slots are numbered from 1. Slot 0 and any slot beyond the last used one are reported as corrupt,
// and reading one does not grow the table.
TEST_F(FreeChain, SlotsPastTheEndAreCorruptNotAppended) {
  Insert(1);
  std::vector<uint8_t> record = FFile->CreateRecord();
  EXPECT_EQ(CodeOf([&] { FFile->ReadRecord(0, record); }), KURA_FILECORRUPT);
  EXPECT_EQ(CodeOf([&] { FFile->ReadRecord(2, record); }), KURA_FILECORRUPT);
  EXPECT_EQ(CodeOf([&] { FFile->GetRecord(5); }), KURA_FILECORRUPT);
  EXPECT_EQ(FFile->PhysicalRecordsUsed(), 1u);
}

// Definitions and header counters that lie are refused at open, before any
// slot is touched.
TEST_F(FreeChain, LyingDefinitionsAndCountersAreRefusedAtOpen) {
  Insert(1);
  FFile->FlushTable();
  FFile->CloseFile();
  // Each case writes a 16-bit little-endian value over two bytes at a file offset and expects the
  // open to fail with KURA_HEADERCORRUPT. It then puts the saved bytes back so that the next case
  // starts from the unpatched file.
  struct TCase {
    const char* What;
    int64_t Offset;
    uint16_t Value;
  } cases[] = {
      {"field offset past the slot", 512 + 172, 60000},
      {"field offset inside the prefix", 512 + 172, 3},
      {"data size larger than the type's", 512 + 169, 40},
      {"more slots than the file holds", 29, 9},
      {"free chain head past the end", 25, 7},
  };
  // Patches through a raw engine file on the same registry, which bypasses the data file's checks.
  // saved is optional; the restore call passes nullptr.
  const auto patch = [&](int64_t offset, const uint8_t* bytes, uint8_t* saved) {
    TKuraEngineFile raw(FRegistry);
    raw.SetFileName(kPath);
    raw.OpenFile();
    if (saved) raw.ReadAt(offset, saved, 2);
    raw.WriteAt(offset, bytes, 2);
    raw.CloseFile();
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    uint8_t saved[2];
    const uint8_t bytes[2] = {uint8_t(c.Value), uint8_t(c.Value >> 8)};
    patch(c.Offset, bytes, saved);
    EXPECT_EQ(CodeOf([&] { test::OpenDataFile(kPath, false, FRegistry); }), KURA_HEADERCORRUPT);
    patch(c.Offset, saved, nullptr);
  }
  // Once every patch has been undone, the file opens and its one record is intact.
  FFile = test::OpenDataFile(kPath, false, FRegistry);
  EXPECT_EQ(ValueOf(1), 1);
}

// A chain head that names a live slot (a header older than its slots) is
// never followed: the new record goes to the end.
TEST_F(FreeChain, ChainHeadOnALiveSlotIsDropped) {
  // The header is pointed at live slot 1. The insert ignores it and appends at 3. The next free
  // number then becomes 4, one past the last slot used.
  Insert(1);
  Insert(2);
  FFile->SetNextFreeRecordNumber(1);
  EXPECT_EQ(Insert(3), 3u);
  EXPECT_EQ(ValueOf(1), 1);
  EXPECT_EQ(FFile->GetNextFreeRecordNumber(), 4u);
}

// Crashes at every sync of a flush, and with no flush at all: the reopened
// header never counts slots that are missing, its free chain names free
// slots only, and the table takes new records without losing live ones.
TEST_F(FreeChain, CrashNeverLeavesAHeaderPointingAtMissingSlots) {
  // failingSync 0 means the crash comes with no flush at all. Values 1 to 3 fail that sync of the
  // flush and every later one. Each round starts from a new file. Its first 4 records are flushed
  // with recording off, so they are the part that always survives, which is why used must be at
  // least 4.
  for (uint32_t failingSync = 0; failingSync <= 3; ++failingSync) {
    SCOPED_TRACE(failingSync);
    FFile->CloseFile();
    FOS.Heal();
    FOS.RecordUnsynced(false);
    FMemory.Remove(kPath);
    Create();
    for (int i = 1; i <= 4; ++i) Insert(i);
    FFile->FlushTable();
    FOS.RecordUnsynced(true);
    for (int i = 5; i <= 40; ++i) Insert(i);
    Delete(2);
    Delete(30);
    if (failingSync > 0) {
      FOS.Fail(TKuraFaultOp::Sync, failingSync, EIO, true);
      // The flush's error is ignored; only the state after the crash is checked.
      CodeOf([&] { FFile->FlushTable(); });
    }
    FFile->CloseFile();
    FOS.SimulateCrash();
    FOS.Heal();
    FOS.RecordUnsynced(false);

    ASSERT_EQ(CodeOf([&] { FFile = test::OpenDataFile(kPath, false, FRegistry); }), 0);
    const uint32_t used = FFile->PhysicalRecordsUsed();
    EXPECT_GE(used, 4u);
    int live = 0;
    // Counts the live slots before the insert, as the baseline for the check at the end.
    for (uint32_t n = 1; n <= used; ++n) live += Read(n)[0] == KuraRecordLive ? 1 : 0;
    // Walks the chain from the header's head while links stay within the used slots. The walk
    // stops on 0 or on a number past the end, such as used + 1. Every slot visited must be free.
    for (int32_t n = int32_t(FFile->GetNextFreeRecordNumber()); n > 0 && uint32_t(n) <= used;) {
      const std::vector<uint8_t> slot = Read(uint32_t(n));
      ASSERT_EQ(slot[0], KuraRecordFree) << "chain names live slot " << n;
      n = int32_t(KuraGetInt(slot.data() + 1, dtInteger));
    }
    Insert(100);
    int liveAfter = 0;
    for (uint32_t n = 1; n <= FFile->PhysicalRecordsUsed(); ++n) {
      liveAfter += Read(n)[0] == KuraRecordLive ? 1 : 0;
    }
    // The insert must add exactly one live slot, so it has taken a free or new slot and not
    // overwritten a live record.
    EXPECT_EQ(liveAfter, live + 1);
  }
}

}  // namespace
}  // namespace kura
