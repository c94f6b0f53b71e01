// The index file: adding and removing index definitions with their errors,
// trees that survive a close and reopen on disk, collation version stamps,
// and the full-text word list with its settings chain.
#include <gtest/gtest.h>

#include "IndexTestSupport.h"
#include "engine/index/TKuraCollationStamp.h"
#include "engine/index/TKuraIndexTree.h"
#include "engine/index/TKuraTextIndexer.h"
#include "engine/index/TKuraTreeChecker.h"
#include "engine/types/KuraDataTypes.h"
#include "tests/support/TempDir.h"

namespace kura::test {
namespace {

// Every test here uses these four fields, numbered 1 to 4 in list order. Field 3 is a blob, so
// indexing it is refused. Field 4 is a 500-character string, and on 1 KB pages its key is refused
// as too long.
std::vector<TKuraFieldDefinition> TableFields() {
  return LaidOut({Field("Name", dtString, 20), Field("Num", dtInteger),
                  Field("Memo", dtBlob, 0, sbMemo), Field("Wide", dtString, 500)});
}

// Builds a one-field index definition from a name and a field number; every other member keeps its
// default.
TKuraIndexDefinition Secondary(const char* name, int16_t field) {
  TKuraIndexDefinition def;
  def.IndexName = name;
  def.KeyFieldCount = 1;
  def.KeyFields[0] = field;
  return def;
}

// One add attempt and the error code it must raise; a Code of 0 means the add has to succeed.
struct TDefinitionCase {
  const char* Name;
  TKuraIndexDefinition Definition;
  uint16_t Code;
};

class AddIndexTest : public ::testing::TestWithParam<TDefinitionCase> {};

// The file already holds ByName, so a refused definition must leave IndexCount at 1 and an
// accepted one raises it to 2. Refusal therefore has to happen before anything is added.
TEST_P(AddIndexTest, RefusedDefinitionsChangeNothing) {
  auto file = CreateIndexFile("add", TableFields(), 1024);
  file->AddSecondaryIndex(Secondary("ByName", 1));
  EXPECT_EQ(CodeOf([&] { file->AddSecondaryIndex(GetParam().Definition); }), GetParam().Code);
  EXPECT_EQ(file->IndexCount(), GetParam().Code == 0 ? 2 : 1);
}

// NoName is all spaces, and BadName starts with a digit. SameName expects " byname " to clash with
// ByName, so names are compared after trimming and without regard to case. A blob field and a
// field number past the table both give KURA_SEARCHCOLREQD.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddIndexTest,
    ::testing::Values(TDefinitionCase{"Accepted", Secondary("ByNum", 2), 0},
                      TDefinitionCase{"NoName", Secondary("  ", 2), KURA_INDEXNAMEREQUIRED},
                      TDefinitionCase{"BadName", Secondary("1st", 2), KURA_INVALIDINDEXNAME},
                      TDefinitionCase{"SameName", Secondary(" byname ", 2), KURA_INDEXEXISTS},
                      TDefinitionCase{"BlobField", Secondary("ByMemo", 3), KURA_SEARCHCOLREQD},
                      TDefinitionCase{"NoSuchField", Secondary("ByX", 9), KURA_SEARCHCOLREQD},
                      TDefinitionCase{"KeyTooLong", Secondary("ByWide", 4), KURA_INVALIDKEY}),
    [](const auto& info) { return std::string(info.param.Name); });

// Thirty secondary indexes on the same integer field are all accepted. The thirty-first is refused
// with KURA_INDEXLIMIT.
TEST(IndexDefinitionTest, ThirtyFirstIndexIsOverTheLimit) {
  auto file = CreateIndexFile("limit", TableFields());
  for (int i = 0; i < 30; ++i) {
    file->AddSecondaryIndex(Secondary(("I" + std::to_string(i)).c_str(), 2));
  }
  EXPECT_EQ(CodeOf([&] { file->AddSecondaryIndex(Secondary("Extra", 2)); }), KURA_INDEXLIMIT);
}

// A, B and C go to slots 1 to 3, and slot s gets s keys, so C holds 3. Deleting slot 2 must shift
// C's definition and its root down to slot 2 and clear slot 3's root. IndexExists must then find
// "c" at slot 2 regardless of case and answer -1 for the deleted B.
TEST(IndexDefinitionTest, RemovingMovesLaterSlotsAndRootsDown) {
  auto file = CreateIndexFile("remove", TableFields());
  for (const char* name : {"A", "B", "C"}) file->AddSecondaryIndex(Secondary(name, 2));
  for (size_t slot = 1; slot <= 3; ++slot) {
    TKuraIndexTree tree(*file, slot);
    for (int i = 0; i < int(slot); ++i) {
      // Nine bytes: a leading 1, the field value as a signed 32-bit image, then the record ID as a
      // second image. Both images carry i.
      std::vector<uint8_t> key(9, 1);
      TKuraKeyBuilder::PutSigned32(key.data() + 1, i);
      TKuraKeyBuilder::PutSigned32(key.data() + 5, i);
      tree.InsertKey(key.data(), i + 1);
    }
  }
  const int32_t rootOfC = file->GetRootPageNumber(3);
  file->DeleteIndex(2);
  EXPECT_EQ(file->IndexCount(), 2);
  EXPECT_EQ(file->GetIndexDefinition(2).IndexName, "C");
  EXPECT_EQ(file->GetRootPageNumber(2), rootOfC);
  EXPECT_EQ(file->GetRootPageNumber(3), 0);
  EXPECT_EQ(TKuraIndexTree(*file, 2).KeyCount(), 3);
  EXPECT_EQ(file->IndexExists("c"), 2);
  EXPECT_EQ(file->IndexExists("B"), -1);
  // The primary key is 5 bytes: the flag byte and the 4-byte integer, with no record ID behind it.
  // After the primary is deleted, slot 0 holds the automatic primary, whose first key field is -1.
  file->AddPrimaryIndex(Secondary("", 2));
  EXPECT_EQ(file->GetIndexDefinition(0).KeySize, 5);
  file->DeleteIndex(0);
  EXPECT_EQ(file->GetIndexDefinition(0).KeyFields[0], -1);  // the auto primary index
}

// This tree lives in a real file (inMemory false) with 2 KB pages. Because 7919 shares no factor
// with 3000, (i * 7919) % 3000 visits every value 0..2999 exactly once, in scrambled order: i = 1
// gives 1919 and i = 2 gives 838.
TEST(IndexFileTest, TreesSurviveCloseAndReopen) {
  TempDir dir;
  const std::string path = dir.File("t.idx");
  {
    auto file = CreateIndexFile(path, TableFields(), 2048, 0, false);
    file->AddSecondaryIndex(Secondary("ByNum", 2));
    TKuraIndexTree tree(*file, 1);
    for (int i = 0; i < 3000; ++i) {
      std::vector<uint8_t> key(9, 1);
      TKuraKeyBuilder::PutSigned32(key.data() + 1, (i * 7919) % 3000);
      TKuraKeyBuilder::PutSigned32(key.data() + 5, i);
      tree.InsertKey(key.data(), i + 1);
    }
    // The file is flushed and closed inside this block, so the reopen below can only see what
    // reached the file.
    file->FlushIndex();
    file->CloseFile();
  }
  auto file = OpenIndexFile(path, TableFields(), 2048, 0, false);
  ASSERT_EQ(file->IndexCount(), 1);
  TKuraTreeChecker checker(*file);
  checker.CheckAll();
  EXPECT_TRUE(checker.Sound()) << checker.Findings().front();
  // CheckTree returns the number of keys it walked. A fresh checker and a second call on the
  // already used checker must both count 3000.
  EXPECT_EQ(TKuraTreeChecker(*file).CheckTree(1), 3000);
  EXPECT_EQ(checker.CheckTree(1), 3000);  // checking again finds the same
  EXPECT_EQ(TKuraIndexTree(*file, 1).KeyCount(), 3000);
}

// --- Collation versions ---

TEST(CollationStampTest, LocaleIndexFromAnotherCollatorNeedsRebuild) {
  // With no collator for locale 1041 the test is skipped, not failed.
  if (!KuraCollatorForLocale(1041)) GTEST_SKIP() << "no Japanese collation in this ICU";
  TempDir dir;
  const std::string path = dir.File("ja.idx");
  {
    auto file = CreateIndexFile(path, TableFields(), 4096, 1041, false);
    file->AddSecondaryIndex(Secondary("ByName", 1));
    file->AddSecondaryIndex(Secondary("ByNum", 2));
    file->SetTextIndexFields(std::vector<int16_t>{1});
    EXPECT_TRUE(file->StaleIndexes().empty());
    // On a locale file, a string index stores the collation stamp (Prefix followed by the
    // collator's version) in KeyForeignTable. The integer index gets an empty stamp.
    EXPECT_EQ(file->GetIndexDefinition(1).KeyForeignTable,
              TKuraCollationStamp::Prefix + TKuraCollationStamp::CollatorVersion(1041));
    EXPECT_EQ(file->GetIndexDefinition(2).KeyForeignTable, "");  // integers: no locale
    // As if an older ICU had built the name index.
    TKuraIndexDefinition older = file->GetIndexDefinition(1);
    // A stamp that differs from the current collator's is written back through the file header.
    // After the reopen, that slot must be listed as stale.
    older.KeyForeignTable = "collation:1.0.0.0";
    file->FileHeader().SetIndexDefinition(1, older);
    file->FlushIndex();
    file->CloseFile();
  }
  auto file = OpenIndexFile(path, TableFields(), 4096, 1041, false);
  EXPECT_EQ(file->StaleIndexes(), std::vector<size_t>{1});
  file->RestampIndex(1);  // after the rebuild
  EXPECT_TRUE(file->StaleIndexes().empty());
}

TEST(CollationStampTest, ByteOrderIndexesCarryNoStamp) {
  auto file = CreateIndexFile("plain", TableFields());
  file->AddSecondaryIndex(Secondary("ByName", 1));
  EXPECT_EQ(file->GetIndexDefinition(1).KeyForeignTable, "");
  EXPECT_TRUE(file->StaleIndexes().empty());
}

// --- Full text ---

TEST(TextIndexTest, WordListSplitsDropsAndUpperCases) {
  // Defaults hold no collator here. The expected words show splitting at spaces, hyphens and
  // punctuation, and dropping "The", "IS" and "it". Underscores, digits and the UTF-8 letter are
  // kept, "$" is stripped, and everything is upper-cased.
  TKuraTextIndexer indexer(TKuraTextIndexParams::Defaults(), nullptr);
  EXPECT_EQ(indexer.BuildWordList("The quick brown-fox; IS it? caf\xC3\xA9 x_1 $5"),
            (std::vector<std::string>{"QUICK", "BROWN", "FOX", "CAF\xC3\xA9", "X_1", "5"}));
  // With the second argument true, a trailing "*" stays on the word.
  EXPECT_EQ(indexer.BuildWordList("prog* run", true), (std::vector<std::string>{"PROG*", "RUN"}));
  const std::string longWord(70, 'a');
  // A 70-character word is cut to 61 characters.
  EXPECT_EQ(indexer.BuildWordList(longWord).front(), std::string(61, 'A'));
  // The token filter sees the upper-cased word; returning false drops it from the list.
  indexer.OnTextIndexTokenFilter = [](const std::string& w) { return w != "FOX"; };
  EXPECT_EQ(indexer.BuildWordList("fox hound"), std::vector<std::string>{"HOUND"});
}

// OnTextIndexFilter may rewrite the text before splitting, so "extra" becomes a third word. The
// repeated "beta" yields one key, and keys[0] is ALPHA even though beta comes first in the text.
TEST(TextIndexTest, KeysFollowTheLayout) {
  TKuraTextIndexer indexer(TKuraTextIndexParams::Defaults(), nullptr);
  indexer.OnTextIndexFilter = [](std::string& text) { text += " extra"; };
  const auto keys = indexer.Keys(258, "beta alpha beta", 3);
  ASSERT_EQ(keys.size(), 3u);  // ALPHA, BETA once, EXTRA
  const std::vector<uint8_t>& k = keys[0];
  // Each key is 68 bytes. Byte 0 is 1, bytes 1-2 hold field 258 big-endian (0x01 0x02), and the
  // word starts at byte 3, zero-terminated. Bytes 64-67 hold record 3 as the sign-flipped image 80
  // 00 00 03.
  ASSERT_EQ(k.size(), 68u);
  EXPECT_EQ(k[0], 1);
  EXPECT_EQ(k[1], 1);  // 258 big-endian
  EXPECT_EQ(k[2], 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(k.data() + 3)), "ALPHA");
  EXPECT_EQ(k[64], 0x80);
  EXPECT_EQ(k[67], 3);
}

// Before any write, ReadParams must return the defaults. 150 extra stop words fill more than one 1
// KB page, so the head of the settings chain gets a right link.
TEST(TextIndexTest, SettingsChainRoundTripsOverSeveralPages) {
  auto file = CreateIndexFile("text", TableFields(), 1024);
  EXPECT_EQ(TKuraTextIndexer::ReadParams(*file), TKuraTextIndexParams::Defaults());
  TKuraTextIndexParams params = TKuraTextIndexParams::Defaults();
  for (int i = 0; i < 150; ++i) params.StopWords.push_back("stopword" + std::to_string(i));
  params.IncludeChars.set('#');
  TKuraTextIndexer::WriteParams(*file, params);
  int32_t first = file->FileHeader().GetDataRootPageNumber(TKuraIndexFile::TextSlot);
  ASSERT_NE(first, 0);
  EXPECT_NE(file->GetRawPage(first)->RightNumber(), 0);  // more than one page
  EXPECT_EQ(TKuraTextIndexer::ReadParams(*file), params);
  // Rewriting reuses the freed chain rather than growing the file.
  const uint32_t pages = file->PhysicalPagesUsed();
  // The second write of the same settings must leave the page count unchanged.
  TKuraTextIndexer::WriteParams(*file, params);
  EXPECT_EQ(file->PhysicalPagesUsed(), pages);
  first = file->FileHeader().GetDataRootPageNumber(TKuraIndexFile::TextSlot);
  // A chain that loops back on itself is corrupt, not endless.
  TKuraPageRef head = file->GetRawPage(first);
  // Walks right links from the head to the page whose link is 0. The tail is then pointed back at
  // the head.
  int32_t last = first;
  while (file->GetRawPage(last)->RightNumber() != 0) last = file->GetRawPage(last)->RightNumber();
  head.Release();
  TKuraPageRef tail = file->GetRawPage(last);
  tail->SetRightNumber(first);
  tail->SetDirty();
  tail.Release();
  TKuraPageRef headPage = file->GetRawPage(first);
  std::memset(headPage->RawArea(), 0xFF, 4);  // a count no chain can hold
  headPage.Release();
  // With the loop in place and an impossible count at the head, ReadParams has to stop with
  // KURA_INDEXCORRUPT.
  EXPECT_EQ(CodeOf([&] { TKuraTextIndexer::ReadParams(*file); }), KURA_INDEXCORRUPT);
}

// Japanese locale, with fields 1 and 3 full-text indexed. Each of the three texts has two words,
// which gives 6 keys in all, because さくら and とうきょう differ from SAKURA and TOKYO as words.
TEST(TextIndexTest, TextKeysOrderByFieldThenWordThenRecord) {
  if (!KuraCollatorForLocale(1041)) GTEST_SKIP() << "no Japanese collation in this ICU";
  auto file = CreateIndexFile("textja", TableFields(), 4096, 1041);
  file->SetTextIndexFields(std::vector<int16_t>{1, 3});
  TKuraIndexTree tree(*file, TKuraIndexFile::TextSlot);
  TKuraTextIndexer indexer(TKuraTextIndexer::ReadParams(*file), file->Collator());
  int32_t record = 0;
  for (const char* text : {"さくら 東京", "とうきょう さくら", "Sakura tokyo"}) {
    ++record;
    for (const auto& key : indexer.Keys(1, text, record)) tree.InsertKey(key.data(), record);
  }
  EXPECT_EQ(tree.KeyCount(), 6);
  TKuraIndexPosition pos;
  // A full key with record 2 finds the さくら entry from the second text.
  EXPECT_TRUE(tree.FindKey(TKuraTextIndexer::TextKey(1, "さくら", 2).data(), pos));
  // Field number and word, without the record ID: a partial key of 64 bytes.
  EXPECT_TRUE(tree.FindKey(TKuraTextIndexer::TextKey(1, "SAKURA", 0).data(), pos, 64));
  TKuraTreeChecker checker(*file);
  checker.CheckAll();
  EXPECT_TRUE(checker.Sound()) << checker.Findings().front();
}

}  // namespace
}  // namespace kura::test
