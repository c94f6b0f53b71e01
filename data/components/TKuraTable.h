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
// Changing the index of an open table keeps the current row: the dataset
// goes to browse mode, the cursor is put on the active row and switched,
// and the row window is rebuilt around it; if that fails the dataset is
// closed and the error raised.
#pragma once

#include <QString>
#include <QStringList>

#include "data/components/TKuraDBDataSet.h"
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

 protected:
  std::unique_ptr<TKuraCursor> CreateHandle() override;

 private:
  void ReadIndexDefs(TKuraCursor& cursor);
  QString FieldNameOf(TKuraCursor& cursor, int16_t fieldNumber) const;
  QString ResolveIndexName() const;
  void SwitchIndex();

  QString FTableName;
  QString FIndexName;  // an index name, or a field list when FFieldsIndex
  bool FFieldsIndex = false;
  bool FExclusive = false;
  bool FReadOnly = false;
  TIndexDefs FIndexDefs;
};

}  // namespace kura
