// TDBGridColumns: the column collection of a data grid, in display order,
// and its layout file.
//
// The file is UTF-8 JSON:
//   { "format": "Torivelle grid columns", "version": 1,
//     "columns": [ { "field": "Date", "title": "日付", "width": 175,
//                    "visible": true }, ... ] }
// Loading is all or nothing: a file that is missing, unreadable, of another
// format or with a column without a field name leaves the collection as it
// was and returns false, so the grid keeps its design columns. Saving goes
// through a temporary file, so a failed save keeps the old file whole.
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

#include "dbcontrols/TDBGridColumn.h"

class TDBGridColumns {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  const TDBGridColumn& operator[](int index) const { return FItems[static_cast<size_t>(index)]; }
  TDBGridColumn& operator[](int index) { return FItems[static_cast<size_t>(index)]; }
  TDBGridColumn& Add(const QString& fieldName, const QString& title = {}, int width = 100);
  void Clear() { FItems.clear(); }
  // Index of the column showing the field (case-insensitive), -1 if none.
  int IndexOfField(const QString& fieldName) const;
  // Moves a column to another place in the order.
  void Move(int from, int to);
  bool operator==(const TDBGridColumns&) const = default;

  QByteArray SaveToBytes() const;
  bool LoadFromBytes(const QByteArray& bytes);
  bool SaveToFile(const QString& path) const;
  bool LoadFromFile(const QString& path);

 private:
  std::vector<TDBGridColumn> FItems;
};
