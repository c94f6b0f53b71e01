// TMemDataSet: a client-side table of rows held in memory, for tests and
// small lists. Its columns are the FieldDefs set before opening; its rows
// stay across Close and Open until EmptyDataSet.
//
// Rows are kept in insertion order (an insert goes before the cursor's row,
// an append after the last). Each row has an ID that is never reused; the
// bookmark is that ID (8 bytes), so bookmarks survive inserts and deletes
// of other rows. The cursor is a row index, -1 for the crack before the
// first row and the row count for the crack after the last.
//
// Auto-increment columns get the next number (one more than the largest
// given so far) when a new row is posted without a value.
//
// Filtering: OnFilterRecord is honoured; filter expressions need the
// engine's expression language and are refused.
#pragma once

#include <QHash>
#include <vector>

#include "data/framework/TDataSet.h"
#include "data/framework/TMemRecordBuffer.h"

namespace kura {

class TMemDataSet : public TDataSet {
 public:
  TMemDataSet() = default;
  ~TMemDataSet() override;

  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value) { FReadOnly = value; }
  bool CanModify() const override { return !FReadOnly; }
  // Removes every row (the dataset may be open).
  void EmptyDataSet();
  int PhysicalRecordCount() const { return static_cast<int>(FRows.size()); }

 protected:
  void InternalOpen() override;
  void InternalClose() override;
  std::unique_ptr<TRecordBuffer> AllocRecordBuffer() override;
  void InternalInitRecord(TRecordBuffer& buffer) override;
  TGetResult GetRecord(TRecordBuffer& buffer, TGetMode mode, bool doCheck) override;
  void InternalFirst() override { FCursor = -1; }
  void InternalLast() override { FCursor = RowCount(); }
  bool GetFieldData(const TField& field, const TRecordBuffer& buffer,
                    QVariant& native) const override;
  void SetFieldData(const TField& field, TRecordBuffer& buffer, const QVariant& native) override;
  void InternalSetToRecord(const TRecordBuffer& buffer) override;
  void InternalGotoBookmark(const TBookmark& bookmark) override;
  bool InternalBookmarkValid(const TBookmark& bookmark) override;
  int InternalCompareBookmarks(const TBookmark& a, const TBookmark& b) override;
  void InternalEdit(TRecordBuffer& buffer) override;
  void InternalPost(TRecordBuffer& buffer, bool inserting) override;
  void InternalDelete() override;
  int GetRecordCount() override;
  int GetRecNo(const TRecordBuffer& buffer) override;
  bool InternalSetRecNo(int recNo) override;
  void FilterChanged() override;

 private:
  struct TRow {
    quint64 Id;
    std::vector<QVariant> Values;
  };

  int RowCount() const { return static_cast<int>(FRows.size()); }
  bool Accepted(int index);
  void ReadRow(int index, TRecordBuffer& buffer) const;
  int IndexOfBookmark(const TBookmark& bookmark) const;
  void CheckFilterSupported() const;
  static TBookmark MakeBookmark(quint64 id);
  void AssignAutoIncValues(std::vector<QVariant>& values);

  std::vector<TRow> FRows;
  quint64 FNextId = 1;
  qlonglong FLastAutoInc = 0;
  mutable QHash<quint64, int> FIndexOfId;
  mutable bool FIndexValid = false;
  int FCursor = -1;
  bool FReadOnly = false;
  TMemRecordBuffer FScratch;
};

}  // namespace kura
