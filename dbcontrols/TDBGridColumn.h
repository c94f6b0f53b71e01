// TDBGridColumn: one column of a data grid: the field it shows, its title,
// width in pixels and visibility. Its order is its place in TDBGridColumns.
#pragma once

#include <QString>

struct TDBGridColumn {
  QString FieldName;
  QString Title;  // empty: the field's display label
  int Width = 100;
  bool Visible = true;

  bool operator==(const TDBGridColumn&) const = default;
};
