// TDBScheduleMainForm: the main window. The scheduler (TBasicMainForm) with
// the application's menus, the control box beside the views and the
// settings it reads at creation and show time and writes when it closes.
//
// Control box, top to bottom inside a 5-pixel border:
//   PanelToDoList    "To-Doリスト" button over the to-do grid (height from
//                    the settings), then a 6-pixel splitter
//   BitBtnOpenDiary  caption: the diary date "yyyy年m月d日(aaa)の日記"
//   DBNavigator1     first, prior, next, last, post, cancel
//   DBMemo1          the selected day's diary text
//   bottom strip     ButtonVersion (left), "閉じる(&X)" (right)
//
// Life: constructor = creation handler (FormCreate, base part then own
// part); the first show runs FormShow; closing runs FormClose. The tables
// are opened by DBTablesOpen (TTableSetup) on the first date selection
// while the database is disconnected, which happens during creation; the
// caption then shows the data folder.
#pragma once

#include <QPointer>
#include <optional>

#include "app/TBasicMainForm.h"
#include "app/TFontSetting.h"
#include "app/TMainMenuTable.h"

class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTableWidget;
class TFormDiary;
class TFormToDoList;
class TSchedulerOptionsMenu;
class TSettingsStore;
class TDataAccessComponents;

class TDBScheduleMainForm : public TBasicMainForm {
  Q_OBJECT

 public:
  // `folderArgument`: the data folder named on the command line, or empty.
  explicit TDBScheduleMainForm(QString folderArgument = QString(), QWidget* parent = nullptr);
  ~TDBScheduleMainForm() override;

  void SetSecondaryWindows(TFormToDoList& toDoList, TFormDiary& diary);

  // Methods other parts of the program call.
  void DBTablesOpen();
  void ReadOptions();
  void SaveOptions(TSettingsStore& store) const;
  void ReadLabels();
  void SetToDoListColor();

  // Handlers.
  void SchedulerDateNavigatorSelectionChanged();
  void BitBtnToDoListClick();
  void BitBtnToDoListMouseEnter();
  void BitBtnOpenDiaryClick();
  void BitBtnOpenDiaryMouseEnter();
  void ButtonVersionClick();
  void h1Click();
  void N10Click();
  void N9Click();
  void N9CancelClick();
  void SetteiFontClick();

  // The single-instance guard's request: restore if minimised, come to front.
  void BringToFront();

  // Where a window at `frame` goes: (0, 0) when its left edge is right of the
  // work area or its top edge below it; else where it is.
  static QPoint OnScreenPosition(const QRect& frame, const QRect& workArea);

  static QString DefaultDataFolder();
  static QString ProductFolder();
  const QString& DataFolder() const { return FDataFolder; }
  bool DatabaseConnected() const;
  TDataAccessComponents& DataAccess() const { return *FDataAccess; }
  const TFontSetting& SchedulerFont() const { return FSchedulerFont; }
  int EventCountAtStart() const { return FEventCount; }
  qint64 MaxIDAtStart() const { return FMaxID; }
  TSchedulerOptionsMenu& OptionsMenu() const { return *FOptionsMenu; }

 signals:
  // The window has closed and saved its settings: the program ends.
  void Closed();

 protected:
  void FormCreate() override;
  void FormShow();
  void FormClose();
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* BuildControlBox();
  QWidget* BuildToDoPanel();
  QWidget* BuildDiaryPanel();
  QWidget* BuildDiaryNavigator();
  QWidget* BuildBottomStrip();
  void BuildMenus();
  void RunCommand(TMenuCommand command, QAction& sender);
  void ReadWorkingTime(const TSettingsStore& store);
  void ApplySchedulerFont(const TFontSetting& font);
  void ApplyStoredViewMethod(const TSettingsStore& store);
  void ApplyStoredGeometry(const TSettingsStore& store);
  void SaveWindowSettings(TSettingsStore& store) const;
  QString StoredViewMethod() const;
  static void ToggleWindow(QWidget* window);
  void SetToDoPanelHeight(int height);
  void ApplyPendingToDoHeight();
  bool HasNewEvents() const;

  QString FFolderArgument;
  QString FDataFolder;
  std::unique_ptr<TDataAccessComponents> FDataAccess;
  bool FShown = false;
  int FEventCount = 0;
  qint64 FMaxID = 0;
  TFontSetting FSchedulerFont;
  std::unique_ptr<TSchedulerOptionsMenu> FOptionsMenu;
  QPointer<TFormToDoList> FToDoList;
  QPointer<TFormDiary> FDiary;

  QWidget* FPanelToDoList = nullptr;
  QSplitter* FSplitter = nullptr;
  std::optional<int> FPendingToDoHeight;
  QPushButton* FBitBtnToDoList = nullptr;
  QTableWidget* FGridToDoList = nullptr;
  QPushButton* FBitBtnOpenDiary = nullptr;
  QPlainTextEdit* FDBMemo1 = nullptr;
};
