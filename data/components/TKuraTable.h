// TKuraTable: the dataset over one table of a database, with index
// selection by name or by field list.
//
// Opening: an empty TableName is refused ("Missing table name"); a cursor
// is made on the held database with Exclusive and ReadOnly and opened (a
// table that could only be opened read-only makes the component
// read-only); the index definitions are read from the table; then the
// index is chosen: IndexFieldNames through the index whose fields are those
// (or start with them), else IndexName. IndexName and IndexFieldNames
// exclude each other: setting one clears the other.
//
// Index definitions: slot 0 is the primary index (ixPrimary); every index
// carries ixUnique, ixDescending and ixCaseInsensitive from its definition
// and its fields as names joined by ";" ("RecordID" and "RecordHash" for
// the system fields). They are read at open, and by UpdateIndexDefs (which
// opens the table briefly when it is closed).
//
// Keys and ranges work on key buffers (TKuraKeyBuffer): SetKey / EditKey
// and SetRangeStart / SetRangeEnd / EditRangeStart / EditRangeEnd put the
// dataset in set-key state, where only fields of the current index may be
// assigned ("Field '%s' is not in the current index") and go to the key
// buffer; Post returns to browse. FindKey / FindNearest / SetRange fill the
// buffers from value lists (each value to the next index field). A key
// covers as many leading index fields as were given. GotoKey searches
// exactly (a miss leaves the position), GotoNearest the first row not
// below the key. ApplyRange hands the bounds to the cursor (an unassigned
// bound is open) unless they equal the range in force, and moves to the
// first row; CancelRange and every index change drop the range.
//
// Maintenance: DeleteTable and RenameTable need the table closed;
// EmptyTable works on a closed table through a private exclusive cursor,
// and on an open one only when it was opened exclusively, after which the
// dataset shows the empty table.
//
// Changing the index of an open table keeps the current row: the dataset
// goes to browse mode, the cursor is put on the active row and switched,
// and the row window is rebuilt around it; if that fails the dataset is
// closed and the error raised.
#pragma once

#include <QString>
#include <QStringList>

#include <QVariantList>
#include <array>
#include <memory>

#include "data/components/TKuraDBDataSet.h"
#include "data/components/TKuraKeyBuffer.h"
#include "data/framework/TIndexDefs.h"

namespace kura {

class TKuraTable : public TKuraDBDataSet {
 public:
  explicit TKuraTable(QObject* owner = nullptr);
  ~TKuraTable() override;

  const QString& TableName() const { return FTableName; }
  void SetTableName(const QString& value);
  const QString& IndexName() const;
  void SetIndexName(const QString& value);
  QString IndexFieldNames() const;
  void SetIndexFieldNames(const QString& value);
  bool Exclusive() const { return FExclusive; }
  void SetExclusive(bool value);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value);

  TIndexDefs& IndexDefs() { return FIndexDefs; }
  void UpdateIndexDefs();
  QStringList GetIndexNames();
  // An open table exists; a closed one is looked for in its database.
  bool Exists();
  int PhysicalRecordCount() const;

  // --- maintenance
  void EmptyTable();
  void DeleteTable();
  // The table's files take the new name, and so does TableName.
  void RenameTable(const QString& newTableName);

  // --- keys
  void SetKey();
  void EditKey();
  bool GotoKey();
  void GotoNearest();
  bool FindKey(const QVariantList& values);
  void FindNearest(const QVariantList& values);

  // --- ranges
  void SetRangeStart();
  void SetRangeEnd();
  void EditRangeStart();
  void EditRangeEnd();
  void ApplyRange();
  void CancelRange();
  void SetRange(const QVariantList& startValues, const QVariantList& endValues);
  bool Ranged() const;

  // Moves to the current row of `other`, an open table on the same table
  // of the same database folder ("Source and destination tables are
  // incompatible" otherwise).
  void GotoCurrent(TKuraTable& other);

 protected:
  enum TKeyIndex { kiLookup, kiRangeStart, kiRangeEnd, kiCurRangeStart, kiCurRangeEnd, kiSave };

  TKuraCursor* CreateHandle(std::unique_ptr<TKuraCursor>& owned) override;
  void InternalClose() override;
  TRecordBuffer* StateBuffer(TDataSetState state) const override;
  void CheckFieldWrite(const TField& field) override;
  void SetFieldData(const TField& field, TRecordBuffer& buffer, const QVariant& native) override;

 private:
  TKuraKeyBuffer& Key(TKeyIndex index);
  void EnterKeyState(TKeyIndex index, bool clear);
  // 0-based position of a column among the current index's key fields, -1.
  int IndexFieldPosition(int fieldNo) const;
  void SetKeyFields(TKeyIndex index, const QVariantList& values);
  bool SearchKey(bool nearest);
  void ClearRangeBuffers();
  std::vector<uint8_t> BoundKey(TKuraKeyBuffer& bound, size_t& length);
  void ReadIndexDefs(TKuraCursor& cursor);
  QString FieldNameOf(TKuraCursor& cursor, int16_t fieldNumber) const;
  QString ResolveIndexName() const;
  // Runs `operation` with the database held for it (reason dbfTable).
  template <class TOperation>
  void WithTableHeld(TOperation operation);
  void SwitchIndex();

  QString FTableName;
  QString FIndexName;  // an index name, or a field list when FFieldsIndex
  bool FFieldsIndex = false;
  bool FExclusive = false;
  bool FReadOnly = false;
  TIndexDefs FIndexDefs;
  std::array<std::unique_ptr<TKuraKeyBuffer>, 6> FKeyBuffers;
  TKeyIndex FKeyIndex = kiLookup;
};

}  // namespace kura
