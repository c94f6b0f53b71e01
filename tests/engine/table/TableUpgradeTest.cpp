// UPGRADE TABLE: an older table (version byte below 6, possibly with a
// field named like a pseudo-field) becomes a current one with its records;
// a current table is refused with the log line and nothing changed.
#include <gtest/gtest.h>

#include <array>

#include "MaintenanceFixture.h"
#include "engine/crypto/TKuraPassword.h"
#include "engine/table/TKuraTableUpgrader.h"

namespace kura::test {
namespace {

// The bool parameter runs each test on a plain table and on an encrypted one.
class TableUpgradeTest : public MaintenanceFixture, public ::testing::TestWithParam<bool> {
 protected:
  bool Encrypted() const { return GetParam(); }
  // Builds a current table with two records and keeps their rows, closes it, then writes version
  // into byte 8 of each file's first 512 bytes.
  void MakeOldTable(uint8_t version) {
    TKuraTableCreateParams params = SampleTable();
    params.Fields[0].FieldName = "RecordXX";
    params.Encrypted = Encrypted();
    params.Password = "secret";
    MakeTable(params);
    Append({{7, "one", "memo one"}, {8, "two", ""}});
    // Rows0 is what the upgraded table must hold again.
    Rows0 = Rows(Table);
    Table.CloseTable(false, false);
    TKuraPassword password("secret");
    const TKuraTableCipher* cipher = Encrypted() ? &password.Cipher() : nullptr;
    // The data file's header is patched as stored; the index and BLOB headers are decrypted around
    // the change when the table is encrypted.
    Patch("/db/T.dat", nullptr, [&](auto& b) { b[8] = version; });
    Patch("/db/T.idx", cipher, [&](auto& b) { b[8] = version; });
    Patch("/db/T.blb", cipher, [&](auto& b) { b[8] = version; });
    // Older tables could name a field "RecordID" (plain definitions only).
    if (!Encrypted()) PatchAt("/db/T.dat", 512 + 2 + 7, "ID");
  }
  // Read, change and write back the first 512 bytes of a file, decrypting before the change and
  // encrypting after it when a cipher is given.
  template <class F>
  void Patch(const std::string& path, const TKuraTableCipher* cipher, F change) {
    TKuraEngineFile file(Registry);
    file.SetFileName(path);
    file.OpenFile();
    std::array<uint8_t, 512> bytes{};
    file.ReadAt(0, bytes.data(), 512);
    if (cipher != nullptr) cipher->Decrypt(bytes);
    change(bytes);
    if (cipher != nullptr) cipher->Encrypt(bytes);
    file.WriteAt(0, bytes.data(), 512);
    file.CloseFile();
  }
  void PatchAt(const std::string& path, int64_t offset, const std::string& text) {
    TKuraEngineFile file(Registry);
    file.SetFileName(path);
    file.OpenFile();
    file.WriteAt(offset, text.data(), int64_t(text.size()));
    file.CloseFile();
  }
  // Log lines go to Lines; copies are made in the Temp database.
  bool Upgrade() {
    TKuraMaintenanceEvents events;
    events.OnLog = [&](const std::string& l) { Lines.push_back(l); };
    return TKuraTableUpgrader(Database, "T", Temp, "123450", events).Upgrade();
  }

  std::map<int32_t, std::pair<std::string, std::string>> Rows0;
  std::vector<std::string> Lines;
};

TEST_P(TableUpgradeTest, OldTableBecomesCurrentWithItsRecords) {
  if (Encrypted()) Database.Passwords().AddPassword("secret");
  MakeOldTable(4);
  // Before the upgrade, opening the patched table fails with code 12035.
  EXPECT_EQ(CodeOf([&] { Table.OpenTable(false, true); }), 12035);
  ASSERT_TRUE(Upgrade());
  Table.OpenTable(false, true);
  EXPECT_EQ(Table.DataFile().FileHeader().VersionNum(), 6);
  EXPECT_EQ(Rows(Table), Rows0);
  // The plain table's stored name was patched to RecordID and comes back as RecordID_1; the
  // encrypted table's name was never patched and stays RecordXX.
  EXPECT_EQ(Table.DataFile().Fields().Field(1).FieldName, Encrypted() ? "RecordXX" : "RecordID_1");
  EXPECT_EQ(Table.DataFile().FileHeader().Encrypted(), Encrypted());
  EXPECT_TRUE(Sound(Table));
  // The old files are kept under the backup names, the copies are gone.
  EXPECT_EQ(OS.Contents("/db/T.dbk").at(8), 4);
  EXPECT_TRUE(OS.Contents("/db/T.dup").empty());
  EXPECT_TRUE(Files("/tmp/").empty());
}

TEST_P(TableUpgradeTest, CurrentTableIsRefusedWithoutChange) {
  if (Encrypted()) Database.Passwords().AddPassword("secret");
  MakeOldTable(6);
  const auto before = Files("/db/");
  EXPECT_FALSE(Upgrade());
  ASSERT_FALSE(Lines.empty());
  EXPECT_EQ(Lines.back(), "Table T is already at the highest table version of 4.00");
  // The refused upgrade leaves every file in /db/ as it was.
  EXPECT_EQ(Files("/db/"), before);
}

INSTANTIATE_TEST_SUITE_P(Plain, TableUpgradeTest, ::testing::Values(false));
INSTANTIATE_TEST_SUITE_P(Encrypted, TableUpgradeTest, ::testing::Values(true));

// A missing table fails with 11010, and a table file of 2048 zero bytes fails with 12036, with the
// file left unchanged.
TEST(TableUpgrade, FailuresChangeNothing) {
  TKuraMemoryOS os;
  TKuraFileRegistry registry(&os);
  TTestDatabase database("/db/", registry);
  TTestDatabase temp("/tmp/", registry);
  EXPECT_EQ(CodeOf([&] { TKuraTableUpgrader(database, "Missing", temp, "1", {}).Upgrade(); }),
            11010);
  {
    TKuraEngineFile junk(registry);
    junk.SetFileName("/db/Junk.dat");
    junk.CreateFile();
    const std::vector<uint8_t> zeros(2048, 0);
    junk.WriteAt(0, zeros.data(), int64_t(zeros.size()));
    junk.CloseFile();
  }
  const auto junk = os.Contents("/db/Junk.dat");
  EXPECT_EQ(CodeOf([&] { TKuraTableUpgrader(database, "Junk", temp, "1", {}).Upgrade(); }), 12036);
  EXPECT_EQ(os.Contents("/db/Junk.dat"), junk);
}

}  // namespace
}  // namespace kura::test
