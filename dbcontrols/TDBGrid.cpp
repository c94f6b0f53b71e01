/*
 * Keeps a table view and the dataset row behind TDBGridModel in step both ways, and handles row
 * keys and the column layout. The model's ActiveRowChanged drives FollowActiveRow, which moves the
 * current index with FFollowing set so that currentChanged does not echo the move back. A user
 * move in currentChanged calls MoveToRow and snaps back to the active row when that fails. After a
 * model reset the column layout is reapplied and the row resynced; Columns reads order, width and
 * visibility back from the header.
 */
#include "dbcontrols/TDBGrid.h"

#include <QHeaderView>
#include <QKeyEvent>

#include "data/framework/TDataSet.h"
#include "data/framework/TDataSource.h"
#include "dbcontrols/TDBMessagePresenter.h"

TDBGrid::TDBGrid(QWidget* parent) : QTableView(parent), FModel(new TDBGridModel(this)) {
  FModel->SetErrorParent(this);
  setModel(FModel);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::AnyKeyPressed);
  // Row height is the font's line height plus 6 pixels, for example 22 for a 16-pixel font.
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  horizontalHeader()->setSectionsMovable(true);
  connect(FModel, &TDBGridModel::ActiveRowChanged, this, &TDBGrid::FollowActiveRow);
  // After each reset the header is rebuilt from the model's columns, then the view is put on the
  // dataset's active row.
  connect(FModel, &QAbstractItemModel::modelReset, this, [this] {
    ApplyColumnLayout();
    FollowActiveRow(FModel->ActiveRow());
  });
}

void TDBGrid::SetDataSource(kura::TDataSource* source) {
  FModel->SetDataSource(source);
}

void TDBGrid::SetReadOnly(bool value) {
  FModel->SetReadOnly(value);
  setEditTriggers(value ? QAbstractItemView::NoEditTriggers
                        : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::AnyKeyPressed);
}

void TDBGrid::SetOnGetContentStyle(TDBGridModel::TContentStyleEvent handler) {
  FModel->OnGetContentStyle = std::move(handler);
  viewport()->update();
}

// The model's columns in the order the header shows them, with the widths
// and visibility of the header.
TDBGridColumns TDBGrid::Columns() const {
  TDBGridColumns result;
  const QHeaderView& header = *horizontalHeader();
  const TDBGridColumns& columns = FModel->Columns();
  for (int visual = 0; visual < columns.Count(); ++visual) {
    const int logical = header.logicalIndex(visual);
    // A visual position with no section is skipped, so the result can hold fewer columns than the
    // model.
    if (logical < 0) continue;
    TDBGridColumn column = columns[logical];
    // A hidden column keeps the width stored in the model, because a hidden section reports a size
    // of 0.
    column.Visible = !isColumnHidden(logical);
    if (column.Visible) column.Width = header.sectionSize(logical);
    // Add appends an entry with the field name only, and the full copy then overwrites it,
    // including title, width and visibility.
    result.Add(column.FieldName) = column;
  }
  return result;
}

void TDBGrid::SetColumns(const TDBGridColumns& columns) {
  FModel->SetColumns(columns);
  ApplyColumnLayout();
}

// Sections in model order with the columns' widths and visibility.
void TDBGrid::ApplyColumnLayout() {
  QHeaderView& header = *horizontalHeader();
  const TDBGridColumns& columns = FModel->Columns();
  for (int i = 0; i < columns.Count(); ++i) {
    const int visual = header.visualIndex(i);
    // Positions 0..i-1 are already in place, so after the loop the visual order equals model
    // order; for visual order 2,0,1, i=0 moves visual 1 to 0 giving 0,2,1, then i=1 moves visual 2
    // to 1 giving 0,1,2.
    if (visual != i && visual >= 0) header.moveSection(visual, i);
    setColumnWidth(i, columns[i].Width);
    setColumnHidden(i, !columns[i].Visible);
  }
}

bool TDBGrid::SaveColumnsToFile(const QString& path) const {
  return Columns().SaveToFile(path);
}

bool TDBGrid::LoadColumnsFromFile(const QString& path) {
  TDBGridColumns columns;
  if (!columns.LoadFromFile(path)) return false;
  SetColumns(columns);
  return true;
}

void TDBGrid::FollowActiveRow(int row) {
  // Rows outside the model are ignored, and the early return skips a needless scroll when the view
  // is already on the row.
  if (row < 0 || row >= FModel->rowCount()) return;
  if (currentIndex().row() == row) return;
  FFollowing = true;
  const int column = std::max(currentIndex().column(), 0);
  // Keeps the current column, clamped into 0..columnCount-1, and uses 0 when there is no current
  // index or there are no columns.
  setCurrentIndex(FModel->index(row, std::min(column, std::max(FModel->columnCount() - 1, 0))));
  scrollTo(currentIndex());
  FFollowing = false;
}

void TDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  // The dataset is not moved for changes the grid made itself, while the model is reshaping, or
  // when the row already matches.
  if (FFollowing || FModel->Reshaping() || !current.isValid() ||
      current.row() == FModel->ActiveRow())
    return;
  // When the dataset refuses to move, the view goes back to the active row in the column just
  // chosen, with FFollowing set so this handler ignores that move.
  if (!FModel->MoveToRow(current.row())) {
    const int stay = FModel->ActiveRow();
    if (stay >= 0 && stay < FModel->rowCount()) {
      FFollowing = true;
      setCurrentIndex(FModel->index(stay, current.column()));
      FFollowing = false;
    }
  }
}

// Escape, Ctrl+Delete and cursor down on the last row (see above); true
// when the key was taken.
bool TDBGrid::RowKey(QKeyEvent& event) {
  kura::TDataSet* dataSet = DataSource() ? DataSource()->DataSet() : nullptr;
  // Keys are left to the view while a cell editor is open or when there is no active dataset.
  if (!dataSet || !dataSet->Active() || state() == QAbstractItemView::EditingState) return false;
  const bool editing = dataSet->State() != kura::TDataSetState::dsBrowse;
  if (event.key() == Qt::Key_Escape && editing) {
    TDBMessagePresenter::Guard(this, [dataSet] { dataSet->Cancel(); });
    return true;
  }
  if (event.key() == Qt::Key_Delete && (event.modifiers() & Qt::ControlModifier) && !ReadOnly()) {
    if (!dataSet->IsEmpty() &&
        (!FConfirmDelete ||
         TDBMessagePresenter::Confirm(this, QStringLiteral("レコードを削除しますか?"))))
      TDBMessagePresenter::Guard(this, [dataSet] { dataSet->Delete(); });
    // Ctrl+Delete is consumed even when nothing is deleted, that is, when the dataset is empty or
    // the question is declined.
    return true;
  }
  if (event.key() == Qt::Key_Down && FAllowAppend && !ReadOnly() && !editing &&
      currentIndex().row() == FModel->rowCount() - 1) {
    TDBMessagePresenter::Guard(this, [dataSet] { dataSet->Append(); });
    return true;
  }
  return false;
}

void TDBGrid::keyPressEvent(QKeyEvent* event) {
  if (RowKey(*event)) {
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
}
