/*
 * Connects the scheduler's option menu items to the scheduler and to stored settings. Run sends
 * each option command to a handler that changes one group of scheduler options and sets item
 * marks. ReadOptions replays stored marks through those handlers, SaveOptions writes every mark
 * back, and ResetToDefaults returns items and scheduler to the design marks. Items are found by
 * object name under the menu owner, so the menu must be built first, and a missing name throws
 * std::logic_error.
 */
#include "app/TSchedulerOptionsMenu.h"

#include <QAction>
#include <QWidget>
#include <array>
#include <stdexcept>

#include "app/TMenuBuilder.h"
#include "app/TSettingsStore.h"
#include "scheduler/TScheduler.h"
#include "scheduler/TSchedulerCustomView.h"

namespace {

using enum TSetting;

// Pairs a stored setting with the object name of the item holding its mark.
struct TOptionItem {
  TSetting Setting;
  const char* Item;
};

// The Options values and their menu items, in the order SaveOptions writes.
constexpr std::array<TOptionItem, 25> KOptionItems{{
    {OptionsNTimeScale5, "NTimeScale5"},
    {OptionsNTimeScale10, "NTimeScale10"},
    {OptionsNTimeScale15, "NTimeScale15"},
    {OptionsNTimeScale30, "NTimeScale30"},
    {OptionsNTimeScale60, "NTimeScale60"},
    {OptionsAllDayAreaHeightDefault, "miAllDayAreaHeightDefault"},
    {OptionsAllDayAreaHeight3, "mimiAllDayAreaHeight3"},
    {OptionsAllDayAreaHeight5, "miAllDayAreaHeight5"},
    {OptionsAllDayScrollDefault, "miAllDayScrollDefault"},
    {OptionsAllDayScrollNever, "miAllDayScrollNever"},
    {OptionsAllDayScrollAlways, "miAllDayScrollAlways"},
    {OptionsShowEvents, "miShowEvents"},
    {OptionsAlwaysshoweventtime1, "Alwaysshoweventtime1"},
    {OptionsWorktimeonly, "miWorktimeonly"},
    {OptionsDisplayminutesontimeruler1, "Displayminutesontimeruler1"},
    {OptionsDayHeaderArea, "miDayHeaderArea"},
    {OptionsWeekCompressWeekends, "miWeekCompressWeekends"},
    {OptionsSingleColumn, "miSingleColumn"},
    {OptionsWeekViewHideWeekend, "miWeekViewHideWeekend"},
    {OptionsCompressweekends, "miCompressweekends"},
    {OptionsMonthViewHideWeekEnd, "miMonthViewHideWeekEnd"},
    {OptionsStartSunday, "miStartSunday"},
    {OptionsStartMonday, "miStartMonday"},
    {OptionsTimeWorktimeonly, "miTimeWorktimeonly"},
    {OptionsAlldayeventsonly1, "Alldayeventsonly1"},
}};

// Checks at compile time that row i holds the setting whose value is i, which lets ItemOf index
// the table by the setting; reordering either the enum or the table fails the build.
constexpr bool ItemsFollowTheSettings() {
  for (size_t i = 0; i < KOptionItems.size(); ++i)
    if (KOptionItems[i].Setting != TSetting(i)) return false;
  return true;
}
static_assert(ItemsFollowTheSettings());

// at() throws std::out_of_range for any setting whose value is 25 or more.
const char* ItemOf(TSetting setting) {
  return KOptionItems.at(size_t(setting)).Item;
}

// A setting's design state is on exactly when its catalog default text starts with '1'.
bool DesignState(TSetting setting) {
  return TSettingsCatalog::Definition(setting).Default[0] == '1';
}

}  // namespace

TSchedulerOptionsMenu::TSchedulerOptionsMenu(QWidget& menuOwner, TScheduler& scheduler)
    : FOwner(menuOwner), FScheduler(scheduler) {}

// findChild searches all descendants of the owner, so items inside submenus are found; the first
// action with that name wins.
QAction& TSchedulerOptionsMenu::Item(const char* name) const {
  auto* action = FOwner.findChild<QAction*>(QString::fromLatin1(name));
  if (action == nullptr) throw std::logic_error(std::string("menu item missing: ") + name);
  return *action;
}

// Lists exactly the commands Run dispatches, so a caller can route every other command elsewhere.
bool TSchedulerOptionsMenu::Handles(TMenuCommand command) {
  switch (command) {
    using enum TMenuCommand;
    case AllDayAreaHeight:
    case AllDayScroll:
    case ShowEvents:
    case DaySettings:
    case TimeScale:
    case DayHeaderArea:
    case WeekView:
    case Compressweekends:
    case WeekViewHideWeekend:
    case StartSunday:
    case StartMonday:
    case TimeWorktimeonly:
    case Alldayeventsonly:
      return true;
    default:
      return false;
  }
}

// Commands outside Handles fall to the default case and do nothing.
void TSchedulerOptionsMenu::Run(TMenuCommand command, QAction& sender) {
  switch (command) {
    using enum TMenuCommand;
    case AllDayAreaHeight:
      return AllDayAreaHeightClick(sender);
    case AllDayScroll:
      return miAllDayScrollClick(sender);
    case ShowEvents:
      return miShowEventsClick(sender);
    case DaySettings:
      return miDaySettingsClick(sender);
    case TimeScale:
      return OptionTimeSacleClick(sender);
    case DayHeaderArea:
      return miDayHeaderAreaClick(sender);
    case WeekView:
      return miWeekViewClick(sender);
    case Compressweekends:
      return miCompressweekendsClick(sender);
    case WeekViewHideWeekend:
      return miWeekViewHideWeekendClick();
    case StartSunday:
      return miStartSundayClick();
    case StartMonday:
      return miStartMondayClick();
    case TimeWorktimeonly:
      return miTimeWorktimeonlyClick(sender);
    case Alldayeventsonly:
      return AlldayeventsonlyClick(sender);
    default:
      return;
  }
}

// Toggles the mark through SetChecked, so a radio item's group follows, and returns the new mark.
// It serves items without AutoCheck, whose click flip the click rule has already undone.
bool TSchedulerOptionsMenu::Flip(QAction& item) {
  TMenuBuilder::SetChecked(item, !item.isChecked());
  return item.isChecked();
}

// The tag is the line count: 0 for the default item, 3 or 5. SetMaxAllDayLines is called on the
// class, not on FScheduler; the active view, when there is one, is then repainted.
void TSchedulerOptionsMenu::AllDayAreaHeightClick(QAction& sender) {
  TScheduler::SetMaxAllDayLines(TMenuBuilder::Tag(sender));
  TMenuBuilder::SetChecked(sender, true);
  if (QWidget* view = FScheduler.ActiveView()) view->update();
}

// The tag (0, 1 or 2) is cast to TSchedulerScrollBarMode, so the table's tags must follow that
// enum's order.
void TSchedulerOptionsMenu::miAllDayScrollClick(QAction& sender) {
  TSchedulerDayOptions day = FScheduler.DayOptions();
  day.AllDayScrollBar = TSchedulerScrollBarMode(TMenuBuilder::Tag(sender));
  FScheduler.SetDayOptions(day);
  TMenuBuilder::SetChecked(sender, true);
}

// After the toggle the mark shows the opposite of AllDayEventsInContent: false becomes true and
// the item ends unchecked.
void TSchedulerOptionsMenu::miShowEventsClick(QAction& sender) {
  TSchedulerDayOptions day = FScheduler.DayOptions();
  day.AllDayEventsInContent = !day.AllDayEventsInContent;
  FScheduler.SetDayOptions(day);
  TMenuBuilder::SetChecked(sender, !day.AllDayEventsInContent);
}

// Flip runs before the tag is read, so every tag, 0 included, changes the mark even when no option
// changes.
void TSchedulerOptionsMenu::miDaySettingsClick(QAction& sender) {
  const bool on = Flip(sender);
  TSchedulerDayOptions day = FScheduler.DayOptions();
  switch (TMenuBuilder::Tag(sender)) {
    case 1:
      day.AlwaysShowEventTime = on;
      break;
    case 2:
      day.WorkTimeOnly = on;
      break;
    case 3:
      day.ShowMinutesOnRuler = on;
      break;
    default:
      break;  // 0: the header container, which this scheduler does not split off
  }
  FScheduler.SetDayOptions(day);
}

void TSchedulerOptionsMenu::OptionTimeSacleClick(QAction& sender) {
  ApplyTimeScale(sender);
}

// Sets only the scale and leaves the mark to the caller: the click's auto-check for a menu click,
// ReadRadioGroup or ResetRadioGroup when loading or resetting.
void TSchedulerOptionsMenu::ApplyTimeScale(QAction& item) {
  TSchedulerDayOptions day = FScheduler.DayOptions();
  day.TimeScale = TMenuBuilder::Tag(item);
  FScheduler.SetDayOptions(day);
}

void TSchedulerOptionsMenu::miDayHeaderAreaClick(QAction& sender) {
  TSchedulerDayOptions day = FScheduler.DayOptions();
  day.DayHeaderArea = !day.DayHeaderArea;
  FScheduler.SetDayOptions(day);
  TMenuBuilder::SetChecked(sender, day.DayHeaderArea);
}

// Tag 1, the single-column item, switches the layout; any other tag, such as 0 for
// miWeekCompressWeekends, sets weekend compression.
void TSchedulerOptionsMenu::miWeekViewClick(QAction& sender) {
  const bool on = Flip(sender);
  TSchedulerWeekOptions week = FScheduler.WeekOptions();
  if (TMenuBuilder::Tag(sender) == 1)
    week.Layout = on ? TSchedulerWeekLayout::OneColumn : TSchedulerWeekLayout::TwoColumns;
  else
    week.CompressWeekend = on;
  FScheduler.SetWeekOptions(week);
}

void TSchedulerOptionsMenu::miCompressweekendsClick(QAction& sender) {
  TSchedulerMonthOptions month = FScheduler.MonthOptions();
  month.CompressWeekend = Flip(sender);
  FScheduler.SetMonthOptions(month);
}

// Both hide-weekend items run this command and both are AutoCheck, so their marks already hold the
// wanted values. Each mark is pushed into its options and then read back, so the marks end up
// showing what the scheduler reports.
void TSchedulerOptionsMenu::miWeekViewHideWeekendClick() {
  QAction& weekItem = Item("miWeekViewHideWeekend");
  QAction& monthItem = Item("miMonthViewHideWeekEnd");
  TSchedulerWeekOptions week = FScheduler.WeekOptions();
  week.HideWeekend = weekItem.isChecked();
  FScheduler.SetWeekOptions(week);
  TSchedulerMonthOptions month = FScheduler.MonthOptions();
  month.HideWeekend = monthItem.isChecked();
  FScheduler.SetMonthOptions(month);
  weekItem.setChecked(FScheduler.WeekOptions().HideWeekend);
  monthItem.setChecked(FScheduler.MonthOptions().HideWeekend);
}

// Week start has no radio group, so the handler sets both marks itself.
void TSchedulerOptionsMenu::miStartSundayClick() {
  TSchedulerViewOptions view = FScheduler.ViewOptions();
  view.StartOfWeek = Qt::Sunday;
  FScheduler.SetViewOptions(view);
  Item("miStartSunday").setChecked(true);
  Item("miStartMonday").setChecked(false);
}

void TSchedulerOptionsMenu::miStartMondayClick() {
  TSchedulerViewOptions view = FScheduler.ViewOptions();
  view.StartOfWeek = Qt::Monday;
  FScheduler.SetViewOptions(view);
  Item("miStartMonday").setChecked(true);
  Item("miStartSunday").setChecked(false);
}

void TSchedulerOptionsMenu::miTimeWorktimeonlyClick(QAction& sender) {
  const bool on = Flip(sender);
  FScheduler.SetTimeGridOptions({.WorkTimeOnly = on, .WorkDaysOnly = on});
}

void TSchedulerOptionsMenu::AlldayeventsonlyClick(QAction& sender) {
  FScheduler.SetYearOptions({.AllDayEventsOnly = Flip(sender)});
}

// Toggles are replayed by triggering items, so the menu must still show its design marks when this
// runs.
void TSchedulerOptionsMenu::ReadOptions(const TSettingsStore& store) {
  ReadRadioGroup(store,
                 {OptionsNTimeScale5, OptionsNTimeScale10, OptionsNTimeScale15, OptionsNTimeScale30,
                  OptionsNTimeScale60},
                 &TSchedulerOptionsMenu::ApplyTimeScale);
  ReadRadioGroup(
      store, {OptionsAllDayAreaHeightDefault, OptionsAllDayAreaHeight3, OptionsAllDayAreaHeight5},
      &TSchedulerOptionsMenu::AllDayAreaHeightClick);
  ReadRadioGroup(store,
                 {OptionsAllDayScrollDefault, OptionsAllDayScrollNever, OptionsAllDayScrollAlways},
                 &TSchedulerOptionsMenu::miAllDayScrollClick);
  ReadToggles(store, {OptionsShowEvents, OptionsAlwaysshoweventtime1, OptionsWorktimeonly,
                      OptionsDisplayminutesontimeruler1, OptionsDayHeaderArea, OptionsSingleColumn,
                      OptionsCompressweekends, OptionsMonthViewHideWeekEnd});
  // Both marks are set from the store before either handler runs; when both are stored on, Sunday
  // wins, and when neither is, no handler runs and the scheduler keeps its week start.
  Item("miStartSunday").setChecked(store.ReadBool(OptionsStartSunday));
  Item("miStartMonday").setChecked(store.ReadBool(OptionsStartMonday));
  if (Item("miStartSunday").isChecked())
    miStartSundayClick();
  else if (Item("miStartMonday").isChecked())
    miStartMondayClick();
  ReadToggles(store, {OptionsTimeWorktimeonly, OptionsAlldayeventsonly1});
}

// First every item takes its stored mark; SetChecked unchecks the group on each on mark, so 10 and
// 15 both stored on leaves only 15 checked. Then the first checked item is applied; with none
// stored on, nothing is applied.
void TSchedulerOptionsMenu::ReadRadioGroup(const TSettingsStore& store,
                                           std::initializer_list<TSetting> settings,
                                           void (TSchedulerOptionsMenu::*apply)(QAction&)) {
  for (TSetting setting : settings)
    TMenuBuilder::SetChecked(Item(ItemOf(setting)), store.ReadBool(setting));
  for (TSetting setting : settings) {
    QAction& item = Item(ItemOf(setting));
    if (item.isChecked()) return (this->*apply)(item);
  }
}

// Triggers only items whose stored value differs from the design default, so the click rule and
// the command run as for a user click; this assumes each mark still equals its design state.
void TSchedulerOptionsMenu::ReadToggles(const TSettingsStore& store,
                                        std::initializer_list<TSetting> settings) {
  for (TSetting setting : settings)
    if (store.ReadBool(setting) != DesignState(setting)) Item(ItemOf(setting)).trigger();
}

// Writes the mark of every table row, in table order.
void TSchedulerOptionsMenu::SaveOptions(TSettingsStore& store) const {
  for (const TOptionItem& option : KOptionItems)
    store.WriteBool(option.Setting, Item(option.Item).isChecked());
}

// Each radio group is forced to its default item and applied, and toggles are triggered only where
// the mark differs from the listed value. The month hide-weekend mark is cleared by hand, then the
// shared handler copies both hide-weekend marks into the scheduler.
void TSchedulerOptionsMenu::ResetToDefaults() {
  ResetRadioGroup({"NTimeScale5", "NTimeScale10", "NTimeScale15", "NTimeScale30", "NTimeScale60"},
                  "NTimeScale30", &TSchedulerOptionsMenu::ApplyTimeScale);
  ResetRadioGroup({"miAllDayAreaHeightDefault", "mimiAllDayAreaHeight3", "miAllDayAreaHeight5"},
                  "miAllDayAreaHeightDefault", &TSchedulerOptionsMenu::AllDayAreaHeightClick);
  ResetRadioGroup({"miAllDayScrollDefault", "miAllDayScrollNever", "miAllDayScrollAlways"},
                  "miAllDayScrollDefault", &TSchedulerOptionsMenu::miAllDayScrollClick);
  RunWhereChanged({{"miShowEvents", true},
                   {"Alwaysshoweventtime1", true},
                   {"miWorktimeonly", false},
                   {"Displayminutesontimeruler1", true},
                   {"miDayHeaderArea", true},
                   {"miSingleColumn", false},
                   {"miCompressweekends", false}});
  if (Item("miMonthViewHideWeekEnd").isChecked()) {
    Item("miMonthViewHideWeekEnd").setChecked(false);
    miWeekViewHideWeekendClick();
  }
  if (!Item("miStartMonday").isChecked()) miStartMondayClick();
  RunWhereChanged({{"miTimeWorktimeonly", false}, {"Alldayeventsonly1", false}});
}

// Clears every mark with plain setChecked, then checks and applies the default, so the group ends
// with one mark and the scheduler matches it even when nothing changed.
void TSchedulerOptionsMenu::ResetRadioGroup(std::initializer_list<const char*> names,
                                            const char* defaultName,
                                            void (TSchedulerOptionsMenu::*apply)(QAction&)) {
  for (const char* name : names) Item(name).setChecked(false);
  QAction& item = Item(defaultName);
  item.setChecked(true);
  (this->*apply)(item);
}

// trigger() goes through the click rule and the command as a user click would, so each handler
// brings the scheduler in line with the flipped mark.
void TSchedulerOptionsMenu::RunWhereChanged(std::initializer_list<TDesignMark> marks) {
  for (const TDesignMark& mark : marks)
    if (Item(mark.Item).isChecked() != mark.Checked) Item(mark.Item).trigger();
}
