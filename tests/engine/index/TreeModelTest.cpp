// Model-based test of the index tree: random inserts and deletes with many
// duplicate field values, checked against an ordered model in memory, for
// every compression mode, several page sizes, ascending and descending,
// integer and case-insensitive string keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>

#include "IndexTestSupport.h"
#include "engine/index/TKuraIndexTree.h"
#include "engine/index/TKuraTreeChecker.h"
#include "engine/types/KuraDataTypes.h"
#include "engine/types/KuraValueCodec.h"

namespace kura::test {
namespace {

#if defined(__SANITIZE_ADDRESS__)
// With a check every 1000 steps, this build verifies the tree 20 times instead of 100.
constexpr int kOperations = 20'000;  // the sanitizer build runs the same paths, fewer times
#else
constexpr int kOperations = 100'000;
#endif

struct TModelCase {
  const char* Name;
  uint8_t Compression;
  uint32_t PageSize;
  bool Descending;
  bool StringKey;  // case-insensitive VARCHAR(12), else INTEGER
  // When set, Verify stops after the two walks and skips KeyCount and the record-number probes.
  bool NoKeyStatistics;
  // Inserts alternate between an ascending writer (its keys all go to the
  // end, the path the descent hint remembers) and a random one; deletes
  // favour the newest entries, emptying the last leaves.
  bool AscendingRuns = false;
};

// One live entry: the field value, its record ID (= record number here).
struct TEntry {
  int Value;
  // Taken from ++FLastID, so each entry's ID is unique and rising; Before uses it to order equal
  // keys.
  int32_t ID;
  std::string Folded;  // upper-cased text of a string key
};

// Value 0 gives v = 1000, word 1000 % 12 = 4 and text berry83; value 1 gives Berry83, which folds
// to the same BERRY83, so the string cases get extra duplicate keys.
std::string TextOf(int value) {
  // Mixed case spellings of the same word compare equal in the index.
  static const char* kWords[] = {"apple", "Apple", "APPLE", "berry", "Berry", "cherry",
                                 "date",  "Date",  "elder", "fig",   "grape", "Grape"};
  // Random values -250..249 give v from 750 to 1249 and ascending ones only grow, so the sum stays
  // positive.
  const unsigned v = unsigned(value + 1000);
  return std::string(kWords[v % 12]) + std::to_string(v / 12);
}

std::string UpperAscii(std::string s) {
  for (char& c : s) c = char(std::toupper(uint8_t(c)));
  return s;
}

class TreeModel {
 public:
  // Builds the one-field layout and a secondary index over field 1 whose direction, case folding,
  // compression and statistics follow the case.
  explicit TreeModel(const TModelCase& c) : FCase(c) {
    std::vector<TKuraFieldDefinition> fields =
        LaidOut({c.StringKey ? Field("Name", dtString, 12) : Field("Num", dtInteger)});
    FFields = fields;
    FFile = CreateIndexFile("model-" + std::string(c.Name), fields, c.PageSize);
    TKuraIndexDefinition def;
    def.IndexName = "ByValue";
    def.KeyFieldCount = 1;
    def.KeyFields[0] = 1;
    def.KeyDescending = c.Descending;
    def.KeyDescendingFields[0] = c.Descending;
    def.KeyCaseInsensitive = c.StringKey;
    def.KeyCompressionType = c.Compression;
    def.NoKeyStatistics = c.NoKeyStatistics;
    FSlot = FFile->AddSecondaryIndex(def);
  }

  // Puts the ID at byte 5 and the field at its laid-out offset behind a leading 1 byte, then lets
  // the key builder produce the index image.
  std::vector<uint8_t> KeyOf(const TEntry& e) const {
    std::vector<uint8_t> record(64, 0);
    KuraPutInt(record.data() + 5, dtInteger, e.ID);
    const TKuraFieldDefinition& f = FFields[0];
    record[f.Offset] = 1;
    if (FCase.StringKey) {
      const std::string text = TextOf(e.Value);
      std::memcpy(record.data() + f.Offset + 1, text.data(), text.size());
    } else {
      KuraPutInt(record.data() + f.Offset + 1, dtInteger, e.Value);
    }
    return TKuraKeyBuilder(FFile->Layout(FSlot)).GetKeyValues(record);
  }

  // The model's order, independent of the key images.
  bool Before(const TEntry& a, const TEntry& b) const {
    if (FCase.StringKey) {
      if (a.Folded != b.Folded) return FCase.Descending ? a.Folded > b.Folded : a.Folded < b.Folded;
    } else if (a.Value != b.Value) {
      return FCase.Descending ? a.Value > b.Value : a.Value < b.Value;
    }
    return a.ID < b.ID;
  }

  void Run(int operations) {
    std::mt19937 random(20261212);
    for (int op = 1; op <= operations; ++op) {
      // Inserts take 7 draws in 10 in the first half and 4 in 10 in the second, so the tree grows
      // and then shrinks; an empty model always inserts.
      const bool insert = FLive.empty() || random() % 10 < (op < operations / 2 ? 7u : 4u);
      if (insert) {
        const bool ascending = FCase.AscendingRuns && op % 2 == 0;
        // Ascending values start at 251, past the random range -250..249, so in an ascending
        // integer index each one goes after every existing key.
        TEntry e{ascending ? ++FLastAscending : int(random() % 500) - 250, ++FLastID, {}};
        if (FCase.StringKey) e.Folded = UpperAscii(TextOf(e.Value));
        TKuraIndexTree(*FFile, FSlot).InsertKey(KeyOf(e).data(), e.ID);
        FLive.push_back(e);
      } else {
        const size_t newest = std::min<size_t>(FLive.size(), 50);
        // Half the deletes in run cases pick among the last 50 slots of FLive; the swap below
        // means those slots hold recent entries only roughly.
        const size_t i = FCase.AscendingRuns && random() % 2 ? FLive.size() - 1 - random() % newest
                                                             : random() % FLive.size();
        TKuraIndexTree(*FFile, FSlot).DeleteKey(KeyOf(FLive[i]).data());
        // Moves the last entry into the hole; the model's order doesn't matter since Verify sorts
        // a copy.
        FLive[i] = FLive.back();
        FLive.pop_back();
      }
      if (op % 1000 == 0) Verify(random);
      // A failed ASSERT inside Verify returns only from Verify, so the loop checks for it here and
      // stops.
      if (::testing::Test::HasFatalFailure()) return;
    }
    DeleteAll();
  }

  void Verify(std::mt19937& random) {
    TKuraTreeChecker checker(*FFile);
    checker.CheckAll();
    ASSERT_TRUE(checker.Sound()) << checker.Findings().front();
    std::vector<TEntry> sorted = FLive;
    std::sort(sorted.begin(), sorted.end(),
              [this](const TEntry& a, const TEntry& b) { return Before(a, b); });
    TKuraIndexTree tree(*FFile, FSlot);
    TKuraIndexPosition pos;
    size_t i = 0;
    std::vector<uint8_t> key;
    int32_t record = 0;
    // Walks the whole tree in order and compares the unique record IDs against the sorted model
    // position by position.
    for (bool more = tree.First(pos); more; more = tree.Next(pos), ++i) {
      ASSERT_LT(i, sorted.size());
      tree.ReadEntry(pos, key, record);
      ASSERT_EQ(record, sorted[i].ID) << "position " << i;
    }
    ASSERT_EQ(i, sorted.size());
    VerifyCombinedSteps(tree, sorted);
    // An empty model would make random() % sorted.size() divide by zero.
    if (FCase.NoKeyStatistics || sorted.empty()) return;
    ASSERT_EQ(tree.KeyCount(), int64_t(sorted.size()));
    for (int probe = 0; probe < 20; ++probe) {
      const size_t n = random() % sorted.size();
      // Record numbers are 1-based: model index n is record n + 1, and RecordNumberOf must map
      // FindKey's position back to it.
      ASSERT_TRUE(tree.PositionAtRecordNumber(int64_t(n) + 1, pos));
      tree.ReadEntry(pos, key, record);
      ASSERT_EQ(record, sorted[n].ID);
      ASSERT_TRUE(tree.FindKey(KeyOf(sorted[n]).data(), pos));
      ASSERT_EQ(tree.RecordNumberOf(pos), int64_t(n) + 1);
    }
  }

  // NextEntry and PriorEntry land where Next and Prior do and read what
  // ReadEntry reads there, across page boundaries, both ways.
  void VerifyCombinedSteps(TKuraIndexTree& tree, const std::vector<TEntry>& sorted) {
    TKuraIndexPosition pos;
    std::vector<uint8_t> key, stepKey;
    int32_t record = 0, stepRecord = 0;
    size_t seen = 0;
    // The comma operator reads the first entry into stepKey so the first iteration has something
    // to compare; NextEntry fills it after that.
    for (bool more = tree.First(pos) && (tree.ReadEntry(pos, stepKey, stepRecord), true); more;
         more = tree.NextEntry(pos, stepKey, stepRecord)) {
      ASSERT_LT(seen, sorted.size());
      tree.ReadEntry(pos, key, record);
      ASSERT_EQ(stepKey, key);
      ASSERT_EQ(stepRecord, sorted[seen++].ID);
    }
    ASSERT_EQ(seen, sorted.size());
    // The backward pass starts with seen equal to the model size and counts it down to 0.
    for (bool more = tree.Last(pos) && (tree.ReadEntry(pos, stepKey, stepRecord), true); more;
         more = tree.PriorEntry(pos, stepKey, stepRecord)) {
      ASSERT_GT(seen, 0u);
      tree.ReadEntry(pos, key, record);
      ASSERT_EQ(stepKey, key);
      ASSERT_EQ(stepRecord, sorted[--seen].ID);
    }
    ASSERT_EQ(seen, 0u);
  }

  void DeleteAll() {
    for (const TEntry& e : FLive) TKuraIndexTree(*FFile, FSlot).DeleteKey(KeyOf(e).data());
    FLive.clear();
    EXPECT_EQ(FFile->GetRootPageNumber(FSlot), 0);
    // Every page the tree ever used is back on the free chain.
    uint32_t freePages = 0;
    // Counts the free chain through each page's right link; the assertion ends the loop if the
    // chain cycles.
    for (int32_t n = FFile->GetNextFreePageNumber(); n != 0; ++freePages) {
      n = FFile->GetRawPage(n)->RightNumber();
      ASSERT_LE(freePages, FFile->PhysicalPagesUsed());
    }
    EXPECT_EQ(freePages, FFile->PhysicalPagesUsed());
  }

 private:
  TModelCase FCase;
  std::vector<TKuraFieldDefinition> FFields;
  std::unique_ptr<TKuraIndexFile> FFile;
  size_t FSlot = 0;
  std::vector<TEntry> FLive;
  int32_t FLastID = 0;
  int FLastAscending = 250;
};

class TreeModelTest : public ::testing::TestWithParam<TModelCase> {};

TEST_P(TreeModelTest, AgreesWithOrderedModel) {
  TreeModel(GetParam()).Run(kOperations);
}

// The case name doubles as the test name; only the last three cases set AscendingRuns.
INSTANTIATE_TEST_SUITE_P(
    Modes, TreeModelTest,
    ::testing::Values(TModelCase{"IntNone1K", kcNone, 1024, false, false, false},
                      TModelCase{"IntDup4K", kcDupByte, 4096, false, false, false},
                      TModelCase{"IntTrail1KDesc", kcTrailByte, 1024, true, false, false},
                      TModelCase{"IntFull2K", kcFull, 2048, false, false, false},
                      TModelCase{"TextNone1KDesc", kcNone, 1024, true, true, false},
                      TModelCase{"TextDup1K", kcDupByte, 1024, false, true, false},
                      TModelCase{"TextTrail4K", kcTrailByte, 4096, false, true, false},
                      TModelCase{"TextFull1KDesc", kcFull, 1024, true, true, false},
                      TModelCase{"IntFullNoStats1K", kcFull, 1024, false, false, true},
                      TModelCase{"IntRuns1K", kcNone, 1024, false, false, false, true},
                      TModelCase{"IntRunsDup1KDesc", kcDupByte, 1024, true, false, false, true},
                      TModelCase{"TextRunsFull1K", kcFull, 1024, false, true, false, true}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace kura::test
