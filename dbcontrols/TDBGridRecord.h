// TDBGridRecord: one row of a data grid as the per-cell style callback sees
// it: the row's field values by field name. Valid only during the call.
#pragma once

#include <QString>
#include <QVariant>
#include <vector>

namespace kura {
class TDataSet;
}

class TDBGridRecord {
 public:
  TDBGridRecord(const kura::TDataSet& dataSet, int row, const std::vector<QVariant>& values)
      : FDataSet(dataSet), FRow(row), FValues(values) {}

  int Row() const { return FRow; }
  // The value of the field (case-insensitive name); invalid when NULL or
  // when the dataset has no such field.
  QVariant Value(const QString& fieldName) const;

 private:
  const kura::TDataSet& FDataSet;
  int FRow;
  const std::vector<QVariant>& FValues;
};
