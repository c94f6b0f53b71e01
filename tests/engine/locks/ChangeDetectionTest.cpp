// Change detection through the data header's update stamp: a write by
// another process is noticed when this one next takes a table lock, the
// caches are dropped once, and the headers are re-read.
#include <gtest/gtest.h>

#include "LockTestSupport.h"
#include "engine/error/EKuraEngineError.h"
#include "engine/file/TKuraFileRegistry.h"
#include "engine/format/TKuraEngineFileHeaderIO.h"
#include "engine/locks/TKuraChangeDetector.h"
#include "tests/support/TempDir.h"

namespace kura {
namespace {

using test::Guarded;
using test::TChild;
using test::TSessionTable;

// The data file of table "t" with its header, opened on a registry.
struct TOpenData {
  TOpenData(TKuraFileRegistry& registry, const std::string& path) : File(registry) {
    File.SetFileName(path);
    File.OpenFile();
    Header.Open({}, nullptr);
  }
  TKuraEngineFile File;
  TKuraEngineFileHeaderIO IO{File};
  TKuraDataFileHeader Header{IO, "t"};
};

// Counts the header reads that reach the file.
class TCountingIO : public TKuraHeaderIO {
 public:
  explicit TCountingIO(TKuraHeaderIO& inner) : FInner(inner) {}
  const std::string& FileName() const override { return FInner.FileName(); }
  int64_t GetSize() override { return FInner.GetSize(); }
  void ReadAt(int64_t position, std::span<uint8_t> buffer) override {
    ++Reads;
    FInner.ReadAt(position, buffer);
  }
  void WriteAt(int64_t position, std::span<const uint8_t> buffer) override {
    FInner.WriteAt(position, buffer);
  }
  void Truncate(int64_t size) override { FInner.Truncate(size); }
  void Flush() override { FInner.Flush(); }
  int Reads = 0;

 private:
  TKuraHeaderIO& FInner;
};

class ChangeDetection : public ::testing::Test {
 protected:
  void SetUp() override {
    TKuraFileRegistry registry;
    TKuraEngineFile file(registry);
    file.SetFileName(DataPath());
    file.CreateFile();
    TKuraEngineFileHeaderIO io(file);
    TKuraDataFileHeader header(io, "t");
    header.CreateHeader({});
    TKuraFieldDefinition name;
    name.FieldName = "Name";
    name.DataType = 1;
    name.Length = 10;
    header.SetFieldDefinitions({name});
    header.WriteHeader(true);
    header.WriteDefinitions(true);
  }
  std::string Folder() const { return FDir.Path().string(); }
  std::string DataPath() const { return FDir.File("t.dat"); }

  // Another process writes the table once: write lock, header, unlock.
  int WriteElsewhere() {
    TChild child([this](TChild&) {
      return Guarded([&] {
        TKuraFileRegistry registry;
        TSessionTable session(registry, Folder(), "t", test::ShortSettings(5000));
        TOpenData data(registry, DataPath());
        session.Locks->WriteLockTable();
        data.Header.Header().RecordCount += 1;
        data.Header.WriteHeader(true);
        session.Locks->WriteUnlockTable();
        return 0;
      });
    });
    return child.Wait();
  }

  test::TempDir FDir;
  TKuraFileRegistry FRegistry;
};

TEST_F(ChangeDetection, AnotherProcesssWriteIsNoticedAtTheNextLockOnly) {
  TOpenData data(FRegistry, DataPath());
  int drops = 0;
  TKuraChangeDetector detector(data.Header, nullptr, nullptr, [&] { ++drops; });
  TSessionTable session(FRegistry, Folder(), "t", test::ShortSettings(), &detector);
  const int32_t stamp = data.Header.Header().UpdateStamp;

  EXPECT_FALSE(session.Locks->ReadLockTable());
  session.Locks->ReadUnlockTable();
  ASSERT_EQ(WriteElsewhere(), 0);
  EXPECT_EQ(data.Header.Header().UpdateStamp, stamp) << "nothing is read before a lock";
  EXPECT_TRUE(detector.HasChanged());

  EXPECT_TRUE(session.Locks->ReadLockTable());
  EXPECT_EQ(drops, 1);
  EXPECT_EQ(data.Header.Header().UpdateStamp, stamp + 1);
  EXPECT_EQ(data.Header.Header().RecordCount, 1);
  EXPECT_FALSE(session.Locks->ReadLockTable()) << "already held: no second check";
  session.Locks->ReadUnlockTable();
  EXPECT_FALSE(session.Locks->WriteLockTable());
  session.Locks->WriteUnlockTable();
  EXPECT_EQ(drops, 1);
}

TEST_F(ChangeDetection, RecordLockAndTransactionStartLookForChanges) {
  TOpenData data(FRegistry, DataPath());
  int drops = 0;
  TKuraChangeDetector detector(data.Header, nullptr, nullptr, [&] { ++drops; });
  TSessionTable session(FRegistry, Folder(), "t", test::ShortSettings(), &detector);
  ASSERT_EQ(WriteElsewhere(), 0);
  EXPECT_TRUE(session.Locks->LockRecord(1));
  EXPECT_FALSE(session.Locks->LockRecord(2));
  ASSERT_EQ(WriteElsewhere(), 0);
  EXPECT_TRUE(session.Locks->StartTransaction(true));
  session.Locks->EndTransaction();
  EXPECT_EQ(drops, 2);
  EXPECT_EQ(data.Header.Header().RecordCount, 2);
}

TEST_F(ChangeDetection, OwnWritesAreNotMistakenForOthers) {
  TOpenData data(FRegistry, DataPath());
  int drops = 0;
  TKuraChangeDetector detector(data.Header, nullptr, nullptr, [&] { ++drops; });
  TSessionTable session(FRegistry, Folder(), "t", test::ShortSettings(), &detector);
  session.Locks->WriteLockTable();
  data.Header.WriteHeader(true);
  session.Locks->WriteUnlockTable();
  EXPECT_FALSE(session.Locks->ReadLockTable());
  EXPECT_EQ(drops, 0);
}

// A detected change adopts the header bytes the stamp was read from: one
// read of the data header per check, changed or not, and the adopted
// header is the other process's.
TEST_F(ChangeDetection, EachCheckReadsTheDataHeaderOnce) {
  TOpenData data(FRegistry, DataPath());
  TCountingIO counting(data.IO);
  TKuraDataFileHeader header(counting, "t");
  header.Open({}, nullptr);
  TKuraChangeDetector detector(header, nullptr, nullptr, {});
  counting.Reads = 0;
  EXPECT_FALSE(detector.PerformChangeDetection());
  EXPECT_EQ(counting.Reads, 1);
  ASSERT_EQ(WriteElsewhere(), 0);
  counting.Reads = 0;
  EXPECT_TRUE(detector.PerformChangeDetection());
  EXPECT_EQ(counting.Reads, 1);
  EXPECT_EQ(header.Header().RecordCount, 1);
  EXPECT_FALSE(detector.PerformChangeDetection()) << "the adopted stamp is the new one";
}

// A changed header that does not decode raises 8961 after the caches are
// dropped, and the next check reads it again rather than trusting it.
TEST_F(ChangeDetection, ACorruptChangedHeaderRaisesWithTheCachesDropped) {
  TOpenData data(FRegistry, DataPath());
  int drops = 0;
  TKuraChangeDetector detector(data.Header, nullptr, nullptr, [&] { ++drops; });
  TOpenData other(FRegistry, DataPath());
  const int32_t stamp = data.Header.Header().UpdateStamp;
  std::array<uint8_t, 4> newStamp{};
  for (int i = 0; i < 4; ++i) newStamp[size_t(i)] = uint8_t(uint32_t(stamp + 1) >> (8 * i));
  const std::array<uint8_t, 1> tooLong{0xFF};  // description length past its width
  other.IO.WriteAt(0, newStamp);
  other.IO.WriteAt(71, tooLong);
  for (int attempt = 1; attempt <= 2; ++attempt) {
    try {
      detector.PerformChangeDetection();
      ADD_FAILURE() << "a corrupt header was adopted";
    } catch (const EKuraEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), KURA_HEADERCORRUPT);
    }
    EXPECT_EQ(drops, attempt);
    EXPECT_EQ(data.Header.Header().UpdateStamp, stamp) << "the cached header is kept";
  }
}

}  // namespace
}  // namespace kura
