/*
 * Builds the main window on top of TBasicMainForm. The constructor assembles the control box
 * (to-do panel, diary panel and bottom strip) inside the scheduler, builds the menus from the main
 * menu table, creates the options menu and then runs FormCreate. Settings are applied on the first
 * show and written again when the window closes. The database tables are opened when the navigator
 * selection first changes. The to-do and diary windows are attached later through
 * SetSecondaryWindows and may be missing, so every use checks for null.
 */
#include "app/TDBScheduleMainForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/TDataAccessComponents.h"
#include "app/TFormAboutThis.h"
#include "app/TFormDiary.h"
#include "app/TFormToDoList.h"
#include "app/THelpSystem.h"
#include "app/TLookAndFeelClickController.h"
#include "app/TLookAndFeelController.h"
#include "app/TMenuBuilder.h"
#include "app/TMessageDialog.h"
#include "app/TSchedulerOptionsMenu.h"
#include "app/TSettingsStore.h"
#include "app/TTableSetup.h"
#include "scheduler/TScheduler.h"
#include "scheduler/TSchedulerDateNavigator.h"
#include "scheduler/TSchedulerDates.h"
#include "scheduler/TSchedulerStorage.h"

namespace {

// Help context numbers for the window, the scheduler and the diary memo.
constexpr int KMainWindowHelp = 5;
constexpr int KSchedulerHelp = 13;
constexpr int KDiaryMemoHelp = 40;

// Commands whose windows arrive with later features; their items stay
// disabled until then.
constexpr TMenuCommand KNotYetAvailable[] = {
    TMenuCommand::ExportTo,       TMenuCommand::Print,     TMenuCommand::SetWorkDays,
    TMenuCommand::SetWorkingTime, TMenuCommand::SetLabels, TMenuCommand::SetHolidays,
};

// Object name, button text and tool tip of a diary navigator button.
struct TNavigatorButton {
  const char* Name;
  const char* Glyph;
  const char* Hint;
};

// The buttons are laid out left to right in this order.
constexpr TNavigatorButton KDiaryNavigatorButtons[] = {
    {"nbFirst", "|◀", "最初"}, {"nbPrior", "◀", "前の日"}, {"nbNext", "▶", "次の日"},
    {"nbLast", "▶|", "最後"},  {"nbPost", "✔", "登録"},    {"nbCancel", "✖", "取り消し"},
};

// Links a view mode to the text stored in the settings.
struct TViewMethod {
  TSchedulerViewMode Mode;
  const char* Text;
  const char* MenuItem;  // the View item a stored text acts as a click on
};

// Stored text of each view, in the order the closing handler looks for the
// active one. The work-week display is a day view.
constexpr TViewMethod KViewMethods[] = {
    {TSchedulerViewMode::Day, "ViewDay", "miDay"},
    {TSchedulerViewMode::TimeGrid, "ViewTimeGrid", "miTimeGrid"},
    {TSchedulerViewMode::Week, "ViewWeek", "miWeek"},
    {TSchedulerViewMode::Month, "ViewWeeks", "miMonth"},
    {TSchedulerViewMode::Year, "ViewYear", "miYear"},
};

// Indexed by Qt day number minus one, from Monday (1) to Sunday (7).
const TSetting KWorkDaySettings[7] = {
    TSetting::WorkDaysMon, TSetting::WorkDaysTue, TSetting::WorkDaysWed, TSetting::WorkDaysThu,
    TSetting::WorkDaysFri, TSetting::WorkDaysSat, TSetting::WorkDaysSun};

}  // namespace

// BuildMenus must come before FormCreate, because the base FormCreate looks up Resources1 and
// throws if it is missing. The navigator signal is connected before FormCreate so that the first
// selection made there reaches the handler.
TDBScheduleMainForm::TDBScheduleMainForm(QString folderArgument, QWidget* parent)
    : TBasicMainForm(parent),
      FFolderArgument(std::move(folderArgument)),
      FDataAccess(std::make_unique<TDataAccessComponents>()) {
  setObjectName(QStringLiteral("DBScheduleMainForm"));
  setWindowTitle(QStringLiteral("トリヴェル手帳"));
  QFont windowFont = font();
  windowFont.setFamily(TFontSetting::DisplayFamily(QStringLiteral("Meiryo UI")));
  setFont(windowFont);
  setMinimumSize(800, 640);
  resize(1008, 686);
  THelpSystem::SetContext(this, KMainWindowHelp);
  THelpSystem::SetContext(&Scheduler(), KSchedulerHelp);
  Scheduler().SetControlBoxWidget(BuildControlBox());
  BuildMenus();
  FOptionsMenu = std::make_unique<TSchedulerOptionsMenu>(*this, Scheduler());
  connect(&Scheduler(), &TScheduler::DateNavigatorSelectionChanged, this,
          &TDBScheduleMainForm::SchedulerDateNavigatorSelectionChanged);
  FormCreate();
}

TDBScheduleMainForm::~TDBScheduleMainForm() = default;

// The windows are not owned here; until this is called, both pointers are null.
void TDBScheduleMainForm::SetSecondaryWindows(TFormToDoList& toDoList, TFormDiary& diary) {
  FToDoList = &toDoList;
  FDiary = &diary;
}

// The splitter's event filter lets resize events apply a pending to-do height. The 100 set here
// cannot be applied yet, because the splitter has no height before layout, so it is kept until a
// resize gives it room.
QWidget* TDBScheduleMainForm::BuildControlBox() {
  FSplitter = new QSplitter(Qt::Vertical);
  FSplitter->setObjectName(QStringLiteral("Splitter1"));
  FSplitter->setHandleWidth(6);
  FSplitter->setChildrenCollapsible(false);
  FSplitter->addWidget(BuildToDoPanel());
  FSplitter->addWidget(BuildDiaryPanel());
  FSplitter->setStretchFactor(0, 0);  // the to-do panel keeps its height
  FSplitter->setStretchFactor(1, 1);
  FSplitter->installEventFilter(this);
  SetToDoPanelHeight(100);

  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("PanelControlBox"));
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(5, 5, 5, 5);
  layout->addWidget(FSplitter, 1);
  layout->addWidget(BuildBottomStrip());
  return box;
}

QWidget* TDBScheduleMainForm::BuildToDoPanel() {
  FPanelToDoList = new QWidget;
  FPanelToDoList->setObjectName(QStringLiteral("PanelToDoList"));
  FBitBtnToDoList = new QPushButton(QStringLiteral("To-Doリスト"));
  FBitBtnToDoList->setObjectName(QStringLiteral("BitBtnToDoList"));
  FBitBtnToDoList->setToolTip(QStringLiteral("クリックでTo-Doリストが開く"));
  // The event filter catches Enter events so that the tool tip can follow the window's state.
  FBitBtnToDoList->installEventFilter(this);
  connect(FBitBtnToDoList, &QPushButton::clicked, this, &TDBScheduleMainForm::BitBtnToDoListClick);
  // Column 0 is the done column and column 1 the content column; their widths are stored under the
  // Done and Content settings.
  FGridToDoList = new QTableWidget(0, 2);
  FGridToDoList->setObjectName(QStringLiteral("GridToDoList"));
  FGridToDoList->setHorizontalHeaderLabels({QStringLiteral("済"), QStringLiteral("内容")});
  FGridToDoList->verticalHeader()->hide();
  auto* layout = new QVBoxLayout(FPanelToDoList);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(FBitBtnToDoList);
  layout->addWidget(FGridToDoList);
  return FPanelToDoList;
}

QWidget* TDBScheduleMainForm::BuildDiaryPanel() {
  auto* panel = new QWidget;
  // The button has no text until the navigator selection handler gives it the long date.
  FBitBtnOpenDiary = new QPushButton;
  FBitBtnOpenDiary->setObjectName(QStringLiteral("BitBtnOpenDiary"));
  FBitBtnOpenDiary->setToolTip(QStringLiteral("クリックで日記帳が開く"));
  FBitBtnOpenDiary->installEventFilter(this);
  connect(FBitBtnOpenDiary, &QPushButton::clicked, this,
          &TDBScheduleMainForm::BitBtnOpenDiaryClick);
  FDBMemo1 = new QPlainTextEdit;
  FDBMemo1->setObjectName(QStringLiteral("DBMemo1"));
  FDBMemo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  FDBMemo1->setReadOnly(true);  // editable once bound to the diary table
  THelpSystem::SetContext(FDBMemo1, KDiaryMemoHelp);
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(FBitBtnOpenDiary);
  layout->addWidget(BuildDiaryNavigator());
  layout->addWidget(FDBMemo1, 1);
  return panel;
}

QWidget* TDBScheduleMainForm::BuildDiaryNavigator() {
  auto* navigator = new QWidget;
  navigator->setObjectName(QStringLiteral("DBNavigator1"));
  auto* layout = new QHBoxLayout(navigator);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (const TNavigatorButton& entry : KDiaryNavigatorButtons) {
    auto* button = new QToolButton;
    button->setObjectName(QString::fromLatin1(entry.Name));
    button->setText(QString::fromUtf8(entry.Glyph));
    button->setToolTip(QString::fromUtf8(entry.Hint));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(button);
  }
  navigator->setEnabled(false);  // enabled with the diary table
  return navigator;
}

QWidget* TDBScheduleMainForm::BuildBottomStrip() {
  auto* strip = new QWidget;
  auto* version = new QPushButton(QStringLiteral("Ver."));
  version->setObjectName(QStringLiteral("ButtonVersion"));
  version->setFlat(true);
  auto* close = new QPushButton(QStringLiteral("閉じる(&X)"));
  close->setObjectName(QStringLiteral("BitBtn1"));
  auto* layout = new QHBoxLayout(strip);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(version);
  layout->addStretch(1);
  layout->addWidget(close);
  connect(version, &QPushButton::clicked, this, &TDBScheduleMainForm::ButtonVersionClick);
  // Closing goes through closeEvent, which writes the settings.
  connect(close, &QPushButton::clicked, this, &QWidget::close);
  return strip;
}

// For each command that is not yet available, every table row with that command is disabled by its
// item name. MenuItem throws if a row's name has no action.
void TDBScheduleMainForm::BuildMenus() {
  TMenuBuilder::Build(
      *menuBar(), TMainMenuTable::Items(),
      [this](TMenuCommand command, QAction& sender) { RunCommand(command, sender); });
  for (TMenuCommand command : KNotYetAvailable)
    for (const TMenuItemDefinition& row : TMainMenuTable::Items())
      if (row.Command == command) MenuItem(row.Name).setEnabled(false);
}

void TDBScheduleMainForm::RunCommand(TMenuCommand command, QAction& sender) {
  // Options menu commands are handled first and never reach the switch.
  if (TSchedulerOptionsMenu::Handles(command)) return FOptionsMenu->Run(command, sender);
  switch (command) {
    using enum TMenuCommand;
    case Exit:
      close();
      return;
    case ViewMode:
      return ViewModeClick(sender);
    case GotoDate:
      return miGotoDateClick();
    case ViewToggle:
      return ViewClick(sender);
    case ViewPosition:
      return ViewPositionClick(sender);
    case ResetOptions:
      return N9Click();
    case N9Cancel:
      return N9CancelClick();
    case SetFont:
      return SetteiFontClick();
    case Help:
      return h1Click();
    case About:
      return N10Click();
    case Version:
      return ButtonVersionClick();
    default:
      return;  // items of features still to come are disabled
  }
}

// The base part runs first, then the view moves to today with a single point selected at the work
// start. FMaxID is the highest event ID present now; N9CancelClick treats higher IDs as new. An
// empty or missing storage leaves it at 0.
void TDBScheduleMainForm::FormCreate() {
  TBasicMainForm::FormCreate();
  const QDate today = QDate::currentDate();
  const QDateTime workStart(today, Scheduler().ViewOptions().WorkStart);
  Scheduler().GoToDate(today);
  Scheduler().SelectTime(workStart, workStart);
  FMaxID = 0;
  const TSchedulerStorage* storage = Scheduler().Storage();
  FEventCount = storage != nullptr ? storage->EventCount() : 0;
  // FEventCount is above zero only when storage is non-null, so the loop never dereferences a
  // missing storage.
  for (int i = 0; i < FEventCount; ++i) FMaxID = std::max(FMaxID, storage->EventAt(i).ID);

  const TSettingsStore store;
  ReadWorkingTime(store);
  ReadLabels();
  FSchedulerFont = TFontSetting::Read(store);
  ApplySchedulerFont(FSchedulerFont);
  Scheduler().DateNavigator()->SetRowCount(store.ReadInteger(TSetting::DateNavigatorRowCount));
  Scheduler().DateNavigator()->SetColumnCount(store.ReadInteger(TSetting::DateNavigatorColCount));
  if (auto kind = TLookAndFeelController::KindFromText(store.ReadText(TSetting::LookAndFeelKind)))
    LookAndFeel().SetKind(*kind);
  LookAndFeelMenu().ShowCurrent();  // the menu was built before the stored kind was known
  setWindowTitle(QStringLiteral("トリヴェル手帳：") + QDir::toNativeSeparators(FDataFolder));
}

// Example: day 3 (Wednesday) reads KWorkDaySettings[2], WorkDaysWed. The options are copied,
// changed and written back together.
void TDBScheduleMainForm::ReadWorkingTime(const TSettingsStore& store) {
  TSchedulerViewOptions options = Scheduler().ViewOptions();
  for (int day = Qt::Monday; day <= Qt::Sunday; ++day)
    options.SetWorkDay(day, store.ReadBool(KWorkDaySettings[day - 1]));
  options.WorkStart = store.ReadTime(TSetting::WorkingTimeWorkStart);
  options.WorkFinish = store.ReadTime(TSetting::WorkingTimeWorkFinish);
  Scheduler().SetViewOptions(options);
}

// Text and WindowText both take the font colour.
void TDBScheduleMainForm::ApplySchedulerFont(const TFontSetting& font) {
  Scheduler().setFont(font.DisplayFont());
  QPalette palette = Scheduler().palette();
  palette.setColor(QPalette::Text, font.Color);
  palette.setColor(QPalette::WindowText, font.Color);
  Scheduler().setPalette(palette);
}

void TDBScheduleMainForm::DBTablesOpen() {
  TTableSetup setup(*FDataAccess, this, [] {
    // Taken when the message loop runs, so the set-up and the creation of
    // the windows finish first.
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
  });
  setup.Run(FFolderArgument);
  // The data folder is taken from the set-up after Run; the window title uses it.
  FDataFolder = setup.DataFolder();
}

bool TDBScheduleMainForm::DatabaseConnected() const {
  return FDataAccess->KuraDbSchedule.Connected();
}

void TDBScheduleMainForm::ReadLabels() {
  // The event labels come from the settings once the label feature lands;
  // until then the scheduler keeps its built-in default labels.
}

void TDBScheduleMainForm::SetToDoListColor() {
  // The deadline colours are applied with the to-do list feature.
}

QString TDBScheduleMainForm::DefaultDataFolder() { return TTableSetup::DefaultDataFolder(); }

QString TDBScheduleMainForm::ProductFolder() { return TTableSetup::DefaultProductFolder(); }

// The tables are opened once, on the first selection change that finds the database disconnected.
// After that, each change only relabels the diary button.
void TDBScheduleMainForm::SchedulerDateNavigatorSelectionChanged() {
  if (!DatabaseConnected()) DBTablesOpen();
  const QDate date = Scheduler().NavigatorDate();
  FBitBtnOpenDiary->setText(TSchedulerDates::LongDate(date) + QStringLiteral("の日記"));
}

// FShown limits FormShow to the first show, so a later show() from BringToFront does not reread
// the settings.
void TDBScheduleMainForm::showEvent(QShowEvent* event) {
  TBasicMainForm::showEvent(event);
  if (FShown) return;
  FShown = true;
  FormShow();
}

// The position check comes last, after the stored geometry has moved and resized the window.
void TDBScheduleMainForm::FormShow() {
  ReadOptions();
  const TSettingsStore store;
  ApplyStoredGeometry(store);
  ApplyStoredViewMethod(store);
  SetToDoPanelHeight(store.ReadInteger(TSetting::ToDoListHeight));
  FGridToDoList->setColumnWidth(0, store.ReadInteger(TSetting::ToDoListDoneWidth));
  FGridToDoList->setColumnWidth(1, store.ReadInteger(TSetting::ToDoListContentWidth));
  if (FToDoList) {
    FToDoList->Grid().setColumnWidth(0, store.ReadInteger(TSetting::ToDoList2DoneWidth));
    FToDoList->Grid().setColumnWidth(1, store.ReadInteger(TSetting::ToDoList2ContentWidth));
  }
  const QRect workArea = screen()->availableVirtualGeometry();
  move(OnScreenPosition(frameGeometry(), workArea));
  SetToDoListColor();
}

void TDBScheduleMainForm::ApplyStoredGeometry(const TSettingsStore& store) {
  move(store.ReadInteger(TSetting::PositionLeft), store.ReadInteger(TSetting::PositionTop));
  resize(store.ReadInteger(TSetting::PositionWidth), store.ReadInteger(TSetting::PositionHeight));
}

// A stored day view triggers nothing, so the day view set by FormCreate stays. Example: "ViewWeek"
// triggers miWeek, which runs its handler just as a click would.
void TDBScheduleMainForm::ApplyStoredViewMethod(const TSettingsStore& store) {
  const QString stored = store.ReadText(TSetting::SchedulerKiViewMethod);
  for (const TViewMethod& method : KViewMethods)
    if (method.Mode != TSchedulerViewMode::Day && stored == QLatin1String(method.Text))
      MenuItem(method.MenuItem).trigger();
}

// Only the left and top edges are checked. Example: with a work area 1920 wide starting at 0, a
// frame starting at x 2000 moves to (0, 0); a frame with a negative left edge keeps its position.
QPoint TDBScheduleMainForm::OnScreenPosition(const QRect& frame, const QRect& workArea) {
  if (frame.left() > workArea.right() || frame.top() > workArea.bottom()) return {0, 0};
  return frame.topLeft();
}

void TDBScheduleMainForm::ReadOptions() {
  const TSettingsStore store;
  FOptionsMenu->ReadOptions(store);
}

void TDBScheduleMainForm::SaveOptions(TSettingsStore& store) const {
  FOptionsMenu->SaveOptions(store);
}

// Closed is emitted only after the settings have been written.
void TDBScheduleMainForm::closeEvent(QCloseEvent* event) {
  event->ignore();
  FormClose();  // a failure leaves the window open; the default handler shows it
  event->accept();
  emit Closed();
}

void TDBScheduleMainForm::FormClose() {
  TSettingsStore store;
  SaveOptions(store);
  SaveWindowSettings(store);
  // Close runs after every write above.
  store.Close();
  // Saving the diary grid layout, posting pending edits and closing the
  // tables and the database follow here once the tables are opened.
}

// Navigator size, to-do height and to-do column widths are written only while both the date
// navigator and the control box are visible. An unapplied pending height is written in place of
// the splitter size; an empty size list gives 0.
void TDBScheduleMainForm::SaveWindowSettings(TSettingsStore& store) const {
  store.WriteInteger(TSetting::PositionTop, y());
  store.WriteInteger(TSetting::PositionLeft, x());
  store.WriteInteger(TSetting::PositionHeight, height());
  store.WriteInteger(TSetting::PositionWidth, width());
  if (FDiary) FDiary->SaveGeometry(store);
  if (FToDoList) FToDoList->SaveGeometry(store);
  FSchedulerFont.Write(store);
  store.WriteText(TSetting::LookAndFeelKind,
                  TLookAndFeelController::KindText(LookAndFeel().Kind()));
  if (Scheduler().IsDateNavigatorVisible() && Scheduler().IsControlBoxVisible()) {
    store.WriteInteger(TSetting::DateNavigatorRowCount, Scheduler().DateNavigator()->RowCount());
    store.WriteInteger(TSetting::DateNavigatorColCount, Scheduler().DateNavigator()->ColumnCount());
    store.WriteInteger(TSetting::ToDoListHeight,
                       FPendingToDoHeight.value_or(FSplitter->sizes().value(0)));
    store.WriteInteger(TSetting::ToDoListDoneWidth, FGridToDoList->columnWidth(0));
    store.WriteInteger(TSetting::ToDoListContentWidth, FGridToDoList->columnWidth(1));
  }
  if (FToDoList) {
    store.WriteInteger(TSetting::ToDoList2DoneWidth, FToDoList->Grid().columnWidth(0));
    store.WriteInteger(TSetting::ToDoList2ContentWidth, FToDoList->Grid().columnWidth(1));
  }
  store.WriteText(TSetting::SchedulerKiViewMethod, StoredViewMethod());
}

// The work-week view is stored as "ViewDay". A mode missing from the table also gives "ViewDay";
// the month view gives "ViewWeeks".
QString TDBScheduleMainForm::StoredViewMethod() const {
  const TSchedulerViewMode mode = Scheduler().ViewMode() == TSchedulerViewMode::WorkWeek
                                      ? TSchedulerViewMode::Day
                                      : Scheduler().ViewMode();
  for (const TViewMethod& method : KViewMethods)
    if (method.Mode == mode) return QString::fromLatin1(method.Text);
  return QStringLiteral("ViewDay");
}

// The height applies once the splitter has room for it: before the first
// layout it is too small, and sizes set then would be scaled away.
void TDBScheduleMainForm::SetToDoPanelHeight(int height) {
  // Negative heights become 0.
  FPendingToDoHeight = std::max(0, height);
  ApplyPendingToDoHeight();
}

// The height is applied only when the room is strictly larger. Example: a splitter 300 high with a
// 6-pixel handle has room 294, and a pending 100 gives sizes {100, 194}. Clearing the pending
// value afterwards stops later resizes from undoing a height the user has dragged.
void TDBScheduleMainForm::ApplyPendingToDoHeight() {
  if (!FPendingToDoHeight) return;
  const int room = FSplitter->height() - FSplitter->handleWidth();
  if (room <= *FPendingToDoHeight) return;
  FSplitter->setSizes({*FPendingToDoHeight, room - *FPendingToDoHeight});
  FPendingToDoHeight.reset();
}

// The filter never consumes an event; every event goes on to the base filter.
bool TDBScheduleMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FSplitter && event->type() == QEvent::Resize) ApplyPendingToDoHeight();
  if (event->type() == QEvent::Enter) {
    if (watched == FBitBtnToDoList) BitBtnToDoListMouseEnter();
    if (watched == FBitBtnOpenDiary) BitBtnOpenDiaryMouseEnter();
  }
  return TBasicMainForm::eventFilter(watched, event);
}

// A null window is ignored; a visible window is closed, and a hidden one is shown.
void TDBScheduleMainForm::ToggleWindow(QWidget* window) {
  if (window == nullptr) return;
  if (window->isVisible())
    window->close();
  else
    window->show();
}

void TDBScheduleMainForm::BitBtnToDoListClick() {
  ToggleWindow(FToDoList);
}

// The tip is chosen each time the mouse enters, so it matches the window's state at that moment.
void TDBScheduleMainForm::BitBtnToDoListMouseEnter() {
  const bool showing = FToDoList && FToDoList->isVisible();
  FBitBtnToDoList->setToolTip(showing ? QStringLiteral("クリックでTo Doリストが閉じる")
                                      : QStringLiteral("クリックでTo Doリストが開く"));
}

void TDBScheduleMainForm::BitBtnOpenDiaryClick() {
  ToggleWindow(FDiary);
}

void TDBScheduleMainForm::BitBtnOpenDiaryMouseEnter() {
  const bool showing = FDiary && FDiary->isVisible();
  FBitBtnOpenDiary->setToolTip(showing ? QStringLiteral("クリックで日記帳が閉じる")
                                       : QStringLiteral("クリックで日記帳が開く"));
}

void TDBScheduleMainForm::ButtonVersionClick() {
  TMessageDialog::Show(this, TMessageKind::Confirmation,
                       QStringLiteral("トリヴェル手帳 Ver.1.0.8.20221206"), TMessageButtons::Ok);
}

void TDBScheduleMainForm::h1Click() {
  THelpSystem::Instance().ShowContents();
}

void TDBScheduleMainForm::N10Click() {
  TFormAboutThis about(this);
  about.exec();
}

// The options are reset only if the user confirms.
void TDBScheduleMainForm::N9Click() {
  if (TMessageDialog::Confirm(this,
                              QStringLiteral("オプションをデフォルトに戻してよろしいですか？")))
    FOptionsMenu->ResetToDefaults();
}

// An event counts as new when its ID is greater than FMaxID.
bool TDBScheduleMainForm::HasNewEvents() const {
  const TSchedulerStorage* storage = Scheduler().Storage();
  if (storage == nullptr) return false;
  for (int i = 0; i < storage->EventCount(); ++i)
    if (storage->EventAt(i).ID > FMaxID) return true;
  return false;
}

void TDBScheduleMainForm::N9CancelClick() {
  if (!HasNewEvents()) {
    TMessageDialog::Show(this, TMessageKind::Information,
                         QStringLiteral("新規に作成したイベントはありません。"));
    return;
  }
  if (!TMessageDialog::Confirm(this,
                               QStringLiteral("新規に作成したイベントを削除しますか？\n"
                                              "前回の保存後に作成したイベントが削除されます。")))
    return;
  // HasNewEvents returned true, so the storage is non-null here.
  TSchedulerStorage& storage = *Scheduler().Storage();
  storage.BeginUpdate();
  // EndUpdate runs from the destructor, so it pairs with BeginUpdate even if a deletion throws.
  struct TEndUpdate {
    TSchedulerStorage& Storage;
    ~TEndUpdate() { Storage.EndUpdate(); }
  } endUpdate{storage};
  // Example: IDs [3, 7, 9] with FMaxID 5. Event 3 is kept and i becomes 1; 7 is deleted and 9
  // moves to index 1; 9 is deleted; the count drops to 1 and the loop ends.
  for (int i = 0; i < storage.EventCount();) {
    const qint64 id = storage.EventAt(i).ID;
    if (id <= FMaxID || !storage.DeleteEvent(id)) ++i;  // deleting moves the next one here
  }
}

// A cancelled dialog changes nothing. The chosen font keeps the current colour and is applied to
// the scheduler and to any attached diary and to-do windows.
void TDBScheduleMainForm::SetteiFontClick() {
  bool ok = false;
  const QFont chosen = QFontDialog::getFont(&ok, FSchedulerFont.DisplayFont(), this,
                                            QStringLiteral("フォントの設定"));
  if (!ok) return;
  FSchedulerFont.TakeFrom(chosen, FSchedulerFont.Color);
  ApplySchedulerFont(FSchedulerFont);
  if (FDiary) FDiary->setFont(FSchedulerFont.DisplayFont());
  if (FToDoList) FToDoList->setFont(FSchedulerFont.DisplayFont());
}

void TDBScheduleMainForm::BringToFront() {
  // Clears the minimized flag and adds the active flag before the window is shown, raised and
  // activated.
  if (isMinimized()) setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  show();
  raise();
  activateWindow();
}
