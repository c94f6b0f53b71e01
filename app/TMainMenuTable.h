// TMainMenuTable: the main window's menu tree as data, in display order.
//
// Each row is one item; Level gives its depth (0 = menu bar entry) and an
// item belongs to the nearest row above it with a smaller level. A row whose
// Caption is "-" is a separator. The look-and-feel menu is not here: it is
// built at run time (TLookAndFeelMenu) and inserted before Resources1.
//
// Check states follow one rule set (TMenuCheckRules):
//   Check     None: not checkable; else the design check mark
//   Radio     non-zero: checking the item unchecks the items of the same
//             group within the same menu
//   AutoCheck the click flips the mark before the command runs; without
//             it the command sets the mark itself
#pragma once

#include <span>

enum class TMenuCommand {
  None,
  ExportTo,
  N9Cancel,
  Print,
  Exit,
  ViewMode,
  GotoDate,
  ViewToggle,
  ViewPosition,
  AllDayAreaHeight,
  AllDayScroll,
  ShowEvents,
  DaySettings,
  TimeScale,
  DayHeaderArea,
  WeekView,
  Compressweekends,
  WeekViewHideWeekend,
  StartSunday,
  StartMonday,
  TimeWorktimeonly,
  Alldayeventsonly,
  ResetOptions,
  SetWorkDays,
  SetWorkingTime,
  SetLabels,
  SetHolidays,
  SetFont,
  Help,
  About,
  Version,
};

enum class TMenuCheck { None, Unchecked, Checked };

struct TMenuItemDefinition {
  int Level;
  const char* Name;      // object name; "" for separators
  const char* Caption;   // "-" for separators
  const char* Shortcut;  // QKeySequence portable text, or ""
  TMenuCommand Command;
  int Tag;
  TMenuCheck Check;
  int Radio;  // radio group, 0 = none
  bool AutoCheck;
  int HelpContext;
  bool Visible;
};

class TMainMenuTable {
 public:
  static std::span<const TMenuItemDefinition> Items();
};
