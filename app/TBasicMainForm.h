// TBasicMainForm: the generic scheduler shell under the main window. It
// holds the scheduler (filling the window above the status bar), the menu
// bar, the status bar, the 100 ms timer and the look-and-feel controller,
// and implements the View menu and the look-and-feel menu.
//
// Creation (FormCreate, base part) — the derived window builds its menus
// and control box first, then calls FormCreate():
//   1. look and feel: native style off, kind lfOffice11
//   2. look-and-feel menu inserted into the menu bar before Resources1
//   3. AnchorDate := today
//   4. Resources1 stays hidden (the storage defines no resources)
//   5. select yesterday, today and tomorrow as days: the first selection
//      change of the date navigator
//
// Timer: every 100 ms the number of events in the storage is compared with
// the last number seen (initially -1); a change sets the status bar's simple
// text "データ件数： %d イベント". The status bar shows no simple text, so
// the text is kept but not displayed.
#pragma once

#include <QDate>
#include <QMainWindow>
#include <QTimer>
#include <memory>

class QAction;
class TLookAndFeelClickController;
class TLookAndFeelController;
class TScheduler;

class TBasicMainForm : public QMainWindow {
  Q_OBJECT

 public:
  explicit TBasicMainForm(QWidget* parent = nullptr);
  ~TBasicMainForm() override;

  TScheduler& Scheduler() const { return *FScheduler; }
  TLookAndFeelController& LookAndFeel() const { return *FLookAndFeel; }
  const QTimer& Timer1() const { return FTimer; }
  QDate AnchorDate() const { return FAnchorDate; }
  const QString& StatusSimpleText() const { return FStatusSimpleText; }

  // View menu handlers (the sender's tag selects the case).
  void ViewModeClick(QAction& sender);
  void ViewClick(QAction& sender);
  void ViewPositionClick(QAction& sender);
  void miGotoDateClick();

  void Timer1Timer();

 protected:
  virtual void FormCreate();
  QAction& MenuItem(const char* name) const;
  TLookAndFeelClickController& LookAndFeelMenu() const { return *FLookAndFeelClicks; }

 private:
  void InsertLookAndFeelMenu();

  TScheduler* FScheduler;
  std::unique_ptr<TLookAndFeelController> FLookAndFeel;
  std::unique_ptr<TLookAndFeelClickController> FLookAndFeelClicks;
  QTimer FTimer;
  QDate FAnchorDate;
  int FLastEventCount = -1;
  QString FStatusSimpleText;
};
