// Inserts, changes and deletes through a cursor: the checks that refuse a
// write (and leave the table untouched), automatic values, index and
// full-text maintenance, triggers and the error hook.
#include <map>
#include <random>

#include "CursorFixture.h"
#include "engine/cursor/EKuraAbort.h"
#include "engine/index/TKuraTextIndexer.h"
#include "engine/types/KuraValueCodec.h"

namespace kura {
namespace {

using test::CodeOf;
using test::TRow;

// What a refused write must leave exactly as it was.
struct TTableState {
  // Each counter is read straight from the data file, so a refused write that took a slot, moved
  // the free chain or used up a record ID shows up as a difference, even when the visible rows
  // look the same.
  int32_t RecordCount;
  uint32_t PhysicalRecords;
  uint32_t NextFree;
  // A refused insert must not use up a record ID; if it did, this value would have moved on even
  // though no record was written.
  int32_t LastRecordID;
  bool operator==(const TTableState&) const = default;
};

// Builds on the sample-table fixture with a snapshot of the data file's counters and a positioning
// read for the tests below.
class EditingTest : public test::CursorTest {
 protected:
  TTableState State() {
    TKuraDataFile& data = Cursor->TableManager().DataFile();
    // The four values come from the data file, not the cursor, so cursor-side caching cannot hide
    // a change.
    return {data.GetRecordCount(), data.PhysicalRecordsUsed(), data.GetNextFreeRecordNumber(),
            data.GetLastRecordID()};
  }
  // The cursor on `code`, its record read as the data layer would.
  std::vector<uint8_t> ReadCode(TKuraCursor& cursor, int32_t code) {
    // EXPECT rather than ASSERT, because gtest's fatal assertions only compile in functions that
    // return void.
    EXPECT_TRUE(cursor.SetToKey(Key(cursor, code)));
    std::vector<uint8_t> record = cursor.NewRecordBuffer();
    // This read takes no lock; tests that go on to modify make the locked read
    // GetCurrentRecord(record, true) themselves.
    EXPECT_EQ(cursor.GetCurrentRecord(record), 0);
    return record;
  }
};

TEST_F(EditingTest, DuplicateKeyOnInsertWritesNothing) {
  for (int32_t code = 1; code <= 5; ++code) Append({code, "n", 1, ""});
  std::vector<uint8_t> record = ReadCode(*Cursor, 2);
  // Deleting code 2 frees slot 2, so the refused inserts below pass over a non-empty free chain
  // that must stay as it is.
  Cursor->DeleteRecord(record);  // a free slot on the chain
  struct TCase {
    TRow Row;
    std::string Index;
  };
  // Code 3 clashes on the primary index; tag "T4" clashes on UniqueTag with record 4, whose tag
  // Record filled in as "T" + code because its Tag was empty.
  for (const TCase& c :
       {TCase{{3, "x", 1, "fresh"}, "Primary"}, TCase{{9, "x", 1, "T4"}, "UniqueTag"}}) {
    SCOPED_TRACE(c.Index);
    const TTableState before = State();
    std::vector<uint8_t> image = Record(*Cursor, c.Row);
    try {
      Cursor->AppendRecord(image);
      ADD_FAILURE() << "no key violation";
    } catch (const EKuraEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), KURA_KEYVIOL);
      EXPECT_EQ(e.ErrorIndexName(), c.Index);
      EXPECT_EQ(e.ErrorTableName(), "sample");
    }
    EXPECT_EQ(State(), before);
    EXPECT_EQ(IndexesMatchRecords(*Cursor), "");
  }
  EXPECT_EQ(Codes(*Cursor), (std::vector<int32_t>{1, 3, 4, 5}));
  // The cursor keeps its key buffers from one append to the next: the keys
  // of the refused records must not leak into this one.
  Append({2, "again", 1, ""});  // the freed slot is reused
  // Five appends, one delete, then this append reuses the freed slot 2, so five physical slots are
  // in use, not six.
  EXPECT_EQ(State().PhysicalRecords, 5u);
  EXPECT_EQ(IndexesMatchRecords(*Cursor), "");
  EXPECT_EQ(Codes(*Cursor), (std::vector<int32_t>{1, 2, 3, 4, 5}));
}

TEST_F(EditingTest, DuplicateKeyOnChangeKeepsTheRecord) {
  for (int32_t code = 1; code <= 3; ++code) Append({code, "n", 1, ""});
  std::vector<uint8_t> record = ReadCode(*Cursor, 2);
  ASSERT_EQ(Cursor->GetCurrentRecord(record, true), 0);
  const std::vector<uint8_t> before = record;
  Cursor->Fields().PutField(record, 4, TKuraValue::String("T3"));
  Cursor->Fields().PutField(record, 2, TKuraValue::String("changed"));
  // "T3" is record 3's default tag, so UniqueTag refuses the post even though the name changes
  // too.
  EXPECT_EQ(CodeOf([&] { Cursor->ModifyRecord(record); }), KURA_KEYVIOL);
  std::vector<uint8_t> now = ReadCode(*Cursor, 2);
  // The whole stored image, the name included, is byte-for-byte the one read before the failed
  // post.
  EXPECT_EQ(now, before);
  EXPECT_EQ(IndexesMatchRecords(*Cursor), "");
  // The edit is still open: a corrected post goes through.
  ASSERT_EQ(Cursor->GetCurrentRecord(record, true), 0);
  Cursor->Fields().PutField(record, 4, TKuraValue::String("T9"));
  Cursor->ModifyRecord(record);
  EXPECT_EQ(IndexesMatchRecords(*Cursor), "");
  // A successful post releases the lock that the locked read took.
  EXPECT_FALSE(Cursor->RecordIsLocked());
}

TEST_F(EditingTest, ValidityChecksRefuseBeforeWriting) {
  TKuraTableCreateParams params;
  params.Fields = {test::FieldDef("Name", 1, 10), test::FieldDef("Amount", 6)};
  params.Fields[0].Required = true;
  params.Fields[1].Minimum = "1";
  params.Fields[1].Maximum = "10";
  Main.Database->CreateTable("checked", params);
  auto cursor = Main.Open("checked");
  struct TCase {
    const char* Name;
    std::optional<int32_t> Amount;
    uint16_t Code;
  };
  // A missing required Name gives REQDERR; 0 and 11 fall outside 1..10; 1 and 10 show that both
  // bounds are inclusive; a null Amount is accepted, so the range is not applied to null.
  for (const TCase& c : {TCase{nullptr, 5, KURA_REQDERR}, TCase{"a", 0, KURA_MINVALERR},
                         TCase{"a", 11, KURA_MAXVALERR}, TCase{"a", 1, 0}, TCase{"a", 10, 0},
                         TCase{"a", std::nullopt, 0}}) {
    std::vector<uint8_t> record = cursor->NewRecordBuffer();
    cursor->InitRecord(record);
    if (c.Name) cursor->Fields().PutField(record, 1, TKuraValue::String(c.Name));
    if (c.Amount) cursor->Fields().PutField(record, 2, TKuraValue::Integer(*c.Amount));
    const int32_t before = cursor->TotalRecordCount();
    EXPECT_EQ(CodeOf([&] { cursor->AppendRecord(record); }), c.Code);
    // The count grows by one only when the append returned 0.
    EXPECT_EQ(cursor->TotalRecordCount(), before + (c.Code == 0 ? 1 : 0));
  }
  std::vector<uint8_t> record = cursor->NewRecordBuffer();
  cursor->SetToBegin();
  ASSERT_EQ(cursor->GetNextRecord(record), 0);
  cursor->Fields().PutField(record, 2, TKuraValue::Integer(99));
  // The range check also applies to a change of the first record, whose Amount is 5 before it is
  // set to 99.
  EXPECT_EQ(CodeOf([&] { cursor->ModifyRecord(record); }), KURA_MAXVALERR);
}

TEST_F(EditingTest, AutoIncrementFollowsExplicitValues) {
  TKuraTableCreateParams params;
  params.Fields = {test::FieldDef("ID", 6), test::FieldDef("Name", 1, 10)};
  // With this subtype, ID is filled in when an append leaves it unset, as the expected values
  // below show.
  params.Fields[0].SubType = 29;
  Main.Database->CreateTable("counted", params);
  auto cursor = Main.Open("counted");
  std::vector<int32_t> ids;
  for (std::optional<int32_t> explicitID :
       {std::optional<int32_t>(), std::optional<int32_t>(), std::optional<int32_t>(10),
        std::optional<int32_t>(), std::optional<int32_t>(5), std::optional<int32_t>()}) {
    std::vector<uint8_t> record = cursor->NewRecordBuffer();
    cursor->InitRecord(record);
    if (explicitID) cursor->Fields().PutField(record, 1, TKuraValue::Integer(*explicitID));
    cursor->AppendRecord(record);
    ids.push_back(int32_t(cursor->Fields().GetField(record, 1).AsInt64()));
  }
  // Unset IDs give 1 and 2; the explicit 10 moves the counter, so the next is 11; the explicit 5
  // is kept but does not lower it, so the last is 12.
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 10, 11, 5, 12}));
  EXPECT_EQ(Main.Session->SessionLastAutoInc(), 12);
}

TEST_F(EditingTest, RandomWritesKeepEveryIndexInStep) {
  std::mt19937 random(11);
  std::map<int32_t, std::string> model;
  std::vector<uint8_t> record = Cursor->NewRecordBuffer();
  for (int step = 0; step < 250; ++step) {
    // Codes fall in 0..59, so a step often hits an existing code and goes to the delete or change
    // branch.
    const int32_t code = int32_t(random() % 60);
    // Only five letters and three suffixes, so ByName ends up full of duplicate keys.
    const std::string name = std::string(1, char('a' + random() % 5)) + std::to_string(step % 3);
    const bool exists = model.contains(code);
    if (!exists) {
      Append({code, name, int32_t(random() % 7), ""});
      model[code] = name;
    } else if (random() % 2 == 0) {
      // The delete needs the cursor on the record, which ReadCode provides.
      record = ReadCode(*Cursor, code);
      Cursor->DeleteRecord(record);
      model.erase(code);
    } else {
      record = ReadCode(*Cursor, code);
      ASSERT_EQ(Cursor->GetCurrentRecord(record, true), 0);
      Cursor->Fields().PutField(record, 2, TKuraValue::String(name));
      Cursor->Fields().PutField(record, 3, TKuraValue::Integer(int32_t(random() % 7)));
      Cursor->ModifyRecord(record);
      model[code] = name;
    }
  }
  ASSERT_EQ(IndexesMatchRecords(*Cursor), "");
  std::vector<int32_t> expected;
  for (const auto& [code, name] : model) expected.push_back(code);
  EXPECT_EQ(Codes(*Cursor), expected);
  Cursor->SetIndexName("ByName");
  std::vector<std::string> names;
  Cursor->SetToBegin();
  while (Cursor->GetNextRecord(record) == 0) names.push_back(NameOf(*Cursor, record));
  // is_sorted checks non-decreasing order, so duplicate names pass.
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_EQ(names.size(), model.size());
}

TEST_F(EditingTest, DeletingEveryRecordLeavesEmptyIndexes) {
  for (int32_t code = 1; code <= 200; ++code)
    Append({code, std::string(18, 'a' + code % 26), 1, ""});
  Cursor->SetIndexName("ByName");
  std::vector<uint8_t> record = Cursor->NewRecordBuffer();
  // A delete leaves the cursor on the successor.
  Cursor->SetToBegin();
  // Each delete leaves the cursor on the successor in ByName order, so GetCurrentRecord reads the
  // next one to delete until none is left.
  uint16_t code = Cursor->GetNextRecord(record);
  while (code == 0) {
    Cursor->DeleteRecord(record);
    code = Cursor->GetCurrentRecord(record);
  }
  // Once the last record is gone the cursor has no current record, and that code ends the loop.
  EXPECT_EQ(code, KURA_NOCURRREC);
  TKuraIndexFile& index = Cursor->TableManager().IndexFile();
  // The bound is inclusive, so IndexCount + 1 root pages are checked.
  for (size_t slot = 0; slot <= index.IndexCount(); ++slot) {
    EXPECT_EQ(index.GetRootPageNumber(slot), 0) << slot;
  }
  EXPECT_EQ(Cursor->TotalRecordCount(), 0);
  // All 200 slots stay allocated on the free list; none is given back.
  EXPECT_EQ(Cursor->TableManager().DataFile().CountFreeRecords(), 200u);
  EXPECT_EQ(IndexesMatchRecords(*Cursor), "");
  Cursor->SetToBegin();
  EXPECT_TRUE(Cursor->Bof() && Cursor->Eof());
}

TEST_F(EditingTest, ReadOnlyCursorRefusesEveryWrite) {
  Append({1, "a", 1, ""});
  auto reader = Main.Open("sample", {.MarkedReadOnly = true});
  std::vector<uint8_t> record = ReadCode(*reader, 1);
  // Each of the three writes is refused with KURA_OSEACCES, and the count below shows nothing was
  // written.
  EXPECT_EQ(CodeOf([&] { reader->AppendRecord(record); }), KURA_OSEACCES);
  EXPECT_EQ(CodeOf([&] { reader->ModifyRecord(record); }), KURA_OSEACCES);
  EXPECT_EQ(CodeOf([&] { reader->DeleteRecord(record); }), KURA_OSEACCES);
  EXPECT_EQ(reader->TotalRecordCount(), 1);
}

TEST_F(EditingTest, ExclusiveCursorEditsWithoutLocks) {
  Main.Database->CreateTable("solo", test::SampleParams());
  auto solo = Main.Open("solo", {.Exclusive = true});
  for (int32_t code = 1; code <= 3; ++code) Append(*solo, {code, "s", 1, ""});
  std::vector<uint8_t> record = ReadCode(*solo, 2);
  // In exclusive mode the locked read succeeds but holds no record lock.
  ASSERT_EQ(solo->GetCurrentRecord(record, true), 0);
  EXPECT_FALSE(solo->RecordIsLocked());
  solo->Fields().PutField(record, 2, TKuraValue::String("changed"));
  solo->ModifyRecord(record);
  record = ReadCode(*solo, 1);
  solo->DeleteRecord(record);
  EXPECT_EQ(Codes(*solo), (std::vector<int32_t>{2, 3}));
  EXPECT_EQ(NameOf(*solo, ReadCode(*solo, 2)), "changed");
  EXPECT_EQ(IndexesMatchRecords(*solo), "");
}

TEST_F(EditingTest, NoCurrentRecordToChangeOrDelete) {
  std::vector<uint8_t> record = Record(*Cursor, {1, "a", 1, ""});
  Cursor->SetToBegin();
  // SetToBegin leaves the cursor on a crack, so neither call has a record to act on.
  EXPECT_EQ(CodeOf([&] { Cursor->DeleteRecord(record); }), KURA_NOCURRREC);
  EXPECT_EQ(CodeOf([&] { Cursor->ModifyRecord(record); }), KURA_NOCURRREC);
}

// Records the engine hooks' calls as text.
class TRecordingHooks : public IKuraEngineHooks {
 public:
  void Trigger(TKuraTriggerKind kind, TKuraSessionManager&, const TKuraHookRecord& record,
               TKuraDatabaseManager&) override {
    // Each entry is "t" followed by the kind, then the hook record's number; an append reports 0,
    // as the order test shows.
    Calls.push_back("t" + std::to_string(kind) + ":" + std::to_string(record.RecordNumber));
  }
  void RecordLockTrigger(TKuraLockTriggerKind kind, TKuraSessionManager&, uint32_t n,
                         const std::string&, TKuraDatabaseManager&) override {
    Calls.push_back("l" + std::to_string(kind) + ":" + std::to_string(n));
  }
  TKuraErrorResponse Error(TKuraErrorHookKind kind, TKuraSessionManager&,
                           const EKuraEngineError& error, const TKuraHookRecord&,
                           TKuraDatabaseManager&) override {
    Calls.push_back("e" + std::to_string(kind) + ":" + std::to_string(error.ErrorCode()));
    // With no queued response the hook answers erFail; queued responses are used front first.
    if (Responses.empty()) return erFail;
    const TKuraErrorResponse response = Responses.front();
    Responses.erase(Responses.begin());
    return response;
  }
  std::vector<std::string> Calls;
  std::vector<TKuraErrorResponse> Responses;
};

// Installs `hooks` in the engine for the scope.
struct THooksInstalled {
  // Installs the hooks for this scope only; the destructor removes them, so a failing test cannot
  // leave them active for the next one.
  THooksInstalled(TKuraEngineInstance& engine, IKuraEngineHooks& hooks) : Engine(engine) {
    Engine.Manager().SetHooks(&hooks);
  }
  ~THooksInstalled() { Engine.Manager().SetHooks(nullptr); }
  TKuraEngineInstance& Engine;
};

TEST_F(EditingTest, TriggersAndLocksComeInOrder) {
  TRecordingHooks hooks;
  THooksInstalled installed(Main.Instance, hooks);
  Append({1, "a", 1, ""});
  std::vector<uint8_t> record = ReadCode(*Cursor, 1);
  ASSERT_EQ(Cursor->GetCurrentRecord(record, true), 0);
  Cursor->ModifyRecord(record);
  Cursor->DeleteRecord(record);
  // The append fires one trigger with record 0, then lock, trigger and unlock on slot 1; the
  // locked read locks again; the post fires two triggers and unlocks; the delete fires one
  // trigger, locks, fires another and unlocks.
  EXPECT_EQ(hooks.Calls,
            (std::vector<std::string>{"t0:0", "l0:1", "t1:1", "l1:1", "l0:1", "t2:1", "t3:1",
                                      "l1:1", "t4:1", "l0:1", "t5:1", "l1:1"}));
}

TEST_F(EditingTest, ErrorHookRetriesAbortsOrFails) {
  Append({1, "a", 1, ""});
  TRecordingHooks hooks;
  THooksInstalled installed(Main.Instance, hooks);
  std::vector<uint8_t> duplicate = Record(*Cursor, {1, "b", 1, "other"});
  hooks.Responses = {erRetry};
  // The single erRetry makes the append run a second time; that attempt gets the default erFail,
  // so the key violation reaches the caller.
  EXPECT_EQ(CodeOf([&] { Cursor->AppendRecord(duplicate); }), KURA_KEYVIOL);
  // Two attempts, so both the trigger and the error hook fire twice.
  EXPECT_EQ(std::count(hooks.Calls.begin(), hooks.Calls.end(), "t0:0"), 2);
  EXPECT_EQ(std::count(hooks.Calls.begin(), hooks.Calls.end(), "e0:9729"), 2);
  hooks.Responses = {erAbort};
  // erAbort surfaces as EKuraAbort instead of the engine error, and still adds no record and
  // leaves no lock on slot 2.
  EXPECT_THROW(Cursor->AppendRecord(duplicate), EKuraAbort);
  EXPECT_EQ(Cursor->TotalRecordCount(), 1);
  EXPECT_FALSE(Cursor->RecordIsLocked(2));
}

TEST_F(EditingTest, FullTextIndexFollowsTheWords) {
  TKuraTableCreateParams params;
  params.Fields = {test::FieldDef("Title", 1, 40)};
  params.TextIndexFields = {1};
  Main.Database->CreateTable("texts", params);
  auto cursor = Main.Open("texts");
  // Reads the full-text tree directly, to count its keys.
  TKuraIndexTree tree(cursor->TableManager().IndexFile(), TKuraCursor::TextIndexPos);
  std::vector<uint8_t> record = cursor->NewRecordBuffer();
  cursor->Fields().PutField(record, 1, TKuraValue::String("red green blue"));
  cursor->AppendRecord(record);
  cursor->Fields().PutField(record, 1, TKuraValue::String("green tea"));
  cursor->AppendRecord(record);
  // "red green blue" gives three keys and "green tea" two; green appears twice because a key pairs
  // a word with a record's ID.
  EXPECT_EQ(tree.KeyCount(), 5);
  // Locks the record left current by the second append.
  ASSERT_EQ(cursor->GetCurrentRecord(record, true), 0);
  cursor->Fields().PutField(record, 1, TKuraValue::String("green green coffee"));
  cursor->ModifyRecord(record);
  // "green green coffee" gives green once and coffee, two keys in place of green and tea, so the
  // count stays at 5.
  EXPECT_EQ(tree.KeyCount(), 5);
  const int32_t id = int32_t(KuraGetInt(record.data() + 5, 6));
  TKuraIndexPosition position;
  // Keys hold the word upper-cased; the changed record now has COFFEE and no longer TEA.
  EXPECT_TRUE(tree.FindKey(TKuraTextIndexer::TextKey(1, "COFFEE", id).data(), position));
  EXPECT_FALSE(tree.FindKey(TKuraTextIndexer::TextKey(1, "TEA", id).data(), position));
  cursor->DeleteRecord(record);
  // Deleting the second record removes its two keys, leaving the first record's three.
  EXPECT_EQ(tree.KeyCount(), 3);
}

}  // namespace
}  // namespace kura
