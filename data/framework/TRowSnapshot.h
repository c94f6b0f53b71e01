// TRowSnapshot: one row of a dataset read detached from its window
// (TDataSet::ReadRows), for grids and other views that show many rows at
// once without moving the dataset.
//
//   member   | content
//   ---------+-----------------------------------------------------------
//   RecNo    | the row's 1-based number in the order and filter in force
//            | when it was read
//   Bookmark | the row's bookmark, for GotoBookmark when the user picks it
//   Values   | one value per field, by field index (TField::Index); an
//            | invalid QVariant is NULL
//   Texts    | one display text per field, by field index; empty unless
//            | TRowReadOptions::Texts was asked for
//
// A snapshot owns copies: it stays valid whatever the dataset does later,
// but it does not follow later changes of the row.
#pragma once

#include <QString>
#include <QVariant>
#include <vector>

#include "data/framework/DataSetTypes.h"

namespace kura {

struct TRowReadOptions {
  // Fill Texts with each field's display text.
  bool Texts = false;
  // Compute calculated and lookup fields (this calls OnCalcFields once per
  // row); without it they read as NULL and no handler runs.
  bool CalcFields = false;
};

struct TRowSnapshot {
  int RecNo = -1;
  TBookmark Bookmark;
  std::vector<QVariant> Values;
  std::vector<QString> Texts;
};

}  // namespace kura
