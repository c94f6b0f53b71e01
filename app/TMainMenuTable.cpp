/*
 * Holds the main menu as one constant table of rows in display order, which Items() hands out as a
 * read-only span. Each row gives depth, object name, caption, shortcut, the command a click runs,
 * a tag, the starting mark, radio group, auto-check flag, help context and visibility. Rows
 * sharing a command are told apart by their tag, such as the six view modes tagged 0 to 5 or the
 * time scales tagged with their minutes. Separators carry an empty name and a "-" caption.
 */
#include "app/TMainMenuTable.h"

#include <array>

namespace {

using enum TMenuCommand;
// No marks rows that cannot be checked. Every row with command None uses it, including every
// submenu row and separator, as do plain commands such as Print, GotoDate or SetFont.
constexpr TMenuCheck No = TMenuCheck::None;
// Off starts a checkable row unmarked. In each radio group exactly one row starts On and the rest
// Off: the default height, the default scroll bar, the 30-minute scale and the left-hand position.
// All groups use number 1; they stay apart only because each sits in its own submenu and
// SetChecked only looks at the menus holding the item.
constexpr TMenuCheck Off = TMenuCheck::Unchecked;
// On starts a row marked. miStartSunday and miStartMonday carry no radio group, so their
// one-of-two marking comes from their own commands, which set both marks. AutoCheck is set only on
// the time scale rows and the two hide-weekend rows; for every other checkable row the click's
// flip is undone and the command decides the mark.
constexpr TMenuCheck On = TMenuCheck::Checked;

// clang-format off
constexpr TMenuItemDefinition KItems[] = {
// Lv  Name                          Caption                         Shortcut Command           Tag Check Radio Auto  Help Visible
  {0, "miFile",                     "ファイル(&F)",                  "", None,                 0, No,  0, false, 0,  true},
  {1, "Exportto1",                  "エクスポート",                  "", None,                 0, No,  0, false, 0,  true},
  {2, "",                           "-",                             "", None,                 0, No,  0, false, 0,  true},
  {2, "Excel1",                     "エクセル",                      "", ExportTo,             1, No,  0, false, 0,  true},
  {2, "ext1",                       "テキスト",                      "", ExportTo,             2, No,  0, false, 0,  true},
  {2, "Html1",                      "Html",                          "", ExportTo,             3, No,  0, false, 0,  true},
  {2, "Xml1",                       "Xml",                           "", ExportTo,             4, No,  0, false, 0,  true},
  {1, "N9Cancel",                   "新規イベントを取り消す",        "", N9Cancel,             0, No,  0, false, 0,  true},
  {1, "Outlooksynchronization1",    "同期",                          "", None,                 0, No,  0, false, 0,  false},
  {1, "N5",                         "印刷(&P)",                      "", Print,                0, No,  0, false, 58, true},
  {1, "",                           "-",                             "", None,                 0, No,  0, false, 0,  true},
  {1, "miExit",                     "終了(&X)",                 "Alt+X", Exit,                 0, No,  0, false, 0,  true},
  {0, "miView",                     "表示方法(&V)",                  "", None,                 0, No,  0, false, 40, true},
  {1, "miDay",                      "1日",                           "", ViewMode,             0, No,  0, false, 41, true},
  {1, "miWorkweek",                 "1週間の労働日",                 "", ViewMode,             1, No,  0, false, 42, true},
  {1, "miWeek",                     "１週間",                        "", ViewMode,             2, No,  0, false, 43, true},
  {1, "miMonth",                    "月単位",                        "", ViewMode,             3, No,  0, false, 44, true},
  {1, "miTimeGrid",                 "タイムグリッド",                "", ViewMode,             4, No,  0, false, 45, true},
  {1, "miYear",                     "年間",                          "", ViewMode,             5, No,  0, false, 46, true},
  {1, "",                           "-",                             "", None,                 0, No,  0, false, 0,  true},
  {1, "miGotoDate",                 "日付に移動...",            "Ctrl+G", GotoDate,             0, No,  0, false, 0,  true},
  {1, "",                           "-",                             "", None,                 0, No,  0, false, 0,  true},
  {1, "miViewDateNavigator",        "日付ナビゲーター",              "", ViewToggle,           0, On,  0, false, 0,  true},
  {1, "miControlBox",               "コントロールボックス",          "", ViewToggle,           1, On,  0, false, 0,  true},
  {1, "miViewposition",             "スケジュールの表示位置",        "", None,                 0, No,  0, false, 0,  true},
  {2, "miAtLeft",                   "左側",                          "", ViewPosition,         0, On,  1, false, 0,  true},
  {2, "miAtRight",                  "右側",                          "", ViewPosition,         1, Off, 1, false, 0,  true},
  {0, "Options1",                   "オプション(&O)",                "", None,                 0, No,  0, false, 0,  true},
  {1, "miDay1",                     "日(&D)",                        "", None,                 0, No,  0, false, 48, true},
  {2, "Alldayarea1",                "終日エリア",                    "", None,                 0, No,  0, false, 0,  true},
  {3, "Height1",                    "高さ",                          "", None,                 0, No,  0, false, 0,  true},
  {4, "miAllDayAreaHeightDefault",  "デフォルト",                    "", AllDayAreaHeight,     0, On,  1, false, 0,  true},
  {4, "mimiAllDayAreaHeight3",      "3 イベント",                    "", AllDayAreaHeight,     3, Off, 1, false, 0,  true},
  {4, "miAllDayAreaHeight5",        "5 イベント",                    "", AllDayAreaHeight,     5, Off, 1, false, 0,  true},
  {3, "Scrollbar1",                 "スクロールバー",                "", None,                 0, No,  0, false, 0,  true},
  {4, "miAllDayScrollDefault",      "デフォルト",                    "", AllDayScroll,         0, On,  1, false, 0,  true},
  {4, "miAllDayScrollNever",        "表示しない",                    "", AllDayScroll,         1, Off, 1, false, 0,  true},
  {4, "miAllDayScrollAlways",       "いつも表示",                    "", AllDayScroll,         2, Off, 1, false, 0,  true},
  {3, "miShowEvents",               "イベントを終日エリアに表示する", "", ShowEvents,          0, On,  0, false, 0,  true},
  {2, "miAllDayContainer",          "終日エリアのコンテナ",          "", DaySettings,          0, On,  0, false, 0,  false},
  {2, "Alwaysshoweventtime1",       "常にイベント時間を表示する",    "", DaySettings,          1, On,  0, false, 0,  true},
  {2, "miWorktimeonly",             "働く時間だけ",                  "", DaySettings,          2, Off, 0, false, 0,  true},
  {2, "Displayminutesontimeruler1", "タイムルーラーに分を表示する",  "", DaySettings,          3, On,  0, false, 0,  true},
  {2, "DayTimeScale",               "タイムスケール",                "", None,                 0, No,  0, false, 0,  true},
  {3, "NTimeScale5",                "5分",                           "", TimeScale,            5, Off, 1, true,  0,  true},
  {3, "NTimeScale10",               "10分",                          "", TimeScale,           10, Off, 1, true,  0,  true},
  {3, "NTimeScale15",               "15分",                          "", TimeScale,           15, Off, 1, true,  0,  true},
  {3, "NTimeScale30",               "30分",                          "", TimeScale,           30, On,  1, true,  0,  true},
  {3, "NTimeScale60",               "60分",                          "", TimeScale,           60, Off, 1, true,  0,  true},
  {2, "miDayHeaderArea",            "日付のヘッダーを表示する",      "", DayHeaderArea,        0, On,  0, false, 0,  true},
  {1, "miWeek1",                    "週(&W)",                        "", None,                 0, No,  0, false, 49, true},
  {2, "miWeekCompressWeekends",     "週末を小さく表示する",          "", WeekView,             0, On,  0, false, 0,  false},
  {2, "miSingleColumn",             "単一列",                        "", WeekView,             1, Off, 0, false, 0,  true},
  {2, "miWeekViewHideWeekend",      "休日を隠す",                    "", WeekViewHideWeekend,  0, Off, 0, true,  0,  false},
  {1, "miMonth1",                   "月(&M)",                        "", None,                 0, No,  0, false, 50, true},
  {2, "miCompressweekends",         "週末を小さく表示する",          "", Compressweekends,     0, Off, 0, false, 0,  true},
  {2, "miMonthViewHideWeekEnd",     "休日を隠す",                    "", WeekViewHideWeekend,  0, Off, 0, true,  0,  true},
  {2, "miStartOfWeek",              "週の始まり",                    "", None,                 0, No,  0, false, 0,  true},
  {3, "miStartSunday",              "日曜日",                        "", StartSunday,          0, Off, 0, false, 0,  true},
  {3, "miStartMonday",              "月曜日",                        "", StartMonday,          0, On,  0, false, 0,  true},
  {1, "miTimeGrid1",                "タイムグリッド(&T)",            "", None,                 0, No,  0, false, 51, true},
  {2, "miTimeWorktimeonly",         "働く時間だけ",                  "", TimeWorktimeonly,     0, Off, 0, false, 0,  true},
  {1, "miYear1",                    "年(&Y)",                        "", None,                 0, No,  0, false, 52, true},
  {2, "Alldayeventsonly1",          "終日のイベントのみ",            "", Alldayeventsonly,     0, Off, 0, false, 0,  true},
  {1, "N9",                         "オプションをデフォルトに戻す",  "", ResetOptions,         0, No,  0, false, 0,  true},
  {1, "",                           "-",                             "", None,                 0, No,  0, false, 0,  true},
  {1, "miSelectOnRightClick",       "右クリックで選択する",          "", None,                 0, No,  0, false, 0,  false},
  {1, "r1",                         "労働日を設定する",              "", SetWorkDays,          0, No,  0, false, 10, true},
  {1, "N6",                         "働く時間を設定する",            "", SetWorkingTime,       0, No,  0, false, 11, true},
  {1, "N7",                         "ラベルを設定する",              "", SetLabels,            0, No,  0, false, 12, true},
  {1, "N8",                         "祝日を設定する",                "", SetHolidays,          0, No,  0, false, 31, true},
  {1, "SetteiFont",                 "フォントの設定",                "", SetFont,              0, No,  0, false, 14, true},
  {0, "miEventsOpt",                "イベント",                      "", None,                 0, No,  0, false, 0,  false},
  {0, "Resources1",                 "リソース",                      "", None,                 0, No,  0, false, 0,  false},
  {0, "AboutThis",                  "トリヴェル手帳について(&A)",    "", None,                 0, No,  0, false, 0,  true},
  {1, "h1",                         "ヘルプ(&H)",                    "", Help,                 0, No,  0, false, 0,  true},
  {1, "N10",                        "トリヴェル手帳について(&A)",    "", About,                0, No,  0, false, 0,  true},
  {1, "N11",                        "バージョン...(&V)",             "", Version,              0, No,  0, false, 0,  true},
};
// clang-format on

}  // namespace

// Returns the table as a span over static storage, so the rows stay valid for the whole run and
// callers may keep the span. Builders rely on the row order: a row may be at most one level deeper
// than the row before it, and a row with children must be followed directly by a deeper row. Rows
// with Visible false are still built, only hidden, so handlers that look items up by name, such as
// miWeekViewHideWeekend or miWeekCompressWeekends, still find them and their marks are still
// saved.
std::span<const TMenuItemDefinition> TMainMenuTable::Items() {
  // The span's size comes from the array itself, so adding or removing rows needs no count kept
  // anywhere else.
  return KItems;
}
