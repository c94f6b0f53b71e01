// Blob fields through the cursor's blob buffers (with a full-text index
// over a memo), a table whose index file went missing, and writes inside
// a transaction, where the update stamps stand still.
#include <filesystem>

#include "CursorFixture.h"

namespace kura {
namespace {

using test::CodeOf;
using test::TRow;

class BlobAndRecoveryTest : public test::CursorTest {
 protected:
  // The primary index is on field 1, and the full-text index covers field 2, the memo.
  std::unique_ptr<TKuraCursor> MemoTable() {
    TKuraTableCreateParams params;
    params.Fields = {test::FieldDef("Code", 6), test::FieldDef("Notes", 3)};
    params.Fields[1].SubType = 22;
    params.Primary = test::IndexDef("", 1, true);
    params.TextIndexFields = {2};
    Main.Database->CreateTable("memos", params);
    return Main.Open("memos");
  }
  // Truncating to length 0 before writing at offset 0 replaces the whole old memo, even when the
  // new text is shorter.
  static void Write(TKuraCursor& cursor, std::vector<uint8_t>& record, const std::string& text) {
    cursor.OpenBlob(2, record, 2);
    cursor.TruncateBlob(2, record, 0);
    cursor.PutBlob(2, record, 0,
                   std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  }
  static std::string Read(TKuraCursor& cursor, std::vector<uint8_t>& record) {
    // OpenBlob in mode 0 gives the memo's size, so the buffer is sized before the read. FreeBlob
    // then releases the blob buffer.
    const uint32_t size = cursor.OpenBlob(2, record, 0);
    std::string text(size, '\0');
    cursor.GetBlob(2, record, 0, std::span(reinterpret_cast<uint8_t*>(text.data()), text.size()));
    cursor.FreeBlob(2, record);
    return text;
  }
};

TEST_F(BlobAndRecoveryTest, MemoTravelsThroughInsertChangeAndDelete) {
  auto cursor = MemoTable();
  TKuraIndexTree words(cursor->TableManager().IndexFile(), TKuraCursor::TextIndexPos);
  std::vector<uint8_t> record = cursor->NewRecordBuffer();
  cursor->InitRecord(record);
  cursor->Fields().PutField(record, 1, TKuraValue::Integer(1));
  Write(*cursor, record, "alpha bravo charlie delta echo");
  cursor->AppendRecord(record);
  cursor->FreeBlob(2, record);
  // The full-text index holds one key per word: 5 words give 5 keys.
  EXPECT_EQ(words.KeyCount(), 5);

  auto reader = Main.Open("memos");
  std::vector<uint8_t> seen = reader->NewRecordBuffer();
  reader->SetToBegin();
  ASSERT_EQ(reader->GetNextRecord(seen), 0);
  EXPECT_EQ(Read(*reader, seen), "alpha bravo charlie delta echo");

  // Passing true locks the record before it is changed.
  ASSERT_EQ(cursor->GetCurrentRecord(record, true), 0);
  Write(*cursor, record, "echo foxtrot");
  cursor->ModifyRecord(record);
  cursor->FreeBlob(2, record);
  // After the change only "echo" and "foxtrot" remain as keys.
  EXPECT_EQ(words.KeyCount(), 2);
  ASSERT_EQ(reader->GetCurrentRecord(seen), 0);
  EXPECT_EQ(Read(*reader, seen), "echo foxtrot");

  ASSERT_EQ(cursor->GetCurrentRecord(record), 0);
  cursor->DeleteRecord(record);
  EXPECT_EQ(words.KeyCount(), 0);
  // The reader's record is gone, so it gets KURA_NOCURRREC.
  EXPECT_EQ(reader->GetCurrentRecord(seen), KURA_NOCURRREC);
}

TEST_F(BlobAndRecoveryTest, ClonedRecordGetsItsOwnBlobCopy) {
  auto cursor = MemoTable();
  std::vector<uint8_t> record = cursor->NewRecordBuffer();
  cursor->InitRecord(record);
  cursor->Fields().PutField(record, 1, TKuraValue::Integer(1));
  Write(*cursor, record, "shared words");
  cursor->AppendRecord(record);
  cursor->FreeBlob(2, record);
  std::vector<uint8_t> clone = cursor->NewRecordBuffer();
  // The clone gets its own copy of the memo. Its code is changed to 2 because the primary index is
  // unique.
  ASSERT_EQ(cursor->CloneCurrentRecord(clone), 0);
  cursor->Fields().PutField(clone, 1, TKuraValue::Integer(2));
  cursor->AppendRecord(clone);
  cursor->FreeAllBlobs();
  // Changing the original leaves the copy alone.
  cursor->SetToBegin();
  ASSERT_EQ(cursor->GetNextRecord(record), 0);
  ASSERT_EQ(cursor->GetCurrentRecord(record, true), 0);
  Write(*cursor, record, "changed");
  cursor->ModifyRecord(record);
  cursor->FreeBlob(2, record);
  // In primary order the record after code 1 is the clone, which still has the original text.
  ASSERT_EQ(cursor->GetNextRecord(clone), 0);
  EXPECT_EQ(Read(*cursor, clone), "shared words");
}

TEST_F(BlobAndRecoveryTest, MissingIndexFileIsRebuiltFromTheRecords) {
  for (int32_t code : {5, 3, 9, 1}) Append({code, "n", 1, ""});
  // The cursor is closed and released before the index file is removed.
  Cursor->CloseCursor();
  Cursor.reset();
  std::filesystem::remove(Dir.Path() / "sample.idx");
  // The index file comes back with only the automatic primary index (on
  // the record ID), so the order is the order of insertion.
  auto cursor = Main.Open();
  EXPECT_EQ(Codes(*cursor), (std::vector<int32_t>{5, 3, 9, 1}));
  EXPECT_EQ(cursor->GetRecordCount(), 4);
  // The rebuilt index file has no "ByName" index.
  EXPECT_EQ(CodeOf([&] { cursor->SetIndexName("ByName"); }), KURA_INVALIDINDEXNAME);
  // A second open must find the keys once, not twice, so IndexesMatchRecords reports no
  // difference.
  auto second = Main.Open();  // a second open must not insert the keys again
  EXPECT_EQ(Codes(*second), (std::vector<int32_t>{5, 3, 9, 1}));
  EXPECT_EQ(IndexesMatchRecords(*second), "");
}

TEST_F(BlobAndRecoveryTest, CursorsFollowWritesInsideATransaction) {
  for (int32_t code = 1; code <= 4; ++code) Append({code, "n", 1, ""});
  auto other = Main.Open();
  // The other cursor rests on code 3, which is then deleted inside the transaction.
  ASSERT_TRUE(other->SetToKey(Key(*other, 3)));
  Main.Database->StartTransaction();
  std::vector<uint8_t> record = Cursor->NewRecordBuffer();
  ASSERT_TRUE(Cursor->SetToKey(Key(*Cursor, 3)));
  ASSERT_EQ(Cursor->GetCurrentRecord(record), 0);
  Cursor->DeleteRecord(record);
  for (int32_t code = 10; code < 60; ++code) Append({code, "m", 1, ""});
  EXPECT_EQ(other->GetCurrentRecord(record), 0);
  // Once its record is deleted, the other cursor moves on to code 4.
  EXPECT_EQ(CodeIn(*other, record), 4);
  // In physical order the last record is one of the slots appended inside the transaction.
  Cursor->SetIndexPos(TKuraCursor::PhysicalOrder);
  Cursor->SetToEnd();
  ASSERT_EQ(Cursor->GetPriorRecord(record), 0);  // a slot the rollback takes away
  Main.Database->RollbackTransaction();
  EXPECT_EQ(Codes(*other), (std::vector<int32_t>{1, 2, 3, 4}));
  // The rollback removes the slot the cursor rested on, so it ends at KURA_EOF. Its buffer then
  // holds code 4, the last record in physical order that remains.
  EXPECT_EQ(Cursor->GetCurrentRecord(record), KURA_EOF);
  EXPECT_EQ(CodeIn(*Cursor, Cursor->CurrentRecord()), 4);
  EXPECT_EQ(Codes(*Cursor), (std::vector<int32_t>{1, 2, 3, 4}));
}

}  // namespace
}  // namespace kura
