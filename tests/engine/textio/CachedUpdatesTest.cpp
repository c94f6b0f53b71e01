// Cached updates through the table stream: a table copied into a cache
// (stream mode 1), changed there, and the changes written back (mode 2):
// inserts, updates with blobs, deletes, a record inserted and deleted again
// in the cache; records changed by someone else since they were cached
// fail with 8708 and go to the cache-error handler, whose answer decides.
#include <map>
#include <memory>

#include "engine/cursor/EKuraAbort.h"
#include "engine/cursor/TKuraCursor.h"
#include "engine/error/EKuraEngineError.h"
#include "engine/error/KuraErrorCodes.h"
#include "engine/records/TKuraRecord.h"
#include "engine/textio/TKuraCachedUpdates.h"
#include "engine/types/KuraValueCodec.h"
#include "tests/engine/textio/PeopleTables.h"
#include "tests/engine/textio/TextioFixture.h"
#include "tests/support/EngineErrorCode.h"

namespace kura {
namespace {

using test::AppendPerson;
using test::CodeOf;

// code -> name and memo ("" = NULL)
using TContents = std::map<int32_t, std::pair<std::string, std::string>>;

class CachedUpdatesTest : public test::TextioFixture {
 protected:
  CachedUpdatesTest() {
    for (const char* name : {"People", "Cache"}) Db.CreateTable(name, test::PeopleParams(true));
    People = std::make_unique<TKuraCursor>(Db, "People");
    People->OpenCursor();
    Cache =
        std::make_unique<TKuraCursor>(Db, "Cache", TKuraCursorOptions{.SuppressRecordIDs = true});
    Cache->OpenCursor();
  }
  ~CachedUpdatesTest() override {
    People->CloseCursor();
    Cache->CloseCursor();
  }

  // An edit of the record with this code, as the data layer makes it.
  static void Change(TKuraCursor& cursor, int32_t code, const std::string& name,
                     std::optional<std::string> memo = std::nullopt) {
    std::vector<uint8_t> record = OnCode(cursor, code);
    ASSERT_EQ(cursor.GetCurrentRecord(record, true), 0);
    cursor.Fields().PutField(record, 2, TKuraValue::String(name));
    if (memo) {
      cursor.OpenBlob(3, record, 2);
      cursor.TruncateBlob(3, record, 0);
      cursor.PutBlob(3, record, 0, {reinterpret_cast<const uint8_t*>(memo->data()), memo->size()});
    }
    cursor.ModifyRecord(record);
  }
  static void Remove(TKuraCursor& cursor, int32_t code) {
    std::vector<uint8_t> record = OnCode(cursor, code);
    cursor.DeleteRecord(record);
  }
  static std::vector<uint8_t> OnCode(TKuraCursor& cursor, int32_t code) {
    cursor.SetIndexPos(0);
    std::vector<uint8_t> values = cursor.NewRecordBuffer();
    cursor.Fields().PutField(values, 1, TKuraValue::Integer(code));
    EXPECT_TRUE(cursor.Find(values, false, 1)) << code;
    std::vector<uint8_t> record = cursor.NewRecordBuffer();
    cursor.GetCurrentRecord(record);
    return record;
  }
  static TContents Contents(TKuraCursor& cursor) {
    TContents out;
    const uint8_t index = cursor.IndexPos();
    cursor.SetIndexPos(0);
    cursor.SetToBegin();
    std::vector<uint8_t> record = cursor.NewRecordBuffer();
    while (cursor.GetNextRecord(record) == 0) {
      const std::vector<uint8_t> memo = cursor.ReadBlob(3, record);
      out[int32_t(cursor.Fields().GetField(record, 1).AsInt64())] = {
          std::string(cursor.Fields().GetField(record, 2).Text()),
          std::string(memo.begin(), memo.end())};
    }
    cursor.SetIndexPos(index);
    return out;
  }
  void FillPeople() {
    People->TableManager().EmptyTable();
    People->ForceRefresh();
    AppendPerson(*People, 1, "あおい", "一行目\r\n二行目");
    AppendPerson(*People, 2, "さくら");
    AppendPerson(*People, 3, "ひなた", "memo 3");
    AppendPerson(*People, 4, "ゆい");
    AppendPerson(*People, 5, "りん", "memo 5");
  }

  std::unique_ptr<TKuraCursor> People, Cache;
};

TEST_F(CachedUpdatesTest, PopulateCopiesRecordsWithTheirSourceNumbersAndHashes) {
  FillPeople();
  TKuraCachedUpdates::PopulateCachedUpdates(*People, *Cache);
  EXPECT_TRUE(Cache->CachedUpdates());
  EXPECT_EQ(Contents(*Cache), Contents(*People));
  TKuraDataFile& source = People->TableManager().DataFile();
  TKuraDataFile& cache = Cache->TableManager().DataFile();
  EXPECT_EQ(cache.GetLastAutoIncID(), source.GetLastAutoIncID());
  for (uint32_t n = 1; n <= cache.PhysicalRecordsUsed(); ++n) {
    std::vector<uint8_t> copy = cache.CreateRecord(), original = source.CreateRecord();
    cache.ReadRecord(n, copy);
    const auto from = uint32_t(KuraGetInt(copy.data() + TKuraRecord::NumberOffset, dtInteger));
    source.ReadRecord(from, original);
    EXPECT_EQ(copy[TKuraRecord::StatusOffset], KuraRecordLive);
    // record ID and hash as in the source slot it names
    EXPECT_TRUE(std::equal(copy.begin() + TKuraRecord::IDOffset, copy.begin() + 25,
                           original.begin() + TKuraRecord::IDOffset))
        << n;
  }
  // A second populate starts from an empty cache again.
  Remove(*People, 5);
  TKuraCachedUpdates::PopulateCachedUpdates(*People, *Cache);
  EXPECT_EQ(Contents(*Cache), Contents(*People));
}

TEST_F(CachedUpdatesTest, ApplyWritesEveryKindOfChangeBack) {
  FillPeople();
  People->SetIndexName("ByName");
  TKuraCachedUpdates::PopulateCachedUpdates(*People, *Cache);
  Change(*Cache, 2, "two", "新しいメモ");
  Change(*Cache, 3, "three", "");  // memo emptied
  Change(*Cache, 3, "three again");
  Remove(*Cache, 4);
  AppendPerson(*Cache, 6, "six", "memo 6");
  AppendPerson(*Cache, 7, "seven");
  Remove(*Cache, 7);  // inserted and deleted again: nothing to write
  TContents expected = Contents(*Cache);

  EXPECT_EQ(TKuraCachedUpdates::ApplyCachedUpdatesToCursor(*Cache, *People, true), 4);
  EXPECT_EQ(Contents(*People), expected);
  EXPECT_EQ(People->IndexName(), "ByName");  // the index is restored
  // The written records carry hashes of their own: they can be edited again.
  Change(*People, 6, "six again");
  Change(*People, 2, "two again");
  expected[6].first = "six again";
  expected[2].first = "two again";
  EXPECT_EQ(Contents(*People), expected);
  // The new record numbered on from the source's auto-increment values.
  std::vector<uint8_t> six = OnCode(*People, 6);
  EXPECT_EQ(People->Fields().GetField(six, 4).AsInt64(), 6);

  // A cursor not in cached-updates mode has nothing to apply.
  Cache->SetCachedUpdates(false);
  EXPECT_EQ(TKuraCachedUpdates::ApplyCachedUpdatesToCursor(*Cache, *People, true), 0);
}

// Record 1 changed and record 2 deleted by someone else after the cache was
// filled; the cache changes 1, deletes 2 and changes 3.
TEST_F(CachedUpdatesTest, ConflictsGoToTheCacheErrorHandler) {
  struct TCase {
    std::string Name;
    std::vector<TKuraErrorResponse> Responses;  // in turn; empty: no handler
    bool SendErrors;
    uint16_t Code;  // of the error that ends the apply (0 none; 1 silent abort)
    std::vector<std::pair<TKuraCacheOperation, bool>> Calls;
    std::string Name1, Name3;  // afterwards
  };
  const std::vector<TCase> cases = {
      {"fail", {erFail}, true, KURA_KEYORRECDELETED, {{coUpdate, false}}, "other", "ひなた"},
      {"abort", {erAbort}, true, 1, {{coUpdate, false}}, "other", "ひなた"},
      {"retry, then fail",
       {erRetry, erFail},
       true,
       KURA_KEYORRECDELETED,
       {{coUpdate, false}, {coUpdate, true}},
       "other",
       "ひなた"},
      {"errors not sent", {erAbort}, false, KURA_KEYORRECDELETED, {}, "other", "ひなた"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    FillPeople();
    TKuraCachedUpdates::PopulateCachedUpdates(*People, *Cache);
    Change(*People, 1, "other");
    Remove(*People, 2);
    Change(*Cache, 1, "mine");
    Remove(*Cache, 2);
    Change(*Cache, 3, "three");
    std::vector<std::pair<TKuraCacheOperation, bool>> calls;
    const TKuraCacheErrorHandler handler = [&](const TKuraCacheError& e) {
      calls.emplace_back(e.Operation, e.Retrying);
      EXPECT_EQ(e.Error.ErrorCode(), KURA_KEYORRECDELETED);
      EXPECT_EQ(People->Fields().GetField(e.OldRecord, 2).Text(), "other");
      EXPECT_EQ(People->Fields().GetField(e.Record, 2).Text(), "mine");
      return c.Responses[std::min(calls.size(), c.Responses.size()) - 1];
    };
    uint16_t code = 0;
    try {
      TKuraCachedUpdates::ApplyCachedUpdatesToCursor(*Cache, *People, c.SendErrors, handler);
    } catch (const EKuraEngineError& e) {
      code = e.ErrorCode();
    } catch (const EKuraAbort&) {
      code = 1;
    }
    EXPECT_EQ(code, c.Code);
    EXPECT_EQ(calls, c.Calls);
    const TContents now = Contents(*People);
    EXPECT_EQ(now.at(1).first, c.Name1);
    EXPECT_EQ(now.at(3).first, c.Name3);
  }
}

// A record locked by another cursor fails with 10258; the handler ends the
// other edit and asks for a retry, which writes the change.
TEST_F(CachedUpdatesTest, ARetryAfterTheLockWentWritesTheChange) {
  FillPeople();
  TKuraCachedUpdates::PopulateCachedUpdates(*People, *Cache);
  Change(*Cache, 3, "three");
  TKuraCursor other(Db, "People");
  other.OpenCursor();
  std::vector<uint8_t> held = OnCode(other, 3);
  ASSERT_EQ(other.GetCurrentRecord(held, true), 0);
  std::vector<std::pair<uint16_t, bool>> calls;
  const TKuraCacheErrorHandler handler = [&](const TKuraCacheError& e) {
    calls.emplace_back(e.Error.ErrorCode(), e.Retrying);
    other.CancelRecord();
    return erRetry;
  };
  EXPECT_EQ(TKuraCachedUpdates::ApplyCachedUpdatesToCursor(*Cache, *People, true, handler), 1);
  EXPECT_EQ(calls, (std::vector<std::pair<uint16_t, bool>>{{KURA_RECLOCKFAILED, false}}));
  EXPECT_EQ(Contents(*People).at(3).first, "three");
  other.CloseCursor();
}

// Deleting a record that someone else deleted already is reported as a
// delete (8708); the other changes wait behind it.
TEST_F(CachedUpdatesTest, ADeleteOfARecordDeletedElsewhereIsReportedAsADelete) {
  FillPeople();
  TKuraCachedUpdates::PopulateCachedUpdates(*People, *Cache);
  Remove(*People, 2);
  Remove(*Cache, 2);
  Change(*Cache, 3, "three");
  std::vector<TKuraCacheOperation> operations;
  const TKuraCacheErrorHandler handler = [&](const TKuraCacheError& e) {
    operations.push_back(e.Operation);
    EXPECT_EQ(e.Error.ErrorCode(), KURA_KEYORRECDELETED);
    return erAbort;
  };
  EXPECT_THROW(TKuraCachedUpdates::ApplyCachedUpdatesToCursor(*Cache, *People, true, handler),
               EKuraAbort);
  EXPECT_EQ(operations, std::vector<TKuraCacheOperation>{coDelete});
  EXPECT_EQ(Contents(*People).at(3).first, "ひなた");
}

}  // namespace
}  // namespace kura
