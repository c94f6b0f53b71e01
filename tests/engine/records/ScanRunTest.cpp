// Forward scans in runs past the cache (SetScanRuns): every slot must read
// as it reads through the cache, whatever happened to it after the run was
// read: cached by another read, changed and still cached, changed, written
// and pushed out of the cache, changed and dropped again (a rollback), or a
// failed read.
#include <gtest/gtest.h>

#include <cerrno>

#include "RecordTestTable.h"
#include "engine/error/KuraErrorCodes.h"
#include "engine/os/TKuraFaultOS.h"
#include "engine/os/TKuraMemoryOS.h"

namespace kura {
namespace {

using test::CodeOf;
using test::Field;

constexpr uint32_t kSlots = 2000;

class ScanRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FFile = test::CreateDataFile(kPath, {Field("I", dtInteger)}, false, FRegistry);
    FValues.resize(kSlots + 1);
    for (uint32_t n = 1; n <= kSlots; ++n) {
      FValues[n] = int32_t(n);
      std::vector<uint8_t> record = FFile->CreateRecord();
      FFile->Fields().PutField(record, 1, TKuraValue::Integer(int32_t(n)));
      FFile->InsertRecord(record);
    }
    FFile->FlushTable();
    FFile->FreeBuffers();
    // A cache of eight slots, so that a few reads push a slot out.
    FFile->SetBufferSettings(uint64_t(FFile->RecordSize()) * 8, 8);
    FFile->SetScanRuns(true);
  }
  // Slot n as a forward scan reads it.
  int32_t Scanned(uint32_t n) {
    std::vector<uint8_t> record = FFile->CreateRecord();
    FFile->ReadRecord(n, record, true, KuraForward);
    return int32_t(FFile->Fields().GetField(record, 1).AsInt64());
  }
  // Slots from..to as a scan reads them, against what was written.
  void ExpectScan(uint32_t from, uint32_t to) {
    for (uint32_t n = from; n <= to; ++n) ASSERT_EQ(Scanned(n), FValues[n]) << "slot " << n;
  }
  void Change(uint32_t n, int32_t value) {
    std::vector<uint8_t> record = FFile->CreateRecord();
    FFile->ReadRecord(n, record);
    TMD5Digest hash;
    std::copy_n(record.begin() + TKuraRecord::HashOffset, hash.size(), hash.begin());
    FFile->Fields().PutField(record, 1, TKuraValue::Integer(value));
    FFile->ModifyRecord(n, record, hash);
  }
  // Plain reads of other slots, enough to push any one slot out of the cache.
  void Churn(uint32_t from) {
    std::vector<uint8_t> record = FFile->CreateRecord();
    for (uint32_t n = from; n < from + 20; ++n) FFile->ReadRecord(n, record);
  }

  static constexpr const char* kPath = "/db/scan.dat";
  TKuraMemoryOS FMemory;
  TKuraFaultOS FOS{FMemory};
  TKuraFileRegistry FRegistry{&FOS};
  std::unique_ptr<TKuraDataFile> FFile;
  std::vector<int32_t> FValues;  // slot n holds FValues[n]
};

TEST_F(ScanRunTest, AScanLeavesTheCacheAloneAndReadsEverySlot) {
  ExpectScan(1, kSlots);
  EXPECT_EQ(FFile->BufferCount(), 0u);
  FFile->SetScanRuns(false);
  EXPECT_EQ(Scanned(5), 5);
  EXPECT_GT(FFile->BufferCount(), 0u);  // off: through the cache again
}

TEST_F(ScanRunTest, ChangesAfterTheRunWasReadAreSeen) {
  struct TCase {
    const char* What;
    uint32_t Slot;
    bool Written;  // flushed to the file and pushed out of the cache
    bool Dropped;  // the cache dropped (a rollback): the file's bytes again
    bool Changed = true;
  };
  const TCase cases[] = {
      {"read into the cache, unchanged", 200, false, false, false},
      {"changed, still cached", 300, false, false},
      {"changed, written, pushed out", 700, true, false},
      {"changed inside a transaction, rolled back", 1100, false, true},
  };
  ASSERT_EQ(Scanned(1), 1);  // the run now holds every slot
  uint32_t at = 2;
  for (const TCase& c : cases) {
    FFile->SetBufferAll(c.Dropped);
    std::vector<uint8_t> record = FFile->CreateRecord();
    FFile->ReadRecord(c.Slot, record);  // cached by a plain read first
    ASSERT_TRUE(FFile->IsCached(c.Slot)) << c.What;
    if (c.Changed) Change(c.Slot, -int32_t(c.Slot));
    if (c.Written) {
      FFile->FlushTable();
      Churn(c.Slot + 100);
      ASSERT_FALSE(FFile->IsCached(c.Slot)) << c.What;
    }
    if (c.Dropped) FFile->FreeBuffers();
    FFile->SetBufferAll(false);
    if (c.Changed && !c.Dropped) FValues[c.Slot] = -int32_t(c.Slot);
    ExpectScan(at, c.Slot);
    at = c.Slot + 1;
  }
  ExpectScan(at, kSlots);
}

TEST_F(ScanRunTest, AFailedRunReadLeavesNothingBehind) {
  FOS.Fail(TKuraFaultOp::Read, 1, EIO);
  EXPECT_NE(CodeOf([&] { Scanned(1); }), 0);
  FOS.Heal();
  EXPECT_EQ(FFile->BufferCount(), 0u);
  ExpectScan(1, kSlots);
}

}  // namespace
}  // namespace kura
