// Building an index over existing records: the tree holds every record's
// key, a duplicate in a unique index abandons the build (or drops the
// record when violations are suppressed), progress is reported in steps;
// and pages of an encrypted table are enciphered on disk.
#include <gtest/gtest.h>

#include "IndexTestSupport.h"
#include "engine/crypto/TKuraPassword.h"
#include "engine/index/TKuraIndexBuilder.h"
#include "engine/index/TKuraIndexTree.h"
#include "engine/index/TKuraTreeChecker.h"
#include "engine/types/KuraDataTypes.h"
#include "engine/types/KuraValueCodec.h"
#include "tests/support/TempDir.h"

namespace kura::test {
namespace {

class BuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Because 3 and 1000 share no factor, i * 3 % 1000 for i = 1..1000 hits each of 0..999 once.
    // Record 1000 holds 0.
    for (int i = 1; i <= 1000; ++i) FValues.push_back(i * 3 % 1000);  // distinct
  }
  // A 40-byte record with its ID stored at offset 5 and the Num field at the offset LaidOut gave
  // it.
  std::vector<uint8_t> Record(int32_t id, int value) const {
    std::vector<uint8_t> r(40, 0);
    KuraPutInt(r.data() + 5, dtInteger, id);
    r[FFields[0].Offset] = 1;
    KuraPutInt(r.data() + FFields[0].Offset + 1, dtInteger, value);
    return r;
  }
  TKuraIndexBuilder::TRecordSource Source() const {
    // Visits records 1..N in order, passing record number i + 1 with the record built from
    // FValues[i].
    return [this](const TKuraIndexBuilder::TRecordVisitor& visit) {
      for (size_t i = 0; i < FValues.size(); ++i)
        visit(uint32_t(i + 1), Record(int(i + 1), FValues[i]));
    };
  }
  static TKuraIndexDefinition Unique() {
    TKuraIndexDefinition def;
    def.IndexName = "ByNum";
    def.KeyFieldCount = 1;
    def.KeyFields[0] = 1;
    def.KeyUnique = true;
    return def;
  }

  std::vector<TKuraFieldDefinition> FFields = LaidOut({Field("Num", dtInteger)});
  std::vector<int> FValues;
};

TEST_F(BuildTest, TreeHoldsEveryRecordAndProgressComesInSteps) {
  auto file = CreateIndexFile("build", FFields, 1024);
  TKuraIndexBuilder builder(*file);
  std::vector<int> reported;
  builder.OnProgress = [&](int percent) { reported.push_back(percent); };
  builder.ProgressStep = 25;
  // With 1000 records and a step of 25, progress is reported four times, ending at 100.
  const size_t slot = builder.AddSecondaryIndex(Unique(), Source(), uint32_t(FValues.size()));
  EXPECT_EQ(reported, (std::vector<int>{25, 50, 75, 100}));
  TKuraIndexTree tree(*file, slot);
  EXPECT_EQ(tree.KeyCount(), 1000);
  TKuraIndexPosition pos;
  ASSERT_TRUE(tree.First(pos));
  std::vector<uint8_t> key;
  int32_t record = 0;
  tree.ReadEntry(pos, key, record);
  // The smallest key is 0, held by record 1000, so the first entry's record number indexes
  // FValues[999].
  EXPECT_EQ(FValues[size_t(record) - 1], 0);
}

TEST_F(BuildTest, DuplicateAbandonsTheBuildOrDropsTheRecord) {
  // Record 701 now repeats record 11's value, 33.
  FValues[700] = FValues[10];
  auto file = CreateIndexFile("build-dup", FFields, 1024);
  TKuraIndexBuilder builder(*file);
  EXPECT_EQ(CodeOf([&] { builder.AddSecondaryIndex(Unique(), Source(), 1000); }), KURA_KEYVIOL);
  EXPECT_EQ(file->IndexCount(), 0);
  TKuraTreeChecker checker(*file);
  checker.CheckAll();
  EXPECT_TRUE(checker.Sound()) << checker.Findings().front();
  uint32_t freePages = 0;
  // Walks the free chain through each page's right link until page 0. The count equals the pages
  // in use, so the abandoned build gave back every page it took.
  for (int32_t n = file->GetNextFreePageNumber(); n != 0; ++freePages) {
    n = file->GetRawPage(n)->RightNumber();
  }
  EXPECT_EQ(freePages, file->PhysicalPagesUsed());  // nothing of the tree is left

  // Returning true drops the offending record instead of abandoning the build. Only the later
  // duplicate, 701, is dropped, leaving 999 keys.
  builder.OnKeyViolation = [](uint32_t) { return true; };
  const size_t slot = builder.AddSecondaryIndex(Unique(), Source(), 1000);
  EXPECT_EQ(builder.DroppedRecords(), std::vector<uint32_t>{701});
  EXPECT_EQ(TKuraIndexTree(*file, slot).KeyCount(), 999);
}

// The index is created with a password's cipher, then the raw file must not contain the key text,
// while a file opened with the same password still finds the key.
TEST(EncryptedIndexTest, PagesAreEncipheredOnDiskAndReadBack) {
  TempDir dir;
  const std::string path = dir.File("enc.idx");
  const auto fields = LaidOut({Field("Name", dtString, 30)});
  TKuraPassword password("secret");
  std::vector<uint8_t> key(32, 0);
  key[0] = 1;
  std::memcpy(key.data() + 1, "plainly visible", 15);
  {
    auto file = std::make_unique<TKuraIndexFile>("t");
    file->SetFileName(path);
    file->SetExclusive(true);
    file->SetTableContext(fields, 1024, 0, &password.Cipher());
    file->CreateIndexFile();
    TKuraIndexDefinition def;
    def.KeyFieldCount = 1;
    def.KeyFields[0] = 1;
    file->AddPrimaryIndex(def);
    TKuraIndexTree(*file, 0).InsertKey(key.data(), 1);
    file->FlushIndex();
    file->CloseFile();
  }
  std::FILE* raw = std::fopen(path.c_str(), "rb");
  ASSERT_NE(raw, nullptr);
  std::vector<char> bytes(100000);
  // Reads at most 100000 bytes and shrinks the buffer to the number actually read.
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), raw));
  std::fclose(raw);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find("plainly visible"), std::string::npos);
  auto file = std::make_unique<TKuraIndexFile>("t");
  file->SetFileName(path);
  file->SetExclusive(true);
  file->SetTableContext(fields, 1024, 0, &password.Cipher());
  file->OpenIndexFile();
  TKuraIndexPosition pos;
  EXPECT_TRUE(TKuraIndexTree(*file, 0).FindKey(key.data(), pos));
}

}  // namespace
}  // namespace kura::test
