/*
 * Holds one constant row per TSetting, giving its section, value name, kind and default text, and
 * answers every lookup by indexing that table with the enum's numeric value. Checks made while
 * compiling keep the row order equal to the enum order, which is what makes the plain indexing
 * correct. They also keep the Options values as the leading 25 rows, which Options() hands out as
 * a prefix of the table.
 */
#include "app/TSettingsCatalog.h"

#include <array>

namespace {

using enum TSetting;
using enum TSettingKind;

// Row i describes TSetting(i). The array size comes from Count_, so an extra row fails to compile,
// and a missing row leaves value-initialized rows whose Id is the first enumerator, which the
// order check rejects. Defaults are stored text in the form the kind's reader parses. Each radio
// group in the Options rows has exactly one "1" default (scale 30, height Default, scroll
// Default), and StartMonday rather than StartSunday is the default week start. A nullptr default
// marks the two values that have none.
constexpr std::array<TSettingDefinition, size_t(TSetting::Count_)> KSettings{{
    {OptionsNTimeScale5, "Options", "NTimeScale5", Bool, "0"},
    {OptionsNTimeScale10, "Options", "NTimeScale10", Bool, "0"},
    {OptionsNTimeScale15, "Options", "NTimeScale15", Bool, "0"},
    {OptionsNTimeScale30, "Options", "NTimeScale30", Bool, "1"},
    {OptionsNTimeScale60, "Options", "NTimeScale60", Bool, "0"},
    {OptionsAllDayAreaHeightDefault, "Options", "AllDayAreaHeightDefault", Bool, "1"},
    {OptionsAllDayAreaHeight3, "Options", "AllDayAreaHeight3", Bool, "0"},
    {OptionsAllDayAreaHeight5, "Options", "AllDayAreaHeight5", Bool, "0"},
    {OptionsAllDayScrollDefault, "Options", "AllDayScrollDefault", Bool, "1"},
    {OptionsAllDayScrollNever, "Options", "AllDayScrollNever", Bool, "0"},
    {OptionsAllDayScrollAlways, "Options", "AllDayScrollAlways", Bool, "0"},
    {OptionsShowEvents, "Options", "ShowEvents", Bool, "1"},
    {OptionsAlwaysshoweventtime1, "Options", "Alwaysshoweventtime1", Bool, "1"},
    {OptionsWorktimeonly, "Options", "Worktimeonly", Bool, "0"},
    {OptionsDisplayminutesontimeruler1, "Options", "Displayminutesontimeruler1", Bool, "1"},
    {OptionsDayHeaderArea, "Options", "DayHeaderArea", Bool, "1"},
    {OptionsWeekCompressWeekends, "Options", "WeekCompressWeekends", Bool, "1"},
    {OptionsSingleColumn, "Options", "SingleColumn", Bool, "0"},
    {OptionsWeekViewHideWeekend, "Options", "WeekViewHideWeekend", Bool, "0"},
    {OptionsCompressweekends, "Options", "Compressweekends", Bool, "0"},
    {OptionsMonthViewHideWeekEnd, "Options", "MonthViewHideWeekEnd", Bool, "0"},
    {OptionsStartSunday, "Options", "StartSunday", Bool, "0"},
    {OptionsStartMonday, "Options", "StartMonday", Bool, "1"},
    {OptionsTimeWorktimeonly, "Options", "TimeWorktimeonly", Bool, "0"},
    {OptionsAlldayeventsonly1, "Options", "Alldayeventsonly1", Bool, "0"},
    {WorkDaysSun, "WorkDays", "Sun", Bool, "0"},
    {WorkDaysMon, "WorkDays", "Mon", Bool, "0"},
    {WorkDaysTue, "WorkDays", "Tue", Bool, "0"},
    {WorkDaysWed, "WorkDays", "Wed", Bool, "0"},
    {WorkDaysThu, "WorkDays", "Thu", Bool, "0"},
    {WorkDaysFri, "WorkDays", "Fri", Bool, "0"},
    {WorkDaysSat, "WorkDays", "Sat", Bool, "0"},
    {WorkingTimeWorkStart, "WorkingTime", "WorkStart", Time, "08:00"},
    {WorkingTimeWorkFinish, "WorkingTime", "WorkFinish", Time, "17:00"},
    {LabelsLabel1, "Labels", "Label1", Text, "clWhite,なし"},
    {LabelsLabel2, "Labels", "Label2", Text, "$008496FC,重要"},
    {LabelsLabel3, "Labels", "Label3", Text, "$00E49E84,ビジネス"},
    {LabelsLabel4, "Labels", "Label4", Text, "$00C08000,パーソナル"},
    {LabelsLabel5, "Labels", "Label5", Text, "$00D4E6E4,バケーション"},
    {LabelsLabel6, "Labels", "Label6", Text, "$00F4EE84,旅行"},
    {LabelsLabel7, "Labels", "Label7", Text, "$0074B6FC,要参加"},
    {LabelsLabel8, "Labels", "Label8", Text, "$0084CED4,準備が必要"},
    {LabelsLabel9, "Labels", "Label9", Text, "$00F4A6C4,誕生日"},
    {LabelsLabel10, "Labels", "Label10", Text, "$00C4CEA4,記念日"},
    {LabelsLabel11, "Labels", "Label11", Text, "$0074E6FC,電話する"},
    {ToDoColor1Week, "ToDoColor", "1Week", Color, "clWhite"},
    {ToDoColor1Month, "ToDoColor", "1Month", Color, "clWhite"},
    {ToDoColor2Month, "ToDoColor", "2Month", Color, "clWhite"},
    {ToDoColor3Month, "ToDoColor", "3Month", Color, "clWhite"},
    {ToDoColor6Month, "ToDoColor", "6Month", Color, "clWhite"},
    {FontName, "Font", "Name", Text, "Meiryo UI"},
    {FontSize, "Font", "Size", Integer, "11"},
    {FontColor, "Font", "Color", Color, "clBlack"},
    {FontStyle, "Font", "Style", Integer, "0"},
    {DateNavigatorRowCount, "DateNavigator", "RowCount", Integer, "2"},
    {DateNavigatorColCount, "DateNavigator", "ColCount", Integer, "1"},
    {LookAndFeelKind, "LookAndFeel", "Kind", Text, nullptr},
    {PositionTop, "Position", "Top", Integer, "0"},
    {PositionLeft, "Position", "Left", Integer, "0"},
    {PositionHeight, "Position", "Height", Integer, "748"},
    {PositionWidth, "Position", "Width", Integer, "1024"},
    {PositionDiaryTop, "Position", "DiaryTop", Integer, "0"},
    {PositionDiaryLeft, "Position", "DiaryLeft", Integer, "0"},
    {PositionDiaryHeight, "Position", "DiaryHeight", Integer, "491"},
    {PositionDiaryWidth, "Position", "DiaryWidth", Integer, "704"},
    {PositionPanelDiaryWidth, "Position", "PanelDiaryWidth", Integer, "356"},
    {PositionToDoTop, "Position", "ToDoTop", Integer, "0"},
    {PositionTodoLeft, "Position", "TodoLeft", Integer, "0"},
    {PositionToDoHeight, "Position", "ToDoHeight", Integer, "338"},
    {PositionToDoWidth, "Position", "ToDoWidth", Integer, "673"},
    {SchedulerKiViewMethod, "Scheduler", "KiViewMethod", Text, nullptr},
    {ToDoListHeight, "ToDoList", "Height", Integer, "100"},
    {ToDoListDoneWidth, "ToDoList", "DoneWidth", Integer, "44"},
    {ToDoListContentWidth, "ToDoList", "ContentWidth", Integer, "120"},
    {ToDoList2DoneWidth, "ToDoList2", "DoneWidth", Integer, "44"},
    {ToDoList2ContentWidth, "ToDoList2", "ContentWidth", Integer, "352"},
    {GazouSizeDestWidth, "GazouSize", "destWidth", Integer, "1024"},
    {GazouSizeSiteiSize, "GazouSize", "SiteiSize", Bool, "1"},
}};

// Compares every row's Id with its index; being constexpr, it runs while compiling. Example: with
// rows 3 and 4 swapped, row 3 holds OptionsNTimeScale60, which is not TSetting(3), so it returns
// false.
constexpr bool TableIsInEnumOrder() {
  for (size_t i = 0; i < KSettings.size(); ++i)
    if (KSettings[i].Id != TSetting(i)) return false;
  return true;
}
// A failure stops the build, so Definition's index lookup cannot hand back the row of a different
// setting.
static_assert(TableIsInEnumOrder(), "KSettings rows must follow the TSetting order");

// The Options values are the enum's leading run ending at OptionsAlldayeventsonly1, whose index 24
// plus one gives 25. Inserting an enum value inside that run makes the count 26 and breaks the
// build here instead of silently shifting the Options span.
constexpr size_t KOptionsCount = size_t(OptionsAlldayeventsonly1) + 1;
static_assert(KOptionsCount == 25);

}  // namespace

// at() throws std::out_of_range for Count_ or for a value cast from outside the enum, instead of
// reading past the table.
const TSettingDefinition& TSettingsCatalog::Definition(TSetting id) {
  return KSettings.at(size_t(id));
}

// The whole table in enum order, for code that walks every setting regardless of section.
std::span<const TSettingDefinition> TSettingsCatalog::All() {
  return KSettings;
}

// By the enum order, the first 25 rows are exactly the Options section values in SaveOptions
// order. The span views the static table, so it stays valid for the whole program.
std::span<const TSettingDefinition> TSettingsCatalog::Options() {
  return std::span(KSettings).first(KOptionsCount);
}
