// Classification of filters against a table's indexes, what building the
// set reads, and the set itself on a small table whose answers are known.
#include <gtest/gtest.h>

#include "engine/error/EKuraEngineError.h"
#include "engine/error/KuraErrorCodes.h"
#include "engine/filter/TKuraFilter.h"
#include "engine/types/KuraDataTypes.h"
#include "engine/types/KuraLiteralText.h"
#include "tests/support/EngineErrorCode.h"
#include "tests/support/TestTable.h"

namespace kura::test {
namespace {

// Fields: 1 ID integer, 2 Done boolean, 3 Name string(20), 4 Due date,
// 5 Other integer, 6 Note memo. Indexes on Done, Name (case-sensitive and
// case-insensitive), Due (descending), none on Other.
TKuraTableCreateParams TodoTable() {
  TKuraTableCreateParams params;
  params.Fields = {Field("ID", dtInteger),      Field("Done", dtBoolean),
                   Field("Name", dtString, 20), Field("Due", dtDate),
                   Field("Other", dtInteger),   Field("Note", dtBlob, 0, sbMemo)};
  params.Secondary = {Index("ByDone", {2}), Index("ByName", {3}),
                      Index("ByNameCI", {3}, {.CaseInsensitive = true}),
                      Index("ByDue", {4}, {.Descending = true})};
  return params;
}

struct Row {
  int Done;  // -1 NULL
  const char* Name;
  const char* Due;
  int Other;
  const char* Note;
};

// Record n (1-based) is kRows[n - 1].
const Row kRows[] = {
    {0, "apple", "2024-01-05", 1, "日本語のメモ"}, {1, "Apple", "2024-01-06", 2, nullptr},
    {-1, "banana", "2024-02-01", 1, "note"},       {0, nullptr, nullptr, 3, nullptr},
    {1, "apricot", "2023-12-31", 1, "メモ"},       {0, "日本", "2024-01-05", 2, nullptr},
};

class FilterLevelTest : public ::testing::Test {
 protected:
  // ID is set to the record number, and Due only when its text parses. The memo is passed as a
  // pointer, which is null for rows without a note.
  void SetUp() override {
    for (size_t i = 0; i < std::size(kRows); ++i) {
      const Row& row = kRows[i];
      std::vector<uint8_t> record = Data.NewRecord();
      const TKuraRecordFields& f = Data.Fields();
      f.PutField(record, 1, TKuraValue::Integer(int32_t(i + 1)));
      if (row.Done >= 0) f.PutField(record, 2, TKuraValue::Boolean(row.Done != 0));
      if (row.Name) f.PutField(record, 3, TKuraValue::String(row.Name));
      int32_t day = 0;
      if (row.Due && KuraParseDate(row.Due, day)) f.PutField(record, 4, TKuraValue::Date(day));
      f.PutField(record, 5, TKuraValue::Integer(row.Other));
      const std::string note = row.Note ? row.Note : "";
      Data.Insert(record, row.Note ? &note : nullptr);
    }
  }

  // Level and passing record numbers, e.g. "1 4 6".
  std::pair<TKuraOptimizeLevel, std::string> Run(const std::string& text,
                                                 TKuraFilterOptions options = {}) {
    TKuraFilter filter(options);
    const TKuraOptimizeLevel level = filter.Prepare(text, *Data.Table);
    filter.Evaluate();
    // Taken after Evaluate, so LastRead counts the records read while the set was built.
    LastRead = filter.RecordsRead();
    std::string passing;
    for (uint32_t n = 0; filter.Bitmap().NextBitSet(n);) {
      passing += (passing.empty() ? "" : " ") + std::to_string(n);
    }
    return {level, passing};
  }

  // Each test gets a fresh fixture, so it starts from the six rows with none deleted.
  TTestTable Data{TodoTable(), "T", TKuraLockSettings()};
  uint64_t LastRead = 0;
};

struct LevelCase {
  const char* Filter;
  TKuraOptimizeLevel Level;
  const char* Passing;
  bool ReadsRecords;
};

// The answers follow from kRows: record 3's NULL Done passes Done <> TRUE, and record 4's NULL Due
// passes NOT IN. For Done = FALSE AND Other = 2, the keys give 1, 4 and 6, and reading Other keeps
// 6. An OR with an unindexed side, or NOT of a field, falls back to reading records.
const LevelCase kLevelCases[] = {
    // One key range answers these; no record is read.
    {"[Done]=False", olFull, "1 4 6", false},
    {"[Done]", olFull, "2 5", false},
    {"Done IS NULL", olFull, "3", false},
    {"Done <> TRUE", olFull, "1 3 4 6", false},
    {"Due >= '2024-01-05'", olFull, "1 2 3 6", false},
    {"Due < '2024-01-06'", olFull, "1 5 6", false},
    {"Due BETWEEN '2024-01-01' AND '2024-01-31'", olFull, "1 2 6", false},
    {"Due NOT BETWEEN '2024-01-01' AND '2024-01-31'", olFull, "3 4 5", false},
    {"Due IN ('2024-01-05', '2023-12-31')", olFull, "1 5 6", false},
    {"Due NOT IN ('2024-01-05')", olFull, "2 3 4 5", false},
    {"Name = 'apple'", olFull, "1", false},
    {"Name < 'b'", olFull, "1 2 4 5", false},  // a NULL name orders as ''
    {"Name > 'apple'", olFull, "3 5 6", false},
    {"Name <> 'apple'", olFull, "2 3 4 5 6", false},
    {"Done = FALSE OR Due = '2024-01-06'", olFull, "1 2 4 6", false},
    // Candidates from the keys, evaluated.
    {"Name = 'ap*'", olFull, "1 5", false},
    {"UPPER(Name) = UPPER('APPLE')", olPartial, "1 2", true},
    {"Name <> 'ap*'", olFull, "2 3 4 6", false},
    {"Done = FALSE AND Other = 2", olPartial, "6", true},
    // Records only.
    {"Other = 1", olNone, "1 3 5", true},
    {"Done = FALSE OR Other = 1", olNone, "1 3 4 5 6", true},
    {"NOT [Done]", olNone, "1 3 4 6", true},
    {"Note LIKE '%メモ%'", olNone, "1 5", true},
    {"LENGTH(Name) = 2", olNone, "6", true},
    {"SUBSTRING(Name FROM 2 FOR 1) = '本'", olNone, "6", true},
    {"Name LIKE '_本'", olNone, "6", true},
    {"POS('本' IN Name) = 2", olNone, "6", true},
    {"LEFT(Name FOR 1) = '日'", olNone, "6", true},
    {"RIGHT(Name FOR 1) = '本'", olNone, "6", true},
    {"Name LIKE '%p%'", olNone, "1 2 5", true},
};

// ReadsRecords is checked only as LastRead > 0, not as a count.
TEST_F(FilterLevelTest, LevelsSetsAndReads) {
  for (const LevelCase& c : kLevelCases) {
    SCOPED_TRACE(c.Filter);
    const auto [level, passing] = Run(c.Filter);
    EXPECT_EQ(level, c.Level);
    EXPECT_EQ(passing, c.Passing);
    EXPECT_EQ(LastRead > 0, c.ReadsRecords);
  }
}

// With the option, Name = 'APPLE' takes candidates 1 and 2 from the case-insensitive index and
// reads only those. With NoPartialCompare, 'ap*' no longer acts as a prefix, and no name passes.
TEST_F(FilterLevelTest, CaseInsensitiveOptionUsesTheCaseInsensitiveIndex) {
  const auto [level, passing] = Run("Name = 'APPLE'", {.CaseInsensitive = true});
  EXPECT_EQ(level, olPartial);
  EXPECT_EQ(passing, "1 2");
  EXPECT_EQ(LastRead, 2u);  // only the two candidates of the key range
  EXPECT_EQ(Run("Name = 'ap*'", {.NoPartialCompare = true}).second, "");
}

// Other has no index, so the Name side is built first from index 2, giving only record 2, and
// Other is then read for that one candidate.
TEST_F(FilterLevelTest, TheCheaperSideOfAnAndIsBuiltFirstAndTheOtherOnlyOnItsCandidates) {
  TKuraFilter filter;
  filter.Prepare("Other = 2 AND Name = 'Apple'", *Data.Table);
  EXPECT_EQ(filter.OptimizeLevel(), olPartial);
  EXPECT_EQ(filter.LevelOf(*filter.Tree()->FRightExpToken), olFull);
  EXPECT_EQ(filter.IndexOf(*filter.Tree()->FRightExpToken), 2);
  filter.Evaluate();
  EXPECT_EQ(filter.RecordsRead(), 1u);  // Other read for the one 'Apple' record
  EXPECT_EQ(filter.Bitmap().TotalBitsSet(), 1u);
}

// Name > 'A' matches five of the six names. With costs it is demoted, and only the one Due
// candidate is read. Without costs, both sides come from keys and nothing is read. Either way only
// record 2 passes.
TEST_F(FilterLevelTest, ADearSideIsDemotedWhenReadingTheCheapCandidatesCostsLess) {
  TKuraFilter filter;
  filter.Prepare("Name > 'A' AND Due = '2024-01-06'", *Data.Table);
  EXPECT_EQ(filter.LevelOf(*filter.Tree()->FLeftExpToken), olNone);
  EXPECT_EQ(filter.OptimizeLevel(), olPartial);
  TKuraFilter noCosts({.Costs = false});
  noCosts.Prepare("Name > 'A' AND Due = '2024-01-06'", *Data.Table);
  EXPECT_EQ(noCosts.OptimizeLevel(), olFull);
  filter.Evaluate();
  noCosts.Evaluate();
  EXPECT_EQ(filter.Bitmap().TotalBitsSet(), 1u);
  EXPECT_EQ(noCosts.Bitmap().TotalBitsSet(), 1u);
  EXPECT_EQ(noCosts.RecordsRead(), 0u);
}

// Constant comparisons need no field: 1 = 2 passes nothing and 1 = 1 passes every live record.
TEST_F(FilterLevelTest, AFilterNobodyPassesGivesAnEmptySet) {
  EXPECT_EQ(Run("Due > '2030-01-01'").second, "");
  EXPECT_EQ(Run("1 = 2").second, "");
  EXPECT_EQ(Run("1 = 1").second, "1 2 3 4 5 6");
}

// Record 4 would pass each filter below, since its Done is FALSE, its Other is 3 and its Name and
// Due are NULL. All record numbers are single digits, so find('4') is exact.
TEST_F(FilterLevelTest, DeletedRecordsNeverPass) {
  Data.Delete(4);
  for (const char* text : {"1 = 1", "Done <> TRUE", "Other = 3", "Due NOT IN ('2024-01-05')",
                           "Name IS NULL", "Name <> 'ap*'"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Run(text).second.find('4'), std::string::npos);
  }
}

// The set starts as 1, 4 and 6. After 1 is deleted, record 2 set to FALSE joins. New record 7 is
// refused while TRUE and taken when FALSE, which grows the bitmap to 7 numbers with 2, 4, 6 and 7
// set.
TEST_F(FilterLevelTest, UpdatesKeepTheSetWithoutRebuilding) {
  TKuraFilter filter;
  filter.Prepare("[Done]=False", *Data.Table);
  filter.Evaluate();
  EXPECT_EQ(filter.Bitmap().TotalBitsSet(), 3u);
  filter.DeleteRecord(1);
  EXPECT_EQ(filter.Bitmap().TotalBitsSet(), 2u);
  std::vector<uint8_t> record = Data.Read(2);
  Data.Fields().PutField(record, 2, TKuraValue::Boolean(false));
  EXPECT_TRUE(filter.UpdateRecord(2, record));
  std::vector<uint8_t> added = Data.NewRecord();
  Data.Fields().PutField(added, 2, TKuraValue::Boolean(true));
  EXPECT_FALSE(filter.UpdateRecord(7, added));
  Data.Fields().PutField(added, 2, TKuraValue::Boolean(false));
  EXPECT_TRUE(filter.UpdateRecord(7, added));
  EXPECT_EQ(filter.Bitmap().BitCount(), 7u);
  EXPECT_TRUE(filter.Bitmap().BitSet(7));
  EXPECT_EQ(filter.Bitmap().TotalBitsSet(), 4u);
}

TEST_F(FilterLevelTest, ResettingWithUnchangedConstantsKeepsTheFilter) {
  TKuraFilter filter;
  filter.Prepare("Due < CURRENT_DATE AND Done = FALSE", *Data.Table);
  // The reset reports no change, and the level Prepare chose stays full.
  EXPECT_FALSE(filter.ResetFilterExpression());
  EXPECT_EQ(filter.OptimizeLevel(), olFull);
  EXPECT_EQ(filter.Evaluate().TotalBitsSet(), 2u);  // records 1 and 6 lie in the past
}

TEST_F(FilterLevelTest, LongScansHandTheReadLockBackInSlices) {
  TKuraFilter filter({.MaxReadLockCount = 3});
  int slices = 0;
  // The callback counts slices. A filter answered from keys alone adds none.
  filter.SetScanSlice([&] { ++slices; });
  filter.Prepare("Other = 1", *Data.Table);
  filter.Evaluate();
  EXPECT_EQ(slices, 3);  // six records in slices of two
  filter.Prepare("[Done]", *Data.Table);
  filter.Evaluate();
  EXPECT_EQ(slices, 3);  // no records read
}

// Empty or blank text, an unknown field, a missing operand, a bare non-boolean field and a date in
// another form must each fail with KURA_INVALIDFILTER.
TEST_F(FilterLevelTest, ErrorsAreFilterErrors) {
  TKuraFilter filter;
  for (const char* text : {"", "  ", "Nope = 1", "Name = ", "Name", "Due = '05/01/2024'"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(CodeOf([&] { filter.Prepare(text, *Data.Table); }), KURA_INVALIDFILTER);
  }
}

}  // namespace
}  // namespace kura::test

namespace kura::test {
namespace {

// Under a locale the collator's equality is not the key order, so string
// comparisons are evaluated; other types still use their keys.
TEST(FilterLocaleTest, StringsOfALocaleTableAreEvaluatedOtherTypesUseTheirKeys) {
  // The table has no records; only the level Prepare returns is checked.
  TKuraTableCreateParams params = TodoTable();
  params.LocaleID = 1041;
  TTestTable data(params, "T", TKuraLockSettings());
  TKuraFilter filter;
  EXPECT_EQ(filter.Prepare("Name = 'apple'", *data.Table), olNone);
  EXPECT_EQ(filter.Prepare("UPPER(Name) = UPPER('apple')", *data.Table), olNone);
  EXPECT_EQ(filter.Prepare("[Done]=False", *data.Table), olFull);
  EXPECT_EQ(filter.Prepare("Due > '2024-01-01'", *data.Table), olFull);
}

}  // namespace
}  // namespace kura::test
