/*
 * Serves a data source's dataset to a Qt table view. Data link notifications go through Reload or
 * SyncShape, which recompute the row count and active row and tell the view by a reset, an insert
 * or a removal. Cells of the active row are read straight from the dataset's fields; other rows
 * come from a page cache that FetchPage fills with detached ReadRows, while FFetching makes
 * notifications arriving meanwhile be ignored. While inserting, StoredRow maps view rows below the
 * active row back by one, so cached pages keep their stored numbering. Writes go through
 * MoveToRow, which guards each dataset move and then resyncs the shape.
 */
#include "dbcontrols/TDBGridModel.h"

#include <QBrush>
#include <algorithm>

#include "data/framework/TDataSet.h"
#include "data/framework/TField.h"
#include "dbcontrols/TDBMessagePresenter.h"

using kura::TDataSet;
using kura::TDataSetState;
using kura::TField;

namespace {

// Enough rows in the dataset's window that a new row always has a stored
// neighbour to tell its position by.
constexpr int kLinkBuffers = 3;
// Used for a default column whose field has no positive display width.
constexpr int kDefaultWidth = 100;

// Sets the reshaping flag for a scope (or until End).
class TReshape {
 public:
  // FWas keeps the flag's earlier value, so a scope nested inside another reshape restores true
  // instead of clearing the flag too early.
  explicit TReshape(bool& flag) : FFlag(flag), FWas(flag) { FFlag = true; }
  ~TReshape() { End(); }
  TReshape(const TReshape&) = delete;
  TReshape& operator=(const TReshape&) = delete;
  // May run before the destructor; the destructor then writes the same saved value again, which
  // changes nothing.
  void End() { FFlag = FWas; }

 private:
  bool& FFlag;
  bool FWas;
};

}  // namespace

TDBGridModel::TDBGridModel(QObject* parent) : QAbstractTableModel(parent) {
  // Reserves the buffered window in which InsertedRow finds the new row's stored neighbours.
  SetBufferCount(kLinkBuffers);
}

TDBGridModel::~TDBGridModel() = default;

void TDBGridModel::SetDataSource(kura::TDataSource* source) {
  TDataLink::SetDataSource(source);
  // Rebinds the columns and drops every cached page, since the old pages and field pointers belong
  // to the previous dataset.
  Reload();
}

void TDBGridModel::SetColumns(const TDBGridColumns& columns) {
  beginResetModel();
  FColumns = columns;
  // With an empty collection BindColumns rebuilds the columns from the fields on every bind; a
  // given collection is kept and only has its fields looked up.
  FDefaultColumns = columns.Count() == 0;
  BindColumns();
  endResetModel();
}

void TDBGridModel::SetReadOnly(bool value) {
  FReadOnly = value;
  TDataLink::SetReadOnly(value);
}

TField* TDBGridModel::ColumnField(int column) const {
  if (column < 0 || column >= static_cast<int>(FColumnFields.size())) return nullptr;
  return FColumnFields[static_cast<size_t>(column)];
}

// Default columns follow the fields; given ones are looked up by name (a
// column whose field is missing shows empty).
void TDBGridModel::BindColumns() {
  TDataSet* dataSet = DataSet();
  const bool open = Active() && dataSet;
  if (FDefaultColumns) {
    FColumns.Clear();
    if (open) {
      for (const auto& field : dataSet->Fields()) {
        if (!field->Visible()) continue;
        // A DisplayWidth of 12 gives 96 pixels; a width of 0 or less gives 100.
        const int width = field->DisplayWidth() > 0 ? field->DisplayWidth() * 8 : kDefaultWidth;
        FColumns.Add(field->FieldName(), QString(), width);
      }
    }
  }
  // There is one slot per column even while closed (all null), so ColumnField can index without
  // checking whether the dataset is open.
  FColumnFields.assign(static_cast<size_t>(FColumns.Count()), nullptr);
  if (!open) return;
  for (int i = 0; i < FColumns.Count(); ++i)
    FColumnFields[static_cast<size_t>(i)] = dataSet->FindField(FColumns[i].FieldName);
}

// ------------------------------------------------------------ shape

bool TDBGridModel::Inserting() const {
  const TDataSet* dataSet = DataSet();
  return Active() && dataSet && dataSet->State() == TDataSetState::dsInsert;
}

int TDBGridModel::ComputeRowCount() const {
  TDataSet* dataSet = DataSet();
  if (!Active() || !dataSet) return 0;
  // RecordCount is used only for sequenced datasets; otherwise the count is -1 and the number of
  // buffered records stands in.
  int count = dataSet->IsSequenced() ? dataSet->RecordCount() : -1;
  if (count < 0) count = dataSet->BufferedRecordCount();
  // While inserting, the new row is counted too: 10 stored rows show as 11.
  if (Inserting()) ++count;
  return count;
}

// A new row stands right after the stored row before it in the dataset's
// window, or right before the one after it.
int TDBGridModel::InsertedRow() const {
  // Called only from ComputeActiveRow, after it has checked that the dataset exists, is active and
  // has buffered records.
  TDataSet& dataSet = *DataSet();
  const int active = dataSet.ActiveRecord();
  // Switches the buffer index only for the read and puts it back, so the dataset's current record
  // is the same afterwards.
  auto recNoAt = [&dataSet, active](int index) {
    dataSet.SetActiveRecordIndex(index);
    const int recNo = dataSet.RecNo();
    dataSet.SetActiveRecordIndex(active);
    return recNo;
  };
  // If the record before has RecNo 5 (view row 4), the new row is row 5; max clamps a non-positive
  // RecNo to 0.
  if (active > 0) return std::max(recNoAt(active - 1), 0);
  // If the record after has RecNo 8 (view row 7), the new row takes row 7 and that record moves
  // down to row 8.
  if (active + 1 < dataSet.BufferedRecordCount()) return std::max(recNoAt(active + 1) - 1, 0);
  // With no neighbour in the window, the new row is row 0.
  return 0;
}

int TDBGridModel::ComputeActiveRow() const {
  TDataSet* dataSet = DataSet();
  if (!Active() || !dataSet || dataSet->BufferedRecordCount() == 0) return -1;
  if (Inserting()) return InsertedRow();
  const int recNo = dataSet->RecNo();
  // RecNo is one-based; a non-positive RecNo maps to row 0.
  return recNo > 0 ? recNo - 1 : 0;
}

int TDBGridModel::StoredRow(int row) const {
  // Inserting at active row 3: view rows 0 to 2 map to themselves, and view row 5 reads stored row
  // 4; row 3 itself is drawn from the fields.
  return Inserting() && row > FActiveRow ? row - 1 : row;
}

void TDBGridModel::Reload() {
  // The flag stays set through the ActiveRowChanged emit at the end of this method, so a view that
  // moves its current row in response follows the model.
  const TReshape reshape(FReshaping);
  beginResetModel();
  // Pages are dropped, not just marked stale, because the columns and the dataset may have
  // changed.
  ClearCache();
  BindColumns();
  FRowCount = ComputeRowCount();
  FActiveRow = ComputeActiveRow();
  endResetModel();
  emit ActiveRowChanged(FActiveRow);
}

// Brings the row count and the active row up to date; one row more or less
// is told to the view as an insert or removal at the active row.
void TDBGridModel::SyncShape() {
  const int count = ComputeRowCount();
  const int oldActive = FActiveRow;
  const int active = ComputeActiveRow();
  const bool reshaped = count != FRowCount;
  TReshape reshape(FReshaping);
  // A count one higher while inserting is told as one inserted row at the new active row: 10 rows
  // becoming 11 while inserting at row 4 inserts row 4.
  if (count == FRowCount + 1 && Inserting()) {
    beginInsertRows({}, active, active);
    FRowCount = count;
    FActiveRow = active;
    endInsertRows();
  } else if (count == FRowCount - 1 && oldActive >= 0 && oldActive < FRowCount) {
    beginRemoveRows({}, oldActive, oldActive);
    FRowCount = count;
    FActiveRow = active;
    endRemoveRows();
  } else if (count != FRowCount) {
    beginResetModel();
    FRowCount = count;
    FActiveRow = active;
    endResetModel();
  } else {
    FActiveRow = active;
  }
  // Cleared before the signals below, because MoveToRow refuses to move while reshaping and a view
  // reacting to these signals must be able to move rows.
  reshape.End();
  if (FActiveRow != oldActive) {
    // Both the old and the new active row are repainted: one now comes from the cache and the
    // other from the fields, and the header marker moves between them.
    EmitRowChanged(oldActive);
    EmitRowChanged(FActiveRow);
  }
  // A row inserted or removed above moves the view's current row too.
  if (FActiveRow != oldActive || reshaped) emit ActiveRowChanged(FActiveRow);
}

void TDBGridModel::EmitRowChanged(int row) {
  // Skips -1 (no active row), rows past the count and a model with no columns.
  if (row < 0 || row >= FRowCount || columnCount() == 0) return;
  emit dataChanged(index(row, 0), index(row, columnCount() - 1));
  emit headerDataChanged(Qt::Vertical, row, row);
}

// ------------------------------------------------------------ notifications

void TDBGridModel::ActiveChanged() {
  Reload();
}

void TDBGridModel::LayoutChanged() {
  Reload();
}

void TDBGridModel::EditingChanged() {
  // Notifications arriving during a page read are ignored, so a read never re-enters SyncShape.
  if (FFetching) return;
  SyncShape();
  EmitRowChanged(FActiveRow);
}

void TDBGridModel::DataSetChanged() {
  if (FFetching) return;
  const TDataSet* dataSet = DataSet();
  // Pages are marked stale only in browse state; in edit or insert state the change is in the
  // active row, which is drawn from the fields.
  if (dataSet && dataSet->State() == TDataSetState::dsBrowse) MarkCacheStale();
  SyncShape();
  // Every row is repainted; stale pages are read again only when a repainted row asks for them.
  if (FRowCount > 0 && columnCount() > 0)
    emit dataChanged(index(0, 0), index(FRowCount - 1, columnCount() - 1));
}

void TDBGridModel::DataSetScrolled(int /*distance*/) {
  if (FFetching) return;
  SyncShape();
}

void TDBGridModel::RecordChanged(TField* /*field*/) {
  if (FFetching) return;
  // Field edits touch only the active row, so only that row is repainted.
  EmitRowChanged(FActiveRow);
}

// ------------------------------------------------------------ pages

void TDBGridModel::ClearCache() {
  FPages.clear();
  FPageOrder.clear();
}

void TDBGridModel::MarkCacheStale() {
  // Pages are marked rather than dropped, so a failed reread can still show the old rows.
  for (auto& [page, entry] : FPages) entry.Stale = true;
}

// Values and Texts follow the dataset's field order, which is how CellBackground indexes cached
// rows too.
TDBGridModel::TCachedRow TDBGridModel::ReadActiveRow() const {
  TCachedRow row;
  const TDataSet& dataSet = *DataSet();
  row.Values.reserve(static_cast<size_t>(dataSet.FieldCount()));
  row.Texts.reserve(static_cast<size_t>(dataSet.FieldCount()));
  for (const auto& field : dataSet.Fields()) {
    row.Values.push_back(field->Value());
    row.Texts.push_back(field->DisplayText());
  }
  return row;
}

// Reads the page's rows detached from the dataset: its current record,
// state and pending edit stay as they are and no event fires.
void TDBGridModel::ReadPage(int page, TPage& rows) const {
  TDataSet& dataSet = *DataSet();
  kura::TRowReadOptions options;
  options.Texts = true;
  options.CalcFields = ShowsCalculatedField();
  // ReadRows takes a one-based start: page 2 starts at record 129 (2 × 64 + 1), and a short last
  // page returns fewer than 64 rows.
  for (kura::TRowSnapshot& snapshot : dataSet.ReadRows(page * kPageSize + 1, kPageSize, options))
    rows.push_back({std::move(snapshot.Values), std::move(snapshot.Texts)});
}

// Calculated and lookup values are worked out for a page only when a
// column shows one, so a grid without them never runs OnCalcFields.
bool TDBGridModel::ShowsCalculatedField() const {
  return std::any_of(FColumnFields.begin(), FColumnFields.end(),
                     [](const TField* field) { return field && field->Calculated(); });
}

bool TDBGridModel::FetchPage(int page) const {
  TDataSet* dataSet = DataSet();
  // Returns false without reading when a read is already under way or the dataset is closed.
  if (FFetching || !dataSet || !dataSet->Active()) return false;
  TPage rows;
  bool failed = false;
  FFetching = true;
  try {
    ReadPage(page, rows);
  } catch (const std::exception&) {
    failed = true;  // painting must go on: stale rows stay, a new page shows empty
    rows.clear();
  }
  FFetching = false;
  // A stale page is refreshed in place and keeps its place in FPageOrder; after a failed read it
  // keeps its old rows but counts as fresh, so it is not read again until the next data change.
  if (auto stale = FPages.find(page); stale != FPages.end()) {
    if (!failed) stale->second.Rows = std::move(rows);
    stale->second.Stale = false;
    return true;
  }
  // Pages are evicted in the order they were read, not by use: once 32 pages are held, reading a
  // 33rd drops the page read first.
  if (static_cast<int>(FPages.size()) >= kMaxPages) {
    FPages.erase(FPageOrder.front());
    FPageOrder.pop_front();
  }
  // A failed read of a new page stores an empty page, so its rows show empty until a data change
  // marks it stale.
  FPages[page] = {std::move(rows), false};
  FPageOrder.push_back(page);
  return true;
}

const TDBGridModel::TCachedRow* TDBGridModel::CachedRow(int storedRow) const {
  if (storedRow < 0) return nullptr;
  // Stored row 200 is page 3 (200 / 64), offset 8.
  const int page = storedRow / kPageSize;
  auto found = FPages.find(page);
  if (found == FPages.end() || found->second.Stale) {
    // If the read fails but a stale page exists, that page is shown as it is; the lookup is
    // repeated because FetchPage may have added or evicted pages.
    if (!FetchPage(page) && found == FPages.end()) return nullptr;
    found = FPages.find(page);
  }
  const TPage& rows = found->second.Rows;
  const size_t offset = static_cast<size_t>(storedRow % kPageSize);
  // Offsets past the page's end (a short last page or an empty page from a failed read) give no
  // row, and the cell shows empty.
  return offset < rows.size() ? &rows[offset] : nullptr;
}

// ------------------------------------------------------------ model

int TDBGridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : FRowCount;
}

int TDBGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : FColumns.Count();
}

QVariant TDBGridModel::CellValue(int row, int column) const {
  const TField* field = ColumnField(column);
  if (!field) return {};
  // The active row is read from the fields, so edits not yet posted show at once.
  if (row == FActiveRow) return field->Value();
  const TCachedRow* cached = CachedRow(StoredRow(row));
  return cached ? cached->Values[static_cast<size_t>(field->Index())] : QVariant();
}

QVariant TDBGridModel::CellText(int row, int column, bool forEdit) const {
  const TField* field = ColumnField(column);
  if (!field) return {};
  // Boolean columns give no text; data shows them through the check state role.
  if (IsCheckColumn(column)) return {};
  if (row == FActiveRow) return forEdit ? field->Text() : field->DisplayText();
  const TCachedRow* cached = CachedRow(StoredRow(row));
  if (!cached) return {};
  const auto at = static_cast<size_t>(field->Index());
  // The edit role gives the cached raw value, the display role the cached display text.
  return forEdit ? cached->Values[at] : QVariant(cached->Texts[at]);
}

QVariant TDBGridModel::CellBackground(int row, int column) const {
  // Without a callback, no row is read for painting backgrounds.
  if (!OnGetContentStyle || column >= FColumns.Count()) return {};
  TCachedRow active;
  const TCachedRow* values = nullptr;
  if (row == FActiveRow) {
    // The active row is read fresh from the fields for each cell, so the callback sees edits not
    // yet posted.
    active = ReadActiveRow();
    values = &active;
  } else {
    values = CachedRow(StoredRow(row));
  }
  if (!values) return {};
  QColor background;
  // TDBGridRecord holds references to the dataset and to these values, so it must not outlive this
  // call.
  OnGetContentStyle(TDBGridRecord(*DataSet(), row, values->Values), FColumns[column], background);
  return background.isValid() ? QVariant(QBrush(background)) : QVariant();
}

QVariant TDBGridModel::data(const QModelIndex& index, int role) const {
  // Rows at or past the count, and any closed dataset, give no data.
  if (!index.isValid() || !Active() || !DataSet() || index.row() >= FRowCount) return {};
  try {
    switch (role) {
      case Qt::DisplayRole:
        return CellText(index.row(), index.column(), false);
      case Qt::EditRole:
        return CellText(index.row(), index.column(), true);
      case Qt::BackgroundRole:
        return CellBackground(index.row(), index.column());
      case Qt::CheckStateRole: {
        if (!IsCheckColumn(index.column())) return {};
        const QVariant value = CellValue(index.row(), index.column());
        return value.toBool() ? Qt::Checked : Qt::Unchecked;
      }
      default:
        return {};
    }
  } catch (const std::exception&) {
    return {};  // a value that cannot be shown leaves the cell empty
  }
}

QVariant TDBGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && section >= 0 && section < FColumns.Count()) {
    if (role == Qt::DisplayRole) {
      const TDBGridColumn& column = FColumns[section];
      // The header text is the column title, else the field's display label, else the field name
      // when no field is bound.
      if (!column.Title.isEmpty()) return column.Title;
      const TField* field = ColumnField(section);
      return field ? field->DisplayLabel() : column.FieldName;
    }
    // Only the width is hinted; a height of 0 leaves the height to the view.
    if (role == Qt::SizeHintRole) return QSize(FColumns[section].Width, 0);
    return {};
  }
  if (orientation == Qt::Vertical && role == Qt::DisplayRole) {
    // Only the active row is marked: a pencil while the dataset is not browsing, an arrow
    // otherwise.
    if (section != FActiveRow) return QString();
    const TDataSet* dataSet = DataSet();
    const bool editing = dataSet && dataSet->State() != TDataSetState::dsBrowse;
    return editing ? QStringLiteral("✎") : QStringLiteral("▶");
  }
  return {};
}

Qt::ItemFlags TDBGridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags result = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
  const TField* field = ColumnField(index.column());
  // Blob fields are never edited in a cell, and unbound columns are never editable.
  const bool writable = !FReadOnly && field && field->CanModify() && !field->IsBlob();
  if (IsCheckColumn(index.column())) return writable ? result | Qt::ItemIsUserCheckable : result;
  return writable ? result | Qt::ItemIsEditable : result;
}

bool TDBGridModel::IsCheckColumn(int column) const {
  const TField* field = ColumnField(column);
  return field && field->DataType() == kura::TFieldType::ftBoolean;
}

// Text for the edit role; a check state for boolean columns.
bool TDBGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  const bool check = IsCheckColumn(index.column());
  // Boolean columns take only the check state role and all other columns only the edit role;
  // anything else, like a read-only model, is refused.
  if (role != (check ? Qt::CheckStateRole : Qt::EditRole) || !index.isValid() || FReadOnly)
    return false;
  TField* field = ColumnField(index.column());
  // The row is made active first; if leaving the old row fails (for example a refused post),
  // nothing is written.
  if (!field || !MoveToRow(index.row())) return false;
  bool written = false;
  // written is set only when the lambda runs to its end, so a refused Edit or a failure raised
  // inside gives false.
  TDBMessagePresenter::Guard(FErrorParent, [this, field, &value, check, &written] {
    if (!Edit()) return;
    if (check) {
      field->SetAsBoolean(value.toInt() == Qt::Checked);
    } else if (field->Text() != value.toString()) {
      field->SetText(value.toString());
    }
    written = true;
  });
  return written;
}

bool TDBGridModel::MoveToRow(int row) {
  TDataSet* dataSet = DataSet();
  if (!Active() || !dataSet || row < 0 || row >= FRowCount) return false;
  if (row == FActiveRow) return true;
  if (FReshaping) return false;
  // CheckBrowseMode runs first, so the active row is taken again afterwards, since posting may
  // have moved it.
  const bool moved = TDBMessagePresenter::Guard(FErrorParent, [this, dataSet, row] {
    dataSet->CheckBrowseMode();  // posts a pending edit; a refusal raises
    const int from = ComputeActiveRow();
    const int distance = row - from;
    // Moves within one page (64 rows) go by MoveBy; longer jumps set RecNo: going from row 10 to
    // row 300 sets RecNo 301.
    if (std::abs(distance) <= kPageSize) {
      dataSet->MoveBy(distance);
    } else {
      dataSet->SetRecNo(row + 1);
    }
  });
  // Runs even after a failure, so the model matches wherever the dataset ended up.
  SyncShape();
  // True only when nothing failed and the dataset really landed on the requested row.
  return moved && FActiveRow == row;
}
