/*
 * Gives the style callback a field's value by finding the field by name and indexing the row
 * values by its field index.
 */
#include "dbcontrols/TDBGridRecord.h"

#include "data/framework/TDataSet.h"

QVariant TDBGridRecord::Value(const QString& fieldName) const {
  const kura::TField* field = FDataSet.FindField(fieldName);
  if (!field || field->Index() < 0 || field->Index() >= static_cast<int>(FValues.size())) return {};
  return FValues[static_cast<size_t>(field->Index())];
}
