/*
 * Runs the generic scheduler window: the constructor puts the scheduler in the centre and starts a
 * 100 ms timer, and the derived window calls FormCreate once its menus exist. The View handlers
 * turn a menu action's tag into scheduler calls. MenuItem finds an action by its object name among
 * the window's children and throws std::logic_error when none matches, so FormCreate and
 * InsertLookAndFeelMenu need a Resources1 item to be present.
 */
#include "app/TBasicMainForm.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <stdexcept>

#include "app/TFormGotoDate.h"
#include "app/TLookAndFeelClickController.h"
#include "app/TLookAndFeelController.h"
#include "app/TMenuBuilder.h"
#include "scheduler/TScheduler.h"
#include "scheduler/TSchedulerStorage.h"

TBasicMainForm::TBasicMainForm(QWidget* parent)
    : QMainWindow(parent),
      FScheduler(new TScheduler(this)),
      FLookAndFeel(std::make_unique<TLookAndFeelController>()) {
  FScheduler->setObjectName(QStringLiteral("Scheduler"));
  setCentralWidget(FScheduler);
  statusBar()->setObjectName(QStringLiteral("StatusBar"));
  menuBar()->setObjectName(QStringLiteral("mmMain"));
  FTimer.setInterval(100);
  // The timer runs from construction on, so ticks can arrive before FormCreate; FLastEventCount
  // starting at -1 makes the first tick record the count even when it is zero.
  connect(&FTimer, &QTimer::timeout, this, &TBasicMainForm::Timer1Timer);
  FTimer.start();
}

TBasicMainForm::~TBasicMainForm() {
  FTimer.stop();
}

void TBasicMainForm::FormCreate() {
  FLookAndFeel->SetNativeStyle(false);
  FLookAndFeel->SetKind(TLookAndFeelKind::lfOffice11);
  InsertLookAndFeelMenu();
  FAnchorDate = QDate::currentDate();
  MenuItem("Resources1").setVisible(false);
  FScheduler->SelectDays({FAnchorDate.addDays(-1), FAnchorDate, FAnchorDate.addDays(1)},
                         TSchedulerSelectKind::Days);
}

QAction& TBasicMainForm::MenuItem(const char* name) const {
  auto* action = findChild<QAction*>(QString::fromLatin1(name));
  if (action == nullptr) throw std::logic_error(std::string("menu item missing: ") + name);
  return *action;
}

void TBasicMainForm::InsertLookAndFeelMenu() {
  // The click controller is made only once, so a second call reuses it and builds its menu again.
  if (!FLookAndFeelClicks)
    FLookAndFeelClicks = std::make_unique<TLookAndFeelClickController>(*FLookAndFeel);
  QMenu* menu = FLookAndFeelClicks->BuildMenu(*menuBar());
  menuBar()->insertAction(&MenuItem("Resources1"), menu->menuAction());
}

// The anchor follows the first selected day unless the week view is active. Tags 0 and 1 select
// that day as days, the others as weeks. Example: tag 3 selects the weeks from the anchor and then
// goes to the first selected day in month view.
void TBasicMainForm::ViewModeClick(QAction& sender) {
  const int tag = TMenuBuilder::Tag(sender);
  if (!FScheduler->IsViewActive(TSchedulerViewMode::Week))
    FAnchorDate = FScheduler->FirstSelectedDay();
  FScheduler->SelectDays({FAnchorDate},
                         tag <= 1 ? TSchedulerSelectKind::Days : TSchedulerSelectKind::Weeks);
  switch (tag) {
    case 0:
      return FScheduler->SetViewMode(TSchedulerViewMode::Day);
    case 1:
      return FScheduler->SelectWorkDays(QDate::currentDate());
    case 2:
      return FScheduler->SetViewMode(TSchedulerViewMode::Week);
    case 3:
      return FScheduler->GoToDate(FScheduler->FirstSelectedDay(), TSchedulerViewMode::Month);
    case 4:
      return FScheduler->SetViewMode(TSchedulerViewMode::TimeGrid);
    case 5:
      return FScheduler->SetViewMode(TSchedulerViewMode::Year);
    default:
      return;
  }
}

void TBasicMainForm::ViewClick(QAction& sender) {
  // The new state is the opposite of the current check mark and is set here; tag 0 drives the date
  // navigator, any other tag the control box.
  const bool on = !sender.isChecked();
  sender.setChecked(on);
  if (TMenuBuilder::Tag(sender) == 0)
    FScheduler->SetDateNavigatorVisible(on);
  else
    FScheduler->SetControlBoxVisible(on);
}

void TBasicMainForm::ViewPositionClick(QAction& sender) {
  // The options are copied, changed and written back as a whole.
  TSchedulerViewOptions options = FScheduler->ViewOptions();
  options.ViewPosition =
      TMenuBuilder::Tag(sender) == 0 ? TSchedulerViewPosition::Left : TSchedulerViewPosition::Right;
  FScheduler->SetViewOptions(options);
  TMenuBuilder::SetChecked(sender, true);
}

void TBasicMainForm::miGotoDateClick() {
  // The dialog starts at the first selected day and the current view mode; a rejected dialog
  // changes nothing.
  TFormGotoDate dialog(FScheduler->FirstSelectedDay(), FScheduler->ViewMode(), this);
  if (dialog.exec() == QDialog::Accepted) FScheduler->GoToDate(dialog.Date(), dialog.ViewMode());
}

void TBasicMainForm::Timer1Timer() {
  const TSchedulerStorage* storage = FScheduler->Storage();
  // A scheduler without storage counts as zero events.
  const int count = storage != nullptr ? storage->EventCount() : 0;
  if (count == FLastEventCount) return;
  FLastEventCount = count;
  FStatusSimpleText = QStringLiteral("データ件数： %1 イベント").arg(count);
}
