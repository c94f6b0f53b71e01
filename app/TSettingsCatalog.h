// TSettingsCatalog: every value of the settings store, declared once as
// (section, name, kind, default). Readers and writers name a value by its
// TSetting and never spell section or value names themselves.
//
// Kinds and their stored text:
//   Bool     "1" / "0"; read as an integer, non-zero is true
//   Integer  decimal text; "$" hex accepted on reading
//   Text     as is
//   Color    colour text (TColorText)
//   Time     "hh:mm"
// A value whose default is absent (KiViewMethod, Kind) reads as an empty text
// when missing: its reader keeps its own state in that case.
#pragma once

#include <QString>
#include <span>

enum class TSettingKind { Bool, Integer, Text, Color, Time };

// Order matches the table in TSettingsCatalog.cpp (checked at compile time).
enum class TSetting {
  // Options: one per Options menu item, in the order SaveOptions writes them.
  OptionsNTimeScale5,
  OptionsNTimeScale10,
  OptionsNTimeScale15,
  OptionsNTimeScale30,
  OptionsNTimeScale60,
  OptionsAllDayAreaHeightDefault,
  OptionsAllDayAreaHeight3,
  OptionsAllDayAreaHeight5,
  OptionsAllDayScrollDefault,
  OptionsAllDayScrollNever,
  OptionsAllDayScrollAlways,
  OptionsShowEvents,
  OptionsAlwaysshoweventtime1,
  OptionsWorktimeonly,
  OptionsDisplayminutesontimeruler1,
  OptionsDayHeaderArea,
  OptionsWeekCompressWeekends,
  OptionsSingleColumn,
  OptionsWeekViewHideWeekend,
  OptionsCompressweekends,
  OptionsMonthViewHideWeekEnd,
  OptionsStartSunday,
  OptionsStartMonday,
  OptionsTimeWorktimeonly,
  OptionsAlldayeventsonly1,
  WorkDaysSun,
  WorkDaysMon,
  WorkDaysTue,
  WorkDaysWed,
  WorkDaysThu,
  WorkDaysFri,
  WorkDaysSat,
  WorkingTimeWorkStart,
  WorkingTimeWorkFinish,
  LabelsLabel1,
  LabelsLabel2,
  LabelsLabel3,
  LabelsLabel4,
  LabelsLabel5,
  LabelsLabel6,
  LabelsLabel7,
  LabelsLabel8,
  LabelsLabel9,
  LabelsLabel10,
  LabelsLabel11,
  ToDoColor1Week,
  ToDoColor1Month,
  ToDoColor2Month,
  ToDoColor3Month,
  ToDoColor6Month,
  FontName,
  FontSize,
  FontColor,
  FontStyle,
  DateNavigatorRowCount,
  DateNavigatorColCount,
  LookAndFeelKind,
  PositionTop,
  PositionLeft,
  PositionHeight,
  PositionWidth,
  PositionDiaryTop,
  PositionDiaryLeft,
  PositionDiaryHeight,
  PositionDiaryWidth,
  PositionPanelDiaryWidth,
  PositionToDoTop,
  PositionTodoLeft,
  PositionToDoHeight,
  PositionToDoWidth,
  SchedulerKiViewMethod,
  ToDoListHeight,
  ToDoListDoneWidth,
  ToDoListContentWidth,
  ToDoList2DoneWidth,
  ToDoList2ContentWidth,
  GazouSizeDestWidth,
  GazouSizeSiteiSize,
  Count_
};

struct TSettingDefinition {
  TSetting Id;
  const char* Section;
  const char* Name;
  TSettingKind Kind;
  const char* Default;  // stored-text form; nullptr: no default
};

class TSettingsCatalog {
 public:
  static const TSettingDefinition& Definition(TSetting id);
  static std::span<const TSettingDefinition> All();

  // The 25 Options values in SaveOptions order.
  static std::span<const TSettingDefinition> Options();
};
