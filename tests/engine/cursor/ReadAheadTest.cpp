// Sequential reads come out of the data cache: a step that continues a run
// of neighbouring slots makes a miss read the following slots along, so a
// scan reads the data file once per run, while reads in scattered order
// fetch one slot each. Reads that keep the same stride (every tenth slot)
// read the next slots of that stride in one call. Another engine's write
// (another process) is still seen at the next miss, and an edit's lock
// still finds a record changed behind a cached copy.
#include <algorithm>
#include <functional>
#include <set>

#include "CursorFixture.h"
#include "engine/cursor/TKuraCursorFilter.h"
#include "engine/cursor/TKuraMissWatch.h"
#include "engine/error/KuraErrorCodes.h"
#include "engine/index/TKuraIndexTree.h"
#include "engine/types/KuraValueCodec.h"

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
  // Through `writer`: the record of `code` locked, its Name set to
  // "changed" and written.
  static void Rename(TKuraCursor& writer, int32_t code) {
    ASSERT_TRUE(writer.SetToKey(Key(writer, code), 0, false));
    std::vector<uint8_t> changed = writer.CurrentRecord();
    ASSERT_EQ(writer.GetCurrentRecord(changed, true), 0);
    writer.Fields().PutField(changed, 2, TKuraValue::String("changed"));
    writer.ModifyRecord(changed);
  }
  // Physical order, on slot n through its bookmark.
  bool OnSlot(TKuraCursor& cursor, uint32_t n) {
    uint8_t bookmark[4];
    KuraPutInt(bookmark, dtInteger, int32_t(n));
    return cursor.SetToBookmark(bookmark);
  }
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

// What a miss of a scattered walk reads ahead is exactly the records of
// the entries from the one reached on, as many as a batch holds, never
// past the range or the end: whether the batch starts mid-leaf, at a
// leaf's first or last entry, or crosses into the neighbour leaf, forward
// and backward. Each step starts on a cold cache, so each one misses.
TEST_F(ReadAheadTest, AMissReadsAheadTheRecordsOfTheNextEntriesAcrossLeaves) {
  Load();
  Cursor->SetIndexName("ByAmountDesc");
  TKuraIndexTree tree(Cursor->TableManager().IndexFile(), Cursor->IndexPos());
  std::set<int32_t> leaves;
  TKuraIndexPosition at;
  for (bool more = tree.First(at); more; more = tree.Next(at)) leaves.insert(at.Page);
  ASSERT_GE(leaves.size(), 2u);  // batches cross a leaf boundary
  TKuraDataFile& data = Cursor->TableManager().DataFile();
  const size_t batch = std::min(data.GetReadAheadCount(Cursor.get()),
                                data.GetMaxBufferCount() - data.GetReadAheadBufferCount());
  ASSERT_GE(batch, 2u);
  // Entries 101 to 390 as a range, beside no range.
  TKuraCursorRange range;
  ASSERT_TRUE(Cursor->SetToRecordNumber(101));
  range.BeginKey = Cursor->GetBookmark();
  ASSERT_TRUE(Cursor->SetToRecordNumber(390));
  range.EndKey = Cursor->GetBookmark();
  range.BeginLength = range.EndLength = Cursor->KeySize();
  for (bool ranged : {false, true}) {
    if (ranged) Cursor->SetRange(range);
    for (bool backward : {false, true}) {
      SCOPED_TRACE(std::string(ranged ? "range " : "") + (backward ? "backward" : "forward"));
      const std::vector<int32_t> order = Walk(backward);  // slot n holds code n
      ASSERT_EQ(order.size(), ranged ? 290u : size_t(kRecords));
      std::vector<uint8_t> record = Cursor->NewRecordBuffer();
      backward ? Cursor->SetToEnd() : Cursor->SetToBegin();
      for (size_t i = 0; i < order.size(); ++i) {
        data.FreeBuffers();
        ASSERT_EQ(backward ? Cursor->GetPriorRecord(record) : Cursor->GetNextRecord(record), 0);
        ASSERT_EQ(CodeIn(*Cursor, record), order[i]);
        const size_t end = std::min(order.size(), i + batch);
        const std::set<int32_t> ahead(order.begin() + ptrdiff_t(i), order.begin() + ptrdiff_t(end));
        for (int32_t slot = 1; slot <= kRecords; ++slot) {
          ASSERT_EQ(data.IsReadAhead(uint32_t(slot)), ahead.count(slot) == 1)
              << "step " << i << ", slot " << slot;
        }
      }
    }
  }
}

// The records a scattered walk read ahead (past the cache, where slots
// are their disk images) never hide a write made since: a change by
// another cursor of this engine, inside a transaction (the slot dirty in
// the cache) and out (written, and pushed out of the cache again), is seen
// when the walk reaches the record, and a rollback's undo is seen by the
// next walk.
TEST_F(ReadAheadTest, AWriteToARecordReadAheadIsSeenWhenTheWalkReachesIt) {
  Load();
  std::vector<int32_t> order(kRecords);
  for (int32_t i = 0; i < kRecords; ++i) order[size_t(i)] = i + 1;
  std::sort(order.begin(), order.end(),
            [](int32_t a, int32_t b) { return a * 37 % 401 > b * 37 % 401; });
  struct TCase {
    const char* Name;
    bool InTransaction;
    size_t Entry;  // the entry written to, a few steps ahead of the walk
  };
  for (const TCase& c : {TCase{"no transaction", false, 5}, TCase{"in a transaction", true, 6}}) {
    SCOPED_TRACE(c.Name);
    Cursor->SetIndexName("ByAmountDesc");
    TKuraDataFile& data = Cursor->TableManager().DataFile();
    data.SetBufferSettings(8u * Cursor->RecordSize(), 8);
    data.FreeBuffers();
    std::vector<uint8_t> record = Cursor->NewRecordBuffer();
    Cursor->SetToBegin();
    ASSERT_EQ(Cursor->GetNextRecord(record), 0);
    ASSERT_EQ(Cursor->GetNextRecord(record), 0);
    const int32_t target = order[c.Entry];  // slot n holds code n
    ASSERT_TRUE(data.IsReadAhead(uint32_t(target)));
    ASSERT_FALSE(data.IsCached(uint32_t(target)));  // read ahead past the cache
    if (c.InTransaction) Main.Database->StartTransaction();
    std::unique_ptr<TKuraCursor> writer = Main.Open();
    ASSERT_NO_FATAL_FAILURE(Rename(*writer, target));
    // Reads in key order push the written slot out of the small cache;
    // inside a transaction it is dirty and stays.
    writer->SetToBegin();
    std::vector<uint8_t> walked = writer->NewRecordBuffer();
    for (int i = 0; i < 40; ++i) ASSERT_EQ(writer->GetNextRecord(walked), 0);
    if (!c.InTransaction) {
      ASSERT_FALSE(data.IsCached(uint32_t(target)));
    }
    std::string name;
    while (Cursor->GetNextRecord(record) == 0 && name.empty()) {
      if (CodeIn(*Cursor, record) == target) name = NameOf(*Cursor, record);
    }
    EXPECT_EQ(name, "changed");
    writer.reset();
    if (!c.InTransaction) continue;
    Main.Database->RollbackTransaction();
    name.clear();
    for (Cursor->SetToBegin(); Cursor->GetNextRecord(record) == 0 && name.empty();) {
      if (CodeIn(*Cursor, record) == target) name = NameOf(*Cursor, record);
    }
    EXPECT_EQ(name, "n" + std::to_string(100000 - target));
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
    ASSERT_NO_FATAL_FAILURE(Rename(*writer, 300));
  }
  std::string name;
  while (Cursor->GetNextRecord(record) == 0) {
    if (CodeIn(*Cursor, record) == 300) name = NameOf(*Cursor, record);
  }
  EXPECT_EQ(name, "changed");
}

// Bookmarks of every tenth slot (what an UPDATE of a tenth of a table
// visits): after two steps of the same stride a miss reads the next slots
// of that stride in one call and leaves the slots between them uncached.
// Strides too wide for one call, and uneven steps, read a slot each.
TEST_F(ReadAheadTest, EvenlySpreadReadsFetchTheNextSlotsOfTheirStrideInOneCall) {
  Load();
  Cursor->SetIndexPos(TKuraCursor::PhysicalOrder);
  TKuraDataFile& data = Cursor->TableManager().DataFile();
  const uint32_t perRead = data.GetReadAheadCount(nullptr);
  struct TCase {
    const char* Name;
    std::vector<uint32_t> Slots;
    uint32_t MaxReads;
  };
  std::vector<uint32_t> tenth, wide, uneven;
  for (uint32_t n = 3; n <= kRecords; n += 10) tenth.push_back(n);
  for (uint32_t n = 1; n <= kRecords; n += 300) wide.push_back(n);
  for (uint32_t n = 1, step = 9; n <= kRecords; n += step, step = step == 9 ? 11 : 9) {
    uneven.push_back(n);
  }
  const TCase cases[] = {
      {"every tenth", tenth, uint32_t(tenth.size()) / perRead + 3},
      {"too wide", wide, uint32_t(wide.size())},
      {"uneven", uneven, uint32_t(uneven.size())},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const uint32_t reads = ReadsDuring([&] {
      for (uint32_t n : c.Slots) {
        ASSERT_TRUE(OnSlot(*Cursor, n));
        EXPECT_EQ(CurrentCode(), int32_t(n));
      }
    });
    EXPECT_LE(reads, c.MaxReads);
    if (c.MaxReads < c.Slots.size()) {
      EXPECT_GE(reads, uint32_t(c.Slots.size()) / perRead);
    }
    for (uint32_t n = 1; n <= kRecords; ++n) {
      const bool visited = std::find(c.Slots.begin(), c.Slots.end(), n) != c.Slots.end();
      if (!visited && n < c.Slots.back()) {
        EXPECT_FALSE(data.IsCached(n)) << n;
      }
    }
  }
}

// A strided read passes over slots whose cached bytes are newer than the
// file (a change not yet written, inside a transaction) and reads the
// others of the stride as the file has them.
TEST_F(ReadAheadTest, AStridedReadKeepsNewerBytesOfCachedSlots) {
  Load();
  Cursor->SetIndexPos(TKuraCursor::PhysicalOrder);
  Main.Database->StartTransaction();
  ASSERT_TRUE(OnSlot(*Cursor, 55));
  std::vector<uint8_t> record = Cursor->CurrentRecord();
  ASSERT_EQ(Cursor->GetCurrentRecord(record, true), 0);
  Cursor->Fields().PutField(record, 2, TKuraValue::String("unwritten"));
  Cursor->ModifyRecord(record);
  TKuraDataFile& data = Cursor->TableManager().DataFile();
  ASSERT_TRUE(data.IsCached(55));
  for (uint32_t n : {5u, 15u, 25u, 35u, 45u, 55u, 65u, 75u}) {
    ASSERT_TRUE(OnSlot(*Cursor, n));
    EXPECT_EQ(CurrentCode(), int32_t(n));
    EXPECT_EQ(NameOf(*Cursor, Cursor->CurrentRecord()),
              n == 55 ? "unwritten" : "n" + std::to_string(100000 - n));
  }
  Main.Database->RollbackTransaction();
  ASSERT_TRUE(OnSlot(*Cursor, 55));
  EXPECT_EQ(NameOf(*Cursor, Cursor->CurrentRecord()), "n99945");
}

// Slots appended inside a transaction are cached but not yet in the file.
// A strided read from the file's last slots whose stride reaches past the
// file's end, onto them, keeps their cached bytes and reads the rest: the
// file's end cuts off only bytes that were to be dropped.
TEST_F(ReadAheadTest, AStridedReadPastTheFilesEndKeepsSlotsAppendedInATransaction) {
  Load();
  Cursor->SetIndexPos(TKuraCursor::PhysicalOrder);
  TKuraDataFile& data = Cursor->TableManager().DataFile();
  data.FreeBuffers();
  Main.Database->StartTransaction();
  for (int32_t code = kRecords + 1; code <= kRecords + 40; ++code) Append({code, "new", 1, ""});
  for (uint32_t n = kRecords - 35; n <= kRecords + 35; n += 10) {
    SCOPED_TRACE(n);
    bool on = false;
    ASSERT_EQ(test::CodeOf([&] { on = OnSlot(*Cursor, n); }), 0);
    ASSERT_TRUE(on);
    EXPECT_EQ(CurrentCode(), int32_t(n));
    EXPECT_EQ(NameOf(*Cursor, Cursor->CurrentRecord()),
              n > kRecords ? "new" : "n" + std::to_string(100000 - n));
  }
  Main.Database->CommitTransaction(true, true);
  EXPECT_EQ(Cursor->TotalRecordCount(), kRecords + 40);
  EXPECT_EQ(IndexesMatchRecords(*Cursor), "");
}

// Another engine changes a slot that a strided read has already cached.
// The cached copy may still be shown, but an edit that starts from it is
// refused at its lock (8708), and the next read after that shows the
// change; a slot of the stride not yet cached shows the change at once.
TEST_F(ReadAheadTest, AWriteBehindAStridedReadIsCaughtWhenTheEditLocks) {
  Load();
  Cursor->SetIndexPos(TKuraCursor::PhysicalOrder);
  Cursor->TableManager().DataFile().FreeBuffers();
  for (uint32_t n : {1u, 11u, 21u}) ASSERT_TRUE(OnSlot(*Cursor, n));
  ASSERT_TRUE(Cursor->TableManager().DataFile().IsCached(41));
  {
    test::TEngine other(Dir.Path().string());
    std::unique_ptr<TKuraCursor> writer = other.Open();
    for (int32_t code : {41, 391}) ASSERT_NO_FATAL_FAILURE(Rename(*writer, code));
  }
  ASSERT_TRUE(OnSlot(*Cursor, 31));
  ASSERT_TRUE(OnSlot(*Cursor, 41));
  std::vector<uint8_t> record = Cursor->CurrentRecord();
  EXPECT_EQ(test::CodeOf([&] { Cursor->GetCurrentRecord(record, true); }), KURA_KEYORRECDELETED);
  EXPECT_FALSE(Cursor->Editing());
  ASSERT_TRUE(OnSlot(*Cursor, 41));
  EXPECT_EQ(NameOf(*Cursor, Cursor->CurrentRecord()), "changed");
  ASSERT_TRUE(OnSlot(*Cursor, 391));
  EXPECT_EQ(NameOf(*Cursor, Cursor->CurrentRecord()), "changed");
}

// A long scan reads ever longer runs (up to the data cache), yet each run
// is still one miss with its own change check: a write by another engine
// past the cached run is seen when the scan gets there, and the cache
// keeps the size its settings give it.
TEST_F(ReadAheadTest, GrownRunsStillSeeAnotherEnginesWriteAtTheNextMiss) {
  Load();
  TKuraDataFile& data = Cursor->TableManager().DataFile();
  constexpr uint32_t kCache = 40;
  data.SetBufferSettings(uint64_t(Cursor->RecordSize()) * kCache, 8192);
  data.FreeBuffers();
  std::vector<uint8_t> record = Cursor->NewRecordBuffer();
  Cursor->SetToBegin();
  const uint32_t reads = data.Reads();
  while (Cursor->GetNextRecord(record) == 0 && CodeIn(*Cursor, record) < 200) {
  }
  EXPECT_LE(data.Reads() - reads, 10u);  // 16, 32, then runs of 40: 7 reads
  int32_t target = 201;
  while (target <= kRecords && data.IsCached(uint32_t(target))) ++target;
  ASSERT_LE(target, kRecords);
  {
    test::TEngine other(Dir.Path().string());
    std::unique_ptr<TKuraCursor> writer = other.Open();
    ASSERT_NO_FATAL_FAILURE(Rename(*writer, target));
  }
  auto* watch = dynamic_cast<TKuraMissWatch*>(data.MissWatch());
  ASSERT_NE(watch, nullptr);
  const uint32_t changesFound = watch->ChangesFound();
  std::string name;
  int32_t last = 0;
  while (Cursor->GetNextRecord(record) == 0) {
    last = CodeIn(*Cursor, record);
    if (last == target) name = NameOf(*Cursor, record);
    ASSERT_LE(data.BufferCount(), kCache);
  }
  EXPECT_EQ(name, "changed");
  EXPECT_EQ(last, kRecords);
  EXPECT_GT(watch->ChangesFound(), changesFound);
  EXPECT_EQ(data.Capacity(), kCache);
}

// A filter that reads every record (no index answers it) reads the slots
// that are not cached past the cache, many to a call, and the cached ones
// from the cache: a change of this process not yet on disk (a transaction
// keeps its writes in the cache), free slots and slots of every run length
// between cached ones come out as record-by-record evaluation says.
TEST_F(ReadAheadTest, AFiltersScanReadsUncachedRunsPastTheCacheAndCachedSlotsFromIt) {
  Load();
  TKuraDataFile& data = Cursor->TableManager().DataFile();
  std::vector<int32_t> amount(kRecords + 1);
  for (int32_t code = 1; code <= kRecords; ++code) amount[size_t(code)] = code * 37 % 401;
  std::vector<uint8_t> record = Cursor->NewRecordBuffer();
  const auto onCode = [&](int32_t code) {
    EXPECT_TRUE(Cursor->SetToKey(Key(*Cursor, code), 0, false)) << code;
    EXPECT_EQ(Cursor->GetCurrentRecord(record), 0) << code;
    EXPECT_EQ(Cursor->GetCurrentRecord(record, true), 0) << code;
  };
  for (int32_t code = 7; code <= kRecords; code += 7) {
    onCode(code);
    Cursor->DeleteRecord(record);
    amount[size_t(code)] = -1;
  }
  Main.Database->StartTransaction();
  for (int32_t code : {1, 2, 50, 51, 53, 150, 299, 398, 400}) {  // runs of 0, 1 and more slots
    onCode(code);
    Cursor->Fields().PutField(record, 3, TKuraValue::Integer(1000));
    Cursor->ModifyRecord(record);
    amount[size_t(code)] = 1000;
  }
  std::vector<int32_t> expected;
  for (int32_t code = 1; code <= kRecords; ++code) {
    if (amount[size_t(code)] >= 0 && (amount[size_t(code)] + 0 > 300)) expected.push_back(code);
  }
  const uint32_t handle = Cursor->AddFilter("[Amount] + 0 > 300");
  Cursor->ActivateFilter(handle);
  ASSERT_NE(Cursor->FilterBitmap(), nullptr);
  EXPECT_EQ(Cursor->GetRecordCount(), int32_t(expected.size()));
  EXPECT_EQ(Codes(*Cursor), expected);
  const uint32_t live = kRecords - kRecords / 7;
  EXPECT_EQ(Cursor->ExpressionFilter(handle)->Filter().RecordsRead(), live);
  Main.Database->RollbackTransaction();
  Cursor->DropFilter(handle);

  // On a cold cache the whole table (a few dozen KB) is one read, and the
  // scan takes none of its slots into the cache.
  data.FreeBuffers();
  const uint32_t reads = data.Reads();
  const uint32_t again = Cursor->AddFilter("[Amount] + 0 > 300");
  Cursor->ActivateFilter(again);
  EXPECT_LE(data.Reads() - reads, 3u);  // the scan, then the first record of the view
  int32_t passing = 0;
  for (int32_t code = 1; code <= kRecords; ++code)
    passing += code % 7 != 0 && code * 37 % 401 > 300;
  EXPECT_EQ(Cursor->GetRecordCount(), passing);
  EXPECT_LE(data.BufferCount(), data.GetReadAheadCount(nullptr) + 1);
}

}  // namespace
}  // namespace kura
