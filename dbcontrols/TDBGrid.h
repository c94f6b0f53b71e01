// TDBGrid: a table view over TDBGridModel: the grid of a data source.
//
// The grid's current row and the dataset's active row are kept as one:
// moving in the grid moves the dataset (posting a pending edit first) and
// moving the dataset moves the grid. When leaving the row fails (the post
// was refused), the error is shown through TDBMessagePresenter and the
// grid stays on the row, which stays in edit.
//
// Keys: Escape cancels the row's edit; Ctrl+Delete deletes the row without
// asking (ConfirmDelete off) or after a question; with AllowAppend, cursor
// down on the last row appends a new row.
//
// Columns: Columns() gives the collection as shown now (order as arranged,
// widths as resized, hidden columns invisible); SetColumns applies one. The
// layout file is TDBGridColumns' format; a file that cannot be loaded
// leaves the columns as they are.
#pragma once

#include <QTableView>

#include "dbcontrols/TDBGridModel.h"

class TDBGrid : public QTableView {
  Q_OBJECT

 public:
  explicit TDBGrid(QWidget* parent = nullptr);

  TDBGridModel& Model() const { return *FModel; }
  kura::TDataSource* DataSource() const { return FModel->DataSource(); }
  void SetDataSource(kura::TDataSource* source);
  TDBGridColumns Columns() const;
  void SetColumns(const TDBGridColumns& columns);
  bool SaveColumnsToFile(const QString& path) const;
  bool LoadColumnsFromFile(const QString& path);
  void SetOnGetContentStyle(TDBGridModel::TContentStyleEvent handler);
  bool ReadOnly() const { return FModel->ReadOnly(); }
  void SetReadOnly(bool value);
  bool ConfirmDelete() const { return FConfirmDelete; }
  void SetConfirmDelete(bool value) { FConfirmDelete = value; }
  bool AllowAppend() const { return FAllowAppend; }
  void SetAllowAppend(bool value) { FAllowAppend = value; }

 protected:
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void FollowActiveRow(int row);
  void ApplyColumnLayout();
  bool RowKey(QKeyEvent& event);

  TDBGridModel* FModel;  // owned by this widget (Qt parent)
  bool FFollowing = false;
  bool FConfirmDelete = true;
  bool FAllowAppend = false;
};
