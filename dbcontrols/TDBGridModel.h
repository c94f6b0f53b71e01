// TDBGridModel: a table model over the dataset of a data source, for grids.
//
// Rows. The model has as many rows as the dataset reports (RecordCount,
// plus the new row while inserting); it never reads every row. Rows are
// read a page (kPageSize rows) at a time when the view first asks for one,
// and at most kMaxPages pages are kept (the oldest read is dropped first).
// A page is read detached (TDataSet::ReadRows): the dataset does not move,
// keeps its state and pending edit, fires no event and tells no link, so
// scrolling a grid never runs the application's scroll handlers. Pages are
// read in any state; the row being edited or inserted is shown from the
// dataset's fields. Calculated and lookup values are worked out for a page
// (OnCalcFields once per row read) only when a column shows such a field.
//
// Active row. The dataset's active row is the model's ActiveRow; it is
// always shown from the dataset's fields, so edits show at once. While
// inserting, the new row sits at ActiveRow and the stored rows from there
// on move down by one (a cached row r shows as r + 1).
//
// Editing. setData makes the row active (MoveToRow), puts the dataset into
// edit state (AutoEdit rules) and sets the field's text. MoveToRow leaves
// the row by the dataset's rules: a pending edit is posted first. A failure
// is shown through TDBMessagePresenter and the dataset stays as it was
// (a refused post keeps the row in edit); MoveToRow then returns false.
//
// Boolean fields show as check boxes (check state role), the rest as the
// field's display text (edit text while editing).
//
// Columns are TDBGridColumns; an empty collection shows every visible
// field in field order. The per-cell style callback OnGetContentStyle is
// asked for each painted cell and may set the cell's background colour.
//
// Cache invariant: cached pages hold stored rows as they were when read. A
// data change seen while browsing marks every page stale: a stale page is
// read again when next asked for, and shown as it is only when that read
// fails, which beats showing empty rows.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <deque>
#include <functional>
#include <unordered_map>
#include <vector>

#include "data/framework/TDataLink.h"
#include "dbcontrols/TDBGridColumns.h"
#include "dbcontrols/TDBGridRecord.h"

namespace kura {
class TDataSource;
class TField;
}  // namespace kura

class TDBGridModel : public QAbstractTableModel, private kura::TDataLink {
  Q_OBJECT

 public:
  using TContentStyleEvent = std::function<void(const TDBGridRecord& record,
                                                const TDBGridColumn& column, QColor& background)>;
  static constexpr int kPageSize = 64;
  static constexpr int kMaxPages = 32;

  explicit TDBGridModel(QObject* parent = nullptr);
  ~TDBGridModel() override;

  kura::TDataSource* DataSource() const { return TDataLink::DataSource(); }
  void SetDataSource(kura::TDataSource* source);
  const TDBGridColumns& Columns() const { return FColumns; }
  // An empty collection goes back to one column per visible field.
  void SetColumns(const TDBGridColumns& columns);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value);
  // Where failures are shown (the grid).
  void SetErrorParent(QWidget* parent) { FErrorParent = parent; }
  int ActiveRow() const { return FActiveRow; }
  // True while rows are being inserted, removed or reset: a view moving its
  // current row then follows the model, it does not lead it.
  bool Reshaping() const { return FReshaping; }
  bool MoveToRow(int row);
  kura::TField* ColumnField(int column) const;
  // Pages currently held (for diagnostics).
  int CachedPageCount() const { return static_cast<int>(FPages.size()); }

  TContentStyleEvent OnGetContentStyle;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

 signals:
  void ActiveRowChanged(int row);

 private:
  struct TCachedRow {
    std::vector<QVariant> Values;
    std::vector<QString> Texts;
  };
  using TPage = std::vector<TCachedRow>;
  struct TPageEntry {
    TPage Rows;
    bool Stale = false;  // read before the last data change
  };

  // data link notifications
  void ActiveChanged() override;
  void EditingChanged() override;
  void DataSetChanged() override;
  void DataSetScrolled(int distance) override;
  void RecordChanged(kura::TField* field) override;
  void LayoutChanged() override;

  void Reload();
  void SyncShape();
  void EmitRowChanged(int row);
  void BindColumns();
  int ComputeRowCount() const;
  int ComputeActiveRow() const;
  int InsertedRow() const;
  int StoredRow(int row) const;
  bool Inserting() const;
  TCachedRow ReadActiveRow() const;
  const TCachedRow* CachedRow(int storedRow) const;
  bool FetchPage(int page) const;
  void ReadPage(int page, TPage& rows) const;
  bool ShowsCalculatedField() const;
  void ClearCache();
  void MarkCacheStale();
  bool IsCheckColumn(int column) const;
  QVariant CellValue(int row, int column) const;
  QVariant CellText(int row, int column, bool forEdit) const;
  QVariant CellBackground(int row, int column) const;

  TDBGridColumns FColumns;
  bool FDefaultColumns = true;
  std::vector<kura::TField*> FColumnFields;
  bool FReadOnly = false;
  QWidget* FErrorParent = nullptr;
  int FRowCount = 0;
  int FActiveRow = -1;
  mutable std::unordered_map<int, TPageEntry> FPages;
  mutable std::deque<int> FPageOrder;
  mutable bool FFetching = false;
  bool FReshaping = false;
};
