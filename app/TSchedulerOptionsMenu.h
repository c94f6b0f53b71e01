// TSchedulerOptionsMenu: the handlers of the Options menu, which switch the
// scheduler's view options, and the two routines that carry those options
// between the settings (section "Options") and the menu's check marks.
//
// The check marks are the state: SaveOptions writes them, ReadOptions sets
// them and runs the items' actions so the views follow. Each toggling
// handler flips its item's mark first and then applies the new mark. The
// items are found by name in the window that holds the menu.
//
// ReadOptions order:
//   1. time scale      radio group 5/10/15/30/60: set every mark in order (of
//                      several stored trues the last stays), apply the first
//                      checked one; none checked: the scale stays as it is
//   2. all-day height  the same (default/3/5)
//   3. all-day scroll  the same (default/never/always)
//   4. toggles         ShowEvents, Alwaysshoweventtime1, Worktimeonly,
//                      Displayminutesontimeruler1, DayHeaderArea,
//                      SingleColumn, Compressweekends, MonthViewHideWeekEnd:
//                      a stored value that differs from the design mark runs
//                      the item's action once
//   5. start of week   marks from StartSunday and StartMonday; Sunday wins
//   6. toggles         TimeWorktimeonly, Alldayeventsonly1 as in 4
#pragma once

#include <QObject>
#include <initializer_list>

#include "app/TMainMenuTable.h"
#include "app/TSettingsCatalog.h"

class QAction;
class QWidget;
class TScheduler;
class TSettingsStore;

class TSchedulerOptionsMenu {
 public:
  TSchedulerOptionsMenu(QWidget& menuOwner, TScheduler& scheduler);

  // Runs the handler of an Options command for the item `sender`.
  void Run(TMenuCommand command, QAction& sender);
  static bool Handles(TMenuCommand command);

  void ReadOptions(const TSettingsStore& store);
  void SaveOptions(TSettingsStore& store) const;
  void ResetToDefaults();  // N9Click after the user confirmed

  // Handlers, named after the menu events they serve.
  void AllDayAreaHeightClick(QAction& sender);
  void miAllDayScrollClick(QAction& sender);
  void miShowEventsClick(QAction& sender);
  void miDaySettingsClick(QAction& sender);
  void OptionTimeSacleClick(QAction& sender);
  void miDayHeaderAreaClick(QAction& sender);
  void miWeekViewClick(QAction& sender);
  void miCompressweekendsClick(QAction& sender);
  void miWeekViewHideWeekendClick();
  void miStartSundayClick();
  void miStartMondayClick();
  void miTimeWorktimeonlyClick(QAction& sender);
  void AlldayeventsonlyClick(QAction& sender);

  QAction& Item(const char* name) const;

 private:
  static bool Flip(QAction& item);
  void ReadRadioGroup(const TSettingsStore& store, std::initializer_list<TSetting> settings,
                      void (TSchedulerOptionsMenu::*apply)(QAction&));
  void ReadToggles(const TSettingsStore& store, std::initializer_list<TSetting> settings);
  void ApplyTimeScale(QAction& item);
  void ResetRadioGroup(std::initializer_list<const char*> names, const char* defaultName,
                       void (TSchedulerOptionsMenu::*apply)(QAction&));
  struct TDesignMark {
    const char* Item;
    bool Checked;
  };
  // Runs the action of each item whose mark differs from its design mark.
  void RunWhereChanged(std::initializer_list<TDesignMark> marks);

  QWidget& FOwner;
  TScheduler& FScheduler;
};
