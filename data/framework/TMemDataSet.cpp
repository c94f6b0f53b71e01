/*
 * Keeps rows in a vector in insertion order, each tagged with an Id that is never reused. The
 * cursor is an index into that vector. Bookmarks carry the Id and are turned back into indexes
 * through a hash, which is rebuilt lazily after inserts, deletes and EmptyDataSet. When a filter
 * is active, every navigation and count step asks Accepted, which copies the row into a scratch
 * buffer for FilterRecord.
 */
#include "data/framework/TMemDataSet.h"

#include <algorithm>
#include <cstring>

#include "data/framework/DatabaseError.h"

namespace kura {

namespace {

// Valid only for buffers made by AllocRecordBuffer, which always creates a TMemRecordBuffer.
TMemRecordBuffer& Mem(TRecordBuffer& buffer) {
  return static_cast<TMemRecordBuffer&>(buffer);
}
const TMemRecordBuffer& Mem(const TRecordBuffer& buffer) {
  return static_cast<const TMemRecordBuffer&>(buffer);
}

}  // namespace

// Close may raise an error, and an exception escaping a destructor would terminate the program, so
// it is swallowed here.
TMemDataSet::~TMemDataSet() {
  try {
    Close();
  } catch (...) {
  }
}

// FNextId is kept, so bookmarks of removed rows never match later rows. Auto-increment restarts at
// 1.
void TMemDataSet::EmptyDataSet() {
  if (Active()) CheckBrowseMode();
  FRows.clear();
  FLastAutoInc = 0;
  FIndexValid = false;
  FCursor = -1;
  if (Active()) {
    CursorPosChanged();
    First();
  }
}

void TMemDataSet::InternalOpen() {
  if (FieldDefs().Count() == 0) DatabaseError(SMsg::NoFieldDefs);
  CheckFilterSupported();
  // Rows kept across Close and Open are fitted to the current column count, so a column added
  // since then reads as NULL.
  for (TRow& row : FRows) row.Values.resize(static_cast<size_t>(FieldDefs().Count()));
  FCursor = -1;
}

void TMemDataSet::InternalClose() {
  FCursor = -1;
}

std::unique_ptr<TRecordBuffer> TMemDataSet::AllocRecordBuffer() {
  return std::make_unique<TMemRecordBuffer>();
}

void TMemDataSet::InternalInitRecord(TRecordBuffer& buffer) {
  Mem(buffer).Values.assign(static_cast<size_t>(FieldDefs().Count()), QVariant());
}

// The bookmark is the raw bytes of the Id in host byte order. IndexOfBookmark reads it back the
// same way.
TBookmark TMemDataSet::MakeBookmark(quint64 id) {
  return TBookmark(reinterpret_cast<const char*>(&id), sizeof id);
}

int TMemDataSet::IndexOfBookmark(const TBookmark& bookmark) const {
  if (bookmark.size() != static_cast<qsizetype>(sizeof(quint64))) return -1;
  quint64 id = 0;
  std::memcpy(&id, bookmark.constData(), sizeof id);
  // Rebuilt here on demand, after any change that cleared FIndexValid. The cache is mutable
  // because lookups run from const methods.
  if (!FIndexValid) {
    FIndexOfId.clear();
    for (int i = 0; i < RowCount(); ++i) FIndexOfId.insert(FRows[static_cast<size_t>(i)].Id, i);
    FIndexValid = true;
  }
  return FIndexOfId.value(id, -1);
}

// Copies the row into FScratch because FilterRecord works on a record buffer, not on a row.
bool TMemDataSet::Accepted(int index) {
  if (!FilterActive()) return true;
  FScratch.Values = FRows[static_cast<size_t>(index)].Values;
  return FilterRecord(FScratch);
}

void TMemDataSet::ReadRow(int index, TRecordBuffer& buffer) const {
  const TRow& row = FRows[static_cast<size_t>(index)];
  Mem(buffer).Values = row.Values;
  buffer.Flag = TBookmarkFlag::bfCurrent;
  buffer.Bookmark = MakeBookmark(row.Id);
  buffer.RecNo = 0;  // computed on demand by GetRecNo
}

TGetResult TMemDataSet::GetRecord(TRecordBuffer& buffer, TGetMode mode, bool) {
  const int n = RowCount();
  int i = FCursor;
  switch (mode) {
    case TGetMode::gmCurrent:
      // A cursor before the first row gives BOF. A cursor past the last row, or on a rejected row,
      // gives EOF.
      if (i < 0 || i >= n || !Accepted(i)) return i < 0 ? TGetResult::grBOF : TGetResult::grEOF;
      break;
    case TGetMode::gmNext:
      // For example, with the cursor at -1, three rows and row 0 rejected, the scan starts at 0,
      // stops at 1 and leaves the cursor on 1.
      for (i = std::max(i + 1, 0); i < n && !Accepted(i); ++i) {
      }
      FCursor = std::min(i, n);
      if (i >= n) return TGetResult::grEOF;
      break;
    case TGetMode::gmPrior:
      // From the crack after the last row (cursor = 3 with three rows), the scan starts at row 2.
      for (i = std::min(i, n) - 1; i >= 0 && !Accepted(i); --i) {
      }
      FCursor = std::max(i, -1);
      if (i < 0) return TGetResult::grBOF;
      break;
  }
  ReadRow(i, buffer);
  return TGetResult::grOK;
}

bool TMemDataSet::GetFieldData(const TField& field, const TRecordBuffer& buffer,
                               QVariant& native) const {
  const auto& values = Mem(buffer).Values;
  // FieldNo is 1-based; the values vector is 0-based.
  const auto index = static_cast<size_t>(field.FieldNo() - 1);
  // A column past the end of the buffer, or an invalid QVariant, reads as NULL.
  if (index >= values.size()) return false;
  native = values[index];
  return native.isValid();
}

void TMemDataSet::SetFieldData(const TField& field, TRecordBuffer& buffer, const QVariant& native) {
  auto& values = Mem(buffer).Values;
  const auto index = static_cast<size_t>(field.FieldNo() - 1);
  if (index >= values.size()) values.resize(index + 1);
  values[index] = native;
}

void TMemDataSet::InternalSetToRecord(const TRecordBuffer& buffer) {
  InternalGotoBookmark(buffer.Bookmark);
}

void TMemDataSet::InternalGotoBookmark(const TBookmark& bookmark) {
  const int index = IndexOfBookmark(bookmark);
  if (index < 0) DatabaseError(SMsg::RecordNotFound);
  FCursor = index;
}

bool TMemDataSet::InternalBookmarkValid(const TBookmark& bookmark) {
  return IndexOfBookmark(bookmark) >= 0;
}

int TMemDataSet::InternalCompareBookmarks(const TBookmark& a, const TBookmark& b) {
  const int ia = IndexOfBookmark(a), ib = IndexOfBookmark(b);
  if (ia >= 0 && ib >= 0) return (ia > ib) - (ia < ib);
  // When either bookmark no longer names a row, the comparison falls back to the bytes, so the
  // ordering stays consistent.
  return a == b ? 0 : (a < b ? -1 : 1);
}

void TMemDataSet::InternalEdit(TRecordBuffer& buffer) {
  if (FCursor < 0 || FCursor >= RowCount()) DatabaseError(SMsg::RecordNotFound);
  ReadRow(FCursor, buffer);
}

void TMemDataSet::InternalPost(TRecordBuffer& buffer, bool inserting) {
  // A copy is fitted to the column count, so the buffer itself is left unchanged.
  std::vector<QVariant> values = Mem(buffer).Values;
  values.resize(static_cast<size_t>(FieldDefs().Count()));
  if (!inserting) {
    if (FCursor < 0 || FCursor >= RowCount()) DatabaseError(SMsg::RecordNotFound);
    FRows[static_cast<size_t>(FCursor)].Values = std::move(values);
    return;
  }
  AssignAutoIncValues(values);
  // An append (bfEOF) goes to the end. Otherwise the row goes in before the cursor's row, with the
  // cursor clamped: -1 becomes 0 and 3 (with three rows) becomes 3.
  const int at =
      buffer.Flag == TBookmarkFlag::bfEOF ? RowCount() : std::clamp(FCursor, 0, RowCount());
  FRows.insert(FRows.begin() + at, TRow{FNextId++, std::move(values)});
  FIndexValid = false;
  FCursor = at;
}

void TMemDataSet::AssignAutoIncValues(std::vector<QVariant>& values) {
  for (const auto& def : FieldDefs()) {
    if (def->DataType() != TFieldType::ftAutoInc) continue;
    QVariant& value = values[static_cast<size_t>(def->FieldNo() - 1)];
    // With the largest value so far at 5, a NULL gets 6. An explicit 10 raises the counter, so the
    // next NULL gets 11.
    if (!value.isValid()) value = QVariant::fromValue<qlonglong>(FLastAutoInc + 1);
    FLastAutoInc = std::max(FLastAutoInc, value.toLongLong());
  }
}

void TMemDataSet::InternalDelete() {
  if (FCursor < 0 || FCursor >= RowCount()) DatabaseError(SMsg::RecordNotFound);
  // The cursor stays at the same index. It now names the row that followed, or the crack after the
  // last row when the last row was deleted.
  FRows.erase(FRows.begin() + FCursor);
  FIndexValid = false;
}

int TMemDataSet::GetRecordCount() {
  if (!FilterActive()) return RowCount();
  int count = 0;
  for (int i = 0; i < RowCount(); ++i) count += Accepted(i) ? 1 : 0;
  return count;
}

int TMemDataSet::GetRecNo(const TRecordBuffer& buffer) {
  // Buffers not on a current row have no record number.
  if (buffer.Flag != TBookmarkFlag::bfCurrent) return 0;
  const int index = IndexOfBookmark(buffer.Bookmark);
  if (index < 0) return -1;
  if (!FilterActive()) return index + 1;
  int recNo = 0;
  // Counts the accepted rows up to and including this one.
  for (int i = 0; i <= index; ++i) recNo += Accepted(i) ? 1 : 0;
  return recNo;
}

bool TMemDataSet::InternalSetRecNo(int recNo) {
  // recNo is 1-based among the accepted rows. Zero or a negative number finds nothing.
  for (int i = 0, seen = 0; i < RowCount() && recNo > 0; ++i) {
    if (Accepted(i) && ++seen == recNo) {
      FCursor = i;
      return true;
    }
  }
  return false;
}

void TMemDataSet::FilterChanged() {
  CheckFilterSupported();
}

void TMemDataSet::CheckFilterSupported() const {
  // Only an active, non-blank filter expression is refused. An OnFilterRecord handler alone passes
  // this check.
  if (FilterActive() && !Filter().trimmed().isEmpty()) DatabaseError(SMsg::FilterNotSupported);
}

}  // namespace kura
