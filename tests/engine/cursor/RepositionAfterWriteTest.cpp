// Where a write with refresh leaves the cursor: on the written record when
// it is visible, exactly where the change check would put it (position,
// record number, bookmark, current image), with Next and Prior going to
// the record's neighbours in the view. In every order, for keys at either
// end and between, equal to others (a non-unique index), under a range or
// a filter that lets the record through or hides it, in a transaction,
// and for a change that moves the record in the order. Another process
// reads the same rows in the same order.
#include <functional>
#include <ostream>

#include "CursorFixture.h"

namespace kura {
namespace {

struct TWriteCase {
  const char* Name;
  const char* Index;  // "" primary, "*" physical order
  std::function<void(TKuraCursor&)> View;  // range or filter, may be empty
  test::TRow Row;      // appended, or the new values of record Code
  bool Modify = false;
  bool InTransaction = false;
};

// The cursor's position as its callers can see it without moving it.
struct TSeen {
  bool Bof = false;
  bool Eof = false;
  uint32_t Physical = 0;
  int32_t RecordNumber = 0;
  std::vector<uint8_t> Bookmark;
  std::vector<uint8_t> Current;
  bool operator==(const TSeen&) const = default;
};

void PrintTo(const TSeen& seen, std::ostream* out) {
  *out << "bof " << seen.Bof << " eof " << seen.Eof << " slot " << seen.Physical << " number "
       << seen.RecordNumber << " bookmark " << seen.Bookmark.size() << " bytes";
}

class RepositionAfterWriteTest : public test::CursorTest {
 protected:
  // Codes 10..80; names and amounts repeat, and two amounts are null.
  static void Fill(TKuraCursor& cursor) {
    const char* names[] = {"b", "a", "c", "b", "a", "d", "b", "c"};
    const std::optional<int32_t> amounts[] = {5, std::nullopt, 3, 5, 7, 3, std::nullopt, 1};
    for (int i = 0; i < 8; ++i) Append(cursor, {(i + 1) * 10, names[i], amounts[i], ""});
  }

  static TSeen See(TKuraCursor& cursor) {
    return {cursor.Bof(), cursor.Eof(), cursor.PhysicalRecordNumber(), cursor.GetRecordNumber(),
            cursor.GetBookmark(), cursor.CurrentRecord()};
  }

  static void Write(TKuraCursor& cursor, const TWriteCase& c) {
    if (!c.Modify) return Append(cursor, c.Row);
    std::vector<uint8_t> record = cursor.NewRecordBuffer();
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record) == 0 && CodeIn(cursor, record) != c.Row.Code) {
    }
    ASSERT_EQ(cursor.GetCurrentRecord(record, true), 0);
    const std::vector<uint8_t> values = Record(cursor, c.Row);
    for (size_t field = 2; field <= 3; ++field) {
      cursor.Fields().PutField(record, field, cursor.Fields().GetField(values, field));
    }
    cursor.ModifyRecord(record);
  }

  // A fresh table in its own folder, filled, viewed as the case says, and
  // the case's write made through the cursor returned.
  struct TScene {
    test::TempDir Dir;
    test::TEngine Engine{Dir.Path().string()};
    std::unique_ptr<TKuraCursor> Cursor;
  };
  static std::unique_ptr<TScene> Scene(const TWriteCase& c) {
    auto scene = std::make_unique<TScene>();
    scene->Engine.Database->CreateTable("sample", test::SampleParams());
    scene->Cursor = scene->Engine.Open();
    TKuraCursor& cursor = *scene->Cursor;
    Fill(cursor);
    if (std::string(c.Index) == "*") {
      cursor.SetIndexPos(TKuraCursor::PhysicalOrder);
    } else {
      cursor.SetIndexName(c.Index);
    }
    if (c.View) c.View(cursor);
    if (c.InTransaction) scene->Engine.Database->StartTransaction();
    Write(cursor, c);
    return scene;
  }
};

TKuraCursorRange PrimaryRange(TKuraCursor& cursor, int32_t from, int32_t to) {
  std::vector<uint8_t> record = cursor.NewRecordBuffer();
  TKuraCursorRange range;
  cursor.Fields().PutField(record, 1, TKuraValue::Integer(from));
  range.BeginKey = cursor.GetKeyValues(record);
  range.BeginLength = range.BeginKey.size();
  cursor.Fields().PutField(record, 1, TKuraValue::Integer(to));
  range.EndKey = cursor.GetKeyValues(record);
  range.EndLength = range.EndKey.size();
  return range;
}

TEST_F(RepositionAfterWriteTest, LandsWhereTheChangeCheckPutsItAndStepsToTheNeighbours) {
  const auto range = [](int32_t from, int32_t to) {
    return [from, to](TKuraCursor& c) { c.SetRange(PrimaryRange(c, from, to)); };
  };
  const auto filter = [](const char* text) {
    return [text](TKuraCursor& c) { c.ActivateFilter(c.AddFilter(text)); };
  };
  const TWriteCase cases[] = {
      {"primary, between", "", {}, {45, "x", 2, ""}},
      {"primary, first", "", {}, {5, "x", 2, ""}},
      {"primary, last", "", {}, {90, "x", 2, ""}},
      {"equal name", "ByName", {}, {45, "b", 2, ""}},
      {"equal name, other case", "ByNameNoCase", {}, {45, "B", 2, ""}},
      {"descending, null amount", "ByAmountDesc", {}, {45, "x", std::nullopt, ""}},
      {"descending, equal amount", "ByAmountDesc", {}, {45, "x", 5, ""}},
      {"unique tag", "UniqueTag", {}, {45, "x", 2, "T00"}},
      {"physical order", "*", {}, {45, "x", 2, ""}},
      {"range holds it", "", range(20, 60), {45, "x", 2, ""}},
      {"range leaves it out", "", range(20, 40), {45, "x", 2, ""}},
      {"filter lets it through", "ByName", filter("Code > 30"), {45, "b", 2, ""}},
      {"filter hides it", "ByName", filter("Code > 50"), {45, "b", 2, ""}},
      {"in a transaction", "ByName", {}, {45, "a", 2, ""}, false, true},
      {"change moves it last", "ByName", {}, {30, "z", 3, ""}, true},
      {"change moves it first", "ByAmountDesc", {}, {30, "c", 99, ""}, true},
      {"change under a filter", "ByName", filter("Code > 20"), {30, "a", 3, ""}, true},
      {"physical order, change", "*", {}, {30, "z", 3, ""}, true},
      {"physical order, change in a transaction", "*", {}, {30, "z", 3, ""}, true, true},
      {"physical order, change, last", "*", {}, {80, "z", 3, ""}, true},
      {"physical order, change under a filter", "*", filter("Code > 20"), {30, "a", 3, ""}, true},
      {"physical order, change the filter hides", "*", filter("Amount < 50"), {30, "a", 99, ""},
       true},
  };
  for (const TWriteCase& c : cases) {
    SCOPED_TRACE(c.Name);
    {
      // The position the write left, then the one the change check finds.
      std::unique_ptr<TScene> scene = Scene(c);
      const TSeen written = See(*scene->Cursor);
      scene->Cursor->ForceRefresh();
      EXPECT_EQ(written, See(*scene->Cursor));
      EXPECT_EQ(IndexesMatchRecords(*scene->Cursor), "");
    }
    // The same write again; from where it left the cursor, one step each
    // way goes to the record's neighbours in the visible order.
    std::unique_ptr<TScene> scene = Scene(c);
    TKuraCursor& cursor = *scene->Cursor;
    if (cursor.Bof() || cursor.Eof()) continue;  // hidden: the check above covers it
    const int32_t at = cursor.GetRecordNumber();
    const int32_t code = CodeIn(cursor, cursor.CurrentRecord());
    std::unique_ptr<TKuraCursor> reader = scene->Engine.Open();
    if (std::string(c.Index) == "*") {
      reader->SetIndexPos(TKuraCursor::PhysicalOrder);
    } else {
      reader->SetIndexName(c.Index);
    }
    if (c.View) c.View(*reader);
    const std::vector<int32_t> order = Codes(*reader);
    if (!c.InTransaction) {
      // Another process reads the same rows in the same order.
      test::TEngine other(scene->Dir.Path().string());
      std::unique_ptr<TKuraCursor> theirs = other.Open();
      if (std::string(c.Index) == "*") {
        theirs->SetIndexPos(TKuraCursor::PhysicalOrder);
      } else {
        theirs->SetIndexName(c.Index);
      }
      if (c.View) c.View(*theirs);
      EXPECT_EQ(Codes(*theirs), order);
      EXPECT_EQ(IndexesMatchRecords(*theirs), "");
    }
    ASSERT_GE(at, 1);
    ASSERT_LE(size_t(at), order.size());
    EXPECT_EQ(order[size_t(at) - 1], code);
    std::vector<uint8_t> record = cursor.NewRecordBuffer();
    if (size_t(at) < order.size()) {
      ASSERT_EQ(cursor.GetNextRecord(record), 0);
      EXPECT_EQ(CodeIn(cursor, record), order[size_t(at)]);
      ASSERT_EQ(cursor.GetPriorRecord(record), 0);
      EXPECT_EQ(CodeIn(cursor, record), code);
    } else {
      EXPECT_EQ(cursor.GetNextRecord(record), KURA_EOF);
      ASSERT_EQ(cursor.GetPriorRecord(record), 0);
      EXPECT_EQ(CodeIn(cursor, record), code);
    }
    if (at > 1) {
      ASSERT_EQ(cursor.GetPriorRecord(record), 0);
      EXPECT_EQ(CodeIn(cursor, record), order[size_t(at) - 2]);
    } else {
      EXPECT_EQ(cursor.GetPriorRecord(record), KURA_BOF);
    }
  }
}

}  // namespace
}  // namespace kura
