// Sequential reads come out of the data cache: a step that continues a run
// of neighbouring slots makes a miss read the following slots along, so a
// scan reads the data file once per run, while reads in scattered order
// fetch one slot each. Another engine's write (another process) is still
// seen at the next miss.
#include <algorithm>
#include <functional>

#include "CursorFixture.h"
#include "engine/cursor/TKuraMissWatch.h"

namespace kura {
namespace {

using test::TRow;

class ReadAheadTest : public test::CursorTest {
 protected:
  static constexpr int32_t kRecords = 400;

  // Codes 1..400 appended in order (slot n holds code n); names run the
  // other way round, so "ByName" visits the slots from the last one back,
  // and amounts scatter them (code * 37 mod 401).
  void Load() {
    Main.Database->StartTransaction();
    for (int32_t code = 1; code <= kRecords; ++code) {
      Append({code, "n" + std::to_string(100000 - code), code * 37 % 401, ""});
    }
    Main.Database->CommitTransaction(true, true);
  }
  // The data file's reads while `walk` runs on a cold cache.
  uint32_t ReadsDuring(const std::function<void()>& walk) {
    TKuraDataFile& data = Cursor->TableManager().DataFile();
    data.FreeBuffers();
    const uint32_t before = data.Reads();
    walk();
    return data.Reads() - before;
  }
  std::vector<int32_t> Walk(bool backward) { return Codes(*Cursor, backward); }
};

TEST_F(ReadAheadTest, ScansReadRunsOfSlotsInEveryDirectionAndOrder) {
  Load();
  struct TCase {
    const char* Name;
    const char* Index;  // "" primary, nullptr physical order
    bool Backward;
  };
  const TCase cases[] = {{"primary forward", "", false},
                         {"primary backward", "", true},
                         {"physical forward", nullptr, false},
                         {"physical backward", nullptr, true},
                         {"names (slots backward) forward", "ByName", false},
                         {"names (slots forward) backward", "ByName", true}};
  const uint32_t perRead = Cursor->TableManager().DataFile().GetReadAheadCount(nullptr);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Index ? Cursor->SetIndexName(c.Index) : Cursor->SetIndexPos(TKuraCursor::PhysicalOrder);
    std::vector<int32_t> codes;
    const uint32_t reads = ReadsDuring([&] { codes = Walk(c.Backward); });
    ASSERT_EQ(codes.size(), size_t(kRecords));
    // Every record once, in its order; a couple of extra reads for the
    // first record of the walk and where a run meets the cached end.
    EXPECT_LE(reads, kRecords / perRead + 4);
  }
}

TEST_F(ReadAheadTest, ScatteredReadsFetchOneSlotEach) {
  Load();
  Cursor->SetIndexName("ByAmountDesc");
  TKuraDataFile& data = Cursor->TableManager().DataFile();
  const uint64_t bytesBefore = data.TotalReads();
  const uint32_t reads = ReadsDuring([&] { EXPECT_EQ(Walk(false).size(), size_t(kRecords)); });
  EXPECT_GE(reads, uint32_t(kRecords) * 9 / 10);
  EXPECT_EQ(data.TotalReads() - bytesBefore, uint64_t(reads) * Cursor->RecordSize());
}

// An index that scatters the slots: a miss reads the records of the next
// entries along under its one change check, so a walk checks once per
// batch rather than once per record, reads no slot outside its range, and
// still shows every record in index order.
TEST_F(ReadAheadTest, ScatteredWalksReadTheNextEntriesRecordsUnderOneCheck) {
  Load();
  Cursor->SetIndexName("ByAmountDesc");
  std::vector<int32_t> order(kRecords);
  for (int32_t i = 0; i < kRecords; ++i) order[size_t(i)] = i + 1;
  std::sort(order.begin(), order.end(),
            [](int32_t a, int32_t b) { return a * 37 % 401 > b * 37 % 401; });
  TKuraDataFile& data = Cursor->TableManager().DataFile();
  Walk(false);
  auto* watch = dynamic_cast<TKuraMissWatch*>(data.MissWatch());
  ASSERT_NE(watch, nullptr);
  const uint32_t batch = data.GetReadAheadCount(nullptr);
  for (bool backward : {false, true}) {
    SCOPED_TRACE(backward ? "backward" : "forward");
    std::vector<int32_t> expected = order;
    if (backward) std::reverse(expected.begin(), expected.end());
    const uint32_t checks = watch->Checks();
    std::vector<int32_t> codes;
    const uint32_t reads = ReadsDuring([&] { codes = Walk(backward); });
    EXPECT_EQ(codes, expected);
    EXPECT_GE(reads, uint32_t(kRecords));  // each record is still its own read
    EXPECT_GT(watch->Checks(), checks);
    EXPECT_LE(watch->Checks() - checks, kRecords / batch + 8);
  }
  // Entries 101 to 110 of the index as the range: ten reads, both ways.
  TKuraCursorRange range;
  ASSERT_TRUE(Cursor->SetToRecordNumber(101));
  range.BeginKey = Cursor->GetBookmark();
  ASSERT_TRUE(Cursor->SetToRecordNumber(110));
  range.EndKey = Cursor->GetBookmark();
  range.BeginLength = range.EndLength = Cursor->KeySize();
  Cursor->SetRange(range);
  for (bool backward : {false, true}) {
    SCOPED_TRACE(backward ? "range backward" : "range forward");
    std::vector<int32_t> expected(order.begin() + 100, order.begin() + 110);
    if (backward) std::reverse(expected.begin(), expected.end());
    std::vector<int32_t> codes;
    EXPECT_EQ(ReadsDuring([&] { codes = Walk(backward); }), 10u);
    EXPECT_EQ(codes, expected);
  }
}

// Slots read ahead are served from the cache until the run is used up;
// the next miss finds the other engine's write and the walk goes on over
// the new contents.
TEST_F(ReadAheadTest, AnotherEnginesWriteIsSeenAtTheNextMiss) {
  Load();
  std::vector<uint8_t> record = Cursor->NewRecordBuffer();
  Cursor->TableManager().DataFile().FreeBuffers();
  Cursor->SetToBegin();
  ASSERT_EQ(Cursor->GetNextRecord(record), 0);
  ASSERT_EQ(Cursor->GetNextRecord(record), 0);  // code 2: a run is cached
  {
    test::TEngine other(Dir.Path().string());
    std::unique_ptr<TKuraCursor> writer = other.Open();
    ASSERT_TRUE(writer->SetToKey(Key(*writer, 300), 0, false));
    std::vector<uint8_t> changed = writer->NewRecordBuffer();
    ASSERT_EQ(writer->GetCurrentRecord(changed), 0);
    ASSERT_EQ(writer->GetCurrentRecord(changed, true), 0);
    writer->Fields().PutField(changed, 2, TKuraValue::String("changed"));
    writer->ModifyRecord(changed);
  }
  std::string name;
  while (Cursor->GetNextRecord(record) == 0) {
    if (CodeIn(*Cursor, record) == 300) name = NameOf(*Cursor, record);
  }
  EXPECT_EQ(name, "changed");
}

}  // namespace
}  // namespace kura
