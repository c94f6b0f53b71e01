// Model-based test of two processes writing one table, with transactions:
// random appends in key order (each process's inserts go on along the
// primary index's right edge), inserts below the last key, edits by key
// and by slot (EditPhysicalRecord, as UPDATE takes its rows), deletes, and
// transactions of either process, committed (durable or not) or rolled
// back, under either lock protocol. Both processes keep the table open
// with small caches, so each works from cached blocks and pages between
// its change checks. After a refresh each process must see the model: its
// records in key order with their fields, the descending index walked
// either way in amount order, and indexes that match the records.
//
// The other process is a second engine instance on the folder, which
// locks like one. While one process is inside a transaction the other
// does not write (it would wait for the transaction's locks).
#include <algorithm>
#include <map>
#include <random>

#include "CursorFixture.h"

namespace kura {
namespace {

struct TValue {
  std::string Name;
  int32_t Amount = 0;
};
using TModel = std::map<int32_t, TValue>;

// One process: its engine, a cursor on the primary index and a cursor in
// physical order (as DML statements open theirs).
struct TProcess {
  explicit TProcess(test::TEngine& engine) : Engine(engine) {
    Keyed = engine.Open();
    TKuraCursorOptions options;
    options.SourceTable = true;
    Physical = engine.Open("sample", options);
    TKuraTableManager& table = Keyed->TableManager();
    table.DataFile().SetBufferSettings(8u * Keyed->RecordSize(), 8);
    table.IndexFile().SetBufferSettings(6u * 4096, 6);
  }
  test::TEngine& Engine;
  std::unique_ptr<TKuraCursor> Keyed;
  std::unique_ptr<TKuraCursor> Physical;
};

class TransactionModelTest : public test::CursorTest {
 protected:
  static bool Edit(TKuraCursor& cursor, int32_t code, const TValue& value) {
    cursor.Refresh();
    if (!cursor.SetToKey(Key(cursor, code))) return false;
    std::vector<uint8_t> record = cursor.NewRecordBuffer();
    if (cursor.GetCurrentRecord(record) != 0 || cursor.GetCurrentRecord(record, true) != 0) {
      return false;
    }
    cursor.Fields().PutField(record, 2, TKuraValue::String(value.Name));
    cursor.Fields().PutField(record, 3, TKuraValue::Integer(value.Amount));
    cursor.ModifyRecord(record);
    return true;
  }
  // Slot n's record renamed, its amount counted up; its code, 0 for a free slot.
  static int32_t EditSlot(TKuraCursor& cursor, uint32_t n, const std::string& name, TModel& model) {
    cursor.Refresh();
    std::vector<uint8_t> record = cursor.NewRecordBuffer();
    if (!cursor.EditPhysicalRecord(n, record)) return 0;
    const int32_t code = CodeIn(cursor, record);
    const TValue value{name, model.at(code).Amount + 1};
    cursor.Fields().PutField(record, 2, TKuraValue::String(value.Name));
    cursor.Fields().PutField(record, 3, TKuraValue::Integer(value.Amount));
    cursor.ModifyRecord(record);
    model[code] = value;
    return code;
  }
  static void Delete(TKuraCursor& cursor, int32_t code) {
    cursor.Refresh();
    ASSERT_TRUE(cursor.SetToKey(Key(cursor, code)));
    std::vector<uint8_t> record = cursor.NewRecordBuffer();
    ASSERT_EQ(cursor.GetCurrentRecord(record), 0);
    cursor.DeleteRecord(record);
  }

  // What `cursor`'s process sees after a refresh, against the model.
  static void ExpectModel(TKuraCursor& cursor, const TModel& model) {
    cursor.Refresh();
    std::vector<int32_t> codes;
    for (const auto& entry : model) codes.push_back(entry.first);
    ASSERT_EQ(Codes(cursor), codes);
    std::vector<uint8_t> record = cursor.NewRecordBuffer();
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record) == 0) {
      const TValue& value = model.at(CodeIn(cursor, record));
      ASSERT_EQ(NameOf(cursor, record), value.Name) << CodeIn(cursor, record);
      ASSERT_EQ(cursor.Fields().GetField(record, 3).AsInt64(), value.Amount);
    }
    cursor.SetIndexName("ByAmountDesc");
    const std::vector<int32_t> forward = Codes(cursor);
    std::vector<int32_t> backward = Codes(cursor, true);
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(forward, backward);
    std::vector<int32_t> amounts;
    for (const int32_t code : forward) amounts.push_back(model.at(code).Amount);
    EXPECT_TRUE(std::is_sorted(amounts.rbegin(), amounts.rend()));
    EXPECT_EQ(forward.size(), model.size());
    cursor.SetIndexPos(0);
    EXPECT_EQ(IndexesMatchRecords(cursor), "");
  }

  void Run(uint32_t seed);
};

void TransactionModelTest::Run(uint32_t seed) {
  std::mt19937 random(seed);
  test::TEngine otherEngine(Dir.Path().string());
  TProcess processes[2] = {TProcess(Main), TProcess(otherEngine)};
  TModel model;
  TModel atStart;  // the model when the open transaction started
  int32_t last = 0, lastAtStart = 0;
  int inTransaction = -1;  // the process inside one, -1 = none
  for (int step = 0; step < 400; ++step) {
    SCOPED_TRACE(testing::Message() << "seed " << seed << " step " << step);
    const int who = int(random() % 2);
    if (inTransaction >= 0 && who != inTransaction) continue;
    TProcess& p = processes[who];
    const std::string name = "s" + std::to_string(step);
    switch (random() % 9) {
      case 0:
      case 1:  // appends in key order
        for (int n = 1 + int(random() % 4); n > 0; --n) {
          last += 1 + int32_t(random() % 3);
          Append(*p.Keyed, {last, name, who, ""});
          model[last] = {name, who};
        }
        break;
      case 2: {  // an insert below the last key
        const int32_t code = 1 + int32_t(random() % uint32_t(last + 1));
        if (model.count(code) != 0) break;
        Append(*p.Keyed, {code, name, 7, ""});
        model[code] = {name, 7};
        last = std::max(last, code);
        break;
      }
      case 3:
      case 4: {  // an edit by key
        if (model.empty()) break;
        const int32_t code = std::next(model.begin(), long(random() % model.size()))->first;
        const TValue value{name, int32_t(random() % 50)};
        ASSERT_TRUE(Edit(*p.Keyed, code, value));
        model[code] = value;
        break;
      }
      case 5: {  // an edit by slot
        const uint32_t used = p.Keyed->TableManager().DataFile().PhysicalRecordsUsed();
        if (used > 0) EditSlot(*p.Physical, 1 + random() % used, name, model);
        break;
      }
      case 6: {
        if (model.empty()) break;
        const int32_t code = std::next(model.begin(), long(random() % model.size()))->first;
        Delete(*p.Keyed, code);
        model.erase(code);
        break;
      }
      case 7:  // a transaction starts, commits or rolls back
        if (inTransaction < 0) {
          p.Engine.Database->StartTransaction();
          inTransaction = who;
          atStart = model;
          lastAtStart = last;
        } else if (random() % 3 == 0) {
          p.Engine.Database->RollbackTransaction();
          inTransaction = -1;
          model = atStart;
          last = lastAtStart;
        } else {
          p.Engine.Database->CommitTransaction(random() % 2 == 0, true);
          inTransaction = -1;
        }
        break;
      case 8:
        p.Engine.Session->SetLockProtocol(random() % 2 ? lpOptimistic : lpPessimistic);
        break;
    }
    for (int seer = 0; seer < 2 && step % 5 == 0; ++seer) {
      if (inTransaction < 0 || inTransaction == seer) ExpectModel(*processes[seer].Keyed, model);
    }
    if (HasFailure()) return;
  }
  if (inTransaction >= 0) processes[inTransaction].Engine.Database->CommitTransaction(true, true);
  for (TProcess& p : processes) ExpectModel(*p.Keyed, model);
}

TEST_F(TransactionModelTest, TwoProcessesSeeWhatTheOtherCommitted) {
  for (uint32_t seed = 1; seed <= 16 && !HasFailure(); ++seed) {
    Cursor->CloseCursor();
    Main.Database->DeleteTable("sample");
    Main.Database->CreateTable("sample", test::SampleParams());
    Cursor = Main.Open();
    Run(seed);
  }
}

}  // namespace
}  // namespace kura
