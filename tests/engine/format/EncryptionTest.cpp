// Encrypted tables: what stays readable without the password, what never
// appears in plain text, and the password search at open.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "tests/support/EngineErrorCode.h"
#include "SampleTable.h"
#include "engine/error/EKuraEngineError.h"
#include "engine/error/KuraErrorCodes.h"
#include "tests/support/TempDir.h"

namespace kura {
namespace {

// True when text appears anywhere in bytes as a contiguous run.
bool Contains(const std::vector<uint8_t>& bytes, std::string_view text) {
  return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

using test::CodeOf;

class EncryptedTableTest : public ::testing::Test {
 protected:
  test::TempDir FDir;
  std::string FBase = FDir.File("enc");
  test::TSamplePaths FPaths{FBase};

  // Every test starts from the sample table written with the password "tsuki".
  void SetUp() override { test::WriteSampleTable(FBase, "tsuki"); }
};

TEST_F(EncryptedTableTest, NoContentInPlainText) {
  // The same table written plain shows the texts, so the search is sound.
  test::WriteSampleTable(FDir.File("plain"));
  const test::TSamplePaths plain(FDir.File("plain"));
  ASSERT_TRUE(Contains(test::ReadFileBytes(plain.Data), test::SecretText));
  ASSERT_TRUE(Contains(test::ReadFileBytes(plain.Data), "Count"));
  ASSERT_TRUE(Contains(test::ReadFileBytes(plain.Index), "ByName"));
  ASSERT_TRUE(Contains(test::ReadFileBytes(plain.Blob), test::SecretText));
  // The data, index and blob files of the encrypted table must show none of the texts, field
  // names, index name or the password itself.
  for (const std::string& path : {FPaths.Data, FPaths.Index, FPaths.Blob}) {
    const std::vector<uint8_t> bytes = test::ReadFileBytes(path);
    for (const char* text : {test::SecretText, "Count", "Notes", "ByName", "Sys Text", "tsuki"}) {
      EXPECT_FALSE(Contains(bytes, text)) << path << " shows " << text;
    }
  }
}

TEST_F(EncryptedTableTest, DataHeaderReadableWithoutPasswordIndexHeaderNot) {
  auto io = TKuraOSHeaderIO::Open(FPaths.Data);
  TKuraDataFileHeader data(*io, "enc");
  // ReadHeader works without a password: the description and field count come out readable. The
  // stored digest is neither all zero nor the plain MD5 of the password.
  data.ReadHeader();
  EXPECT_TRUE(data.Encrypted());
  EXPECT_EQ(data.Description(), "見本の表");
  EXPECT_EQ(data.FieldCount(), 3);
  EXPECT_NE(data.Header().Digest, TMD5Digest{});
  EXPECT_NE(data.Header().Digest, KuraMD5Text("tsuki"));  // enciphered

  auto indexIO = TKuraOSHeaderIO::Open(FPaths.Index);
  TKuraIndexFileHeader index(*indexIO, "enc");
  // The index header's signature only matches under the right cipher, so both no cipher and a
  // wrong password's cipher fail.
  EXPECT_EQ(CodeOf([&] { index.Open({}, nullptr); }), KURA_BADSIGNATURE);
  const TKuraPassword wrong("hoshi");
  EXPECT_EQ(CodeOf([&] { index.Open({}, &wrong.Cipher()); }), KURA_BADSIGNATURE);
  auto blobIO = TKuraOSHeaderIO::Open(FPaths.Blob);
  TKuraBlobFileHeader blob(*blobIO, "enc");
  EXPECT_EQ(CodeOf([&] { blob.Open({}, nullptr); }), KURA_BADSIGNATURE);
}

TEST_F(EncryptedTableTest, OpensWithAPasswordFromTheList) {
  TKuraPasswordList passwords;
  passwords.AddPassword("hoshi");
  passwords.AddPassword("tsuki");
  // The list holds a wrong password first. Opening still succeeds and keeps "tsuki", the one that
  // fits.
  test::TOpenedSample table = test::OpenSampleTable(FBase, &passwords);
  EXPECT_EQ(table.Data->Password()->Text(), "tsuki");
  EXPECT_EQ(table.Data->GetFieldDefinitionByPos(3).FieldName, "Notes");
  EXPECT_EQ(table.Index->GetIndexDefinition(1).IndexName, "ByName");
  EXPECT_EQ(table.Blob->Header().NextEndingBlock, 2);
  // Record slots decipher with the table's cipher.
  std::vector<uint8_t> slot(table.Data->Header().RecordLength);
  // The first record slot starts right after the header. Once deciphered, the text sits at 26, one
  // byte past the first field's offset of 25.
  table.DataIO->ReadAt(table.Data->HeaderSize(), slot);
  table.Data->Cipher()->Decrypt(slot);
  EXPECT_EQ(std::memcmp(slot.data() + 26, test::SecretText, std::strlen(test::SecretText)), 0);
  EXPECT_NO_THROW(table.Data->CheckHeader());
  EXPECT_NO_THROW(table.Index->CheckHeader(table.Data->FieldDefinitions(), 4096));
}

TEST_F(EncryptedTableTest, AsksForThePasswordAndFailsWithout) {
  TKuraPasswordList passwords;
  int asked = 0;
  // The first call adds a wrong password and the second the right one, so the open asks twice
  // before it succeeds.
  passwords.SetOnPassword([&](const std::string& table, TKuraPasswordList& list) {
    EXPECT_EQ(table, "sample");
    list.AddPassword(++asked == 1 ? "hoshi" : "tsuki");
    return true;
  });
  EXPECT_NO_THROW(test::OpenSampleTable(FBase, &passwords));
  EXPECT_EQ(asked, 2);

  TKuraPasswordList none;
  none.AddPassword("hoshi");
  // With only a wrong password, or no list at all, the open fails with the rights error, not a
  // signature error.
  EXPECT_EQ(CodeOf([&] { test::OpenSampleTable(FBase, &none); }), KURA_NOTSUFFTABLERIGHTS);
  EXPECT_EQ(CodeOf([&] { test::OpenSampleTable(FBase, nullptr); }), KURA_NOTSUFFTABLERIGHTS);
}

TEST(TablePassword, CreationChecksTheTextAndAddsItToTheSession) {
  test::TempDir dir;
  auto io = TKuraOSHeaderIO::Create(dir.File("p.dat"));
  TKuraDataFileHeader data(*io, "p");
  data.CreateHeader({});
  TKuraPasswordList passwords;
  // A blank text and one of 129 characters are both refused. Neither adds anything to the list or
  // marks the table encrypted.
  EXPECT_EQ(CodeOf([&] { data.SetTablePassword("   ", passwords); }), KURA_INVALIDPASSWORD);
  EXPECT_EQ(CodeOf([&] { data.SetTablePassword(std::string(129, 'x'), passwords); }),
            KURA_INVALIDPASSWORD);
  EXPECT_EQ(passwords.Count(), 0u);
  EXPECT_FALSE(data.Encrypted());
  data.SetTablePassword("umi", passwords);
  EXPECT_TRUE(passwords.CheckForPassword("umi"));
  EXPECT_TRUE(data.Encrypted());
  // The header uses the very password object the list holds, and that password fits the stored
  // digest.
  EXPECT_EQ(data.Password(), passwords.GetDataPassword("umi").get());
  EXPECT_TRUE(data.Password()->Fits(data.Header().Digest));
}

TEST_F(EncryptedTableTest, CustomCipherEventsEncryptTheFiles) {
  auto events = std::make_shared<TKuraCipherEvents>();
  events->OnCryptoInit = [](std::span<const uint8_t> key, TKuraCipherEvents::TContext& c) {
    c.assign(key.begin(), key.end());
  };
  events->OnCryptoReset = [](TKuraCipherEvents::TContext&) {};
  // The test cipher works on 8-byte blocks. It adds the context bytes on encryption and subtracts
  // them on decryption, so decryption undoes encryption modulo 256.
  events->OnEncryptBlock = [](TKuraCipherEvents::TContext& c, uint8_t* block) {
    for (int i = 0; i < 8; ++i) block[i] = uint8_t(block[i] + c[i]);
  };
  events->OnDecryptBlock = [](TKuraCipherEvents::TContext& c, uint8_t* block) {
    for (int i = 0; i < 8; ++i) block[i] = uint8_t(block[i] - c[i]);
  };
  auto password = std::make_shared<TKuraPassword>("kaze", events);
  auto io = TKuraOSHeaderIO::Create(FDir.File("c.dat"), false);
  TKuraDataFileHeader data(*io, "c");
  data.CreateHeader({});
  data.SetFieldDefinitions(test::SampleFields());
  data.SetPassword(password);
  data.WriteDefinitions(true);
  data.WriteHeader(true);
  EXPECT_FALSE(Contains(test::ReadFileBytes(FDir.File("c.dat")), "Notes"));

  // The reading list is built with the same events, so the passwords it holds decipher with the
  // same custom cipher.
  TKuraPasswordList passwords(events);
  passwords.AddPassword("kaze");
  auto again = TKuraOSHeaderIO::Open(FDir.File("c.dat"));
  TKuraDataFileHeader back(*again, "c");
  back.Open({}, &passwords);
  EXPECT_EQ(back.GetFieldDefinitionByPos(3).FieldName, "Notes");
}

}  // namespace
}  // namespace kura
