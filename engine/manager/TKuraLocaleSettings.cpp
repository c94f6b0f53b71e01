/*
 * Fills a TKuraLocaleSettings from ICU for a Windows locale identifier. Default maps the
 * identifier to an ICU locale name, then three independent readers overwrite the month and day
 * names with the AM/PM strings, the number symbols, and the time formats. A reader that cannot get
 * its ICU object returns early, so its fields keep the fixed defaults while the others still
 * change. The date separator, date formats, currency formats and currency decimals are never read
 * from ICU and stay at their defaults.
 */
#include "engine/manager/TKuraLocaleSettings.h"

#include <unicode/datefmt.h>
#include <unicode/dcfmtsym.h>
#include <unicode/dtfmtsym.h>
#include <unicode/smpdtfmt.h>
#include <unicode/uloc.h>

#include <memory>

namespace kura {

namespace {

// Converts ICU's UTF-16 text to a UTF-8 std::string.
std::string Utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// Copies at most N names, starting at source index `first`, and stops early when the source runs
// out, so the remaining slots keep their defaults. Example: a weekday array with count 8 and first
// 1 fills slots 0..6 from entries 1..7.
template <size_t N>
void CopyNames(std::array<std::string, N>& names, const icu::UnicodeString* source, int32_t count,
               int32_t first) {
  for (size_t i = 0; i < N && int32_t(i) + first < count; ++i) names[i] = Utf8(source[i + first]);
}

void ReadNames(TKuraLocaleSettings& s, const icu::Locale& locale) {
  UErrorCode status = U_ZERO_ERROR;
  icu::DateFormatSymbols symbols(locale, status);
  if (U_FAILURE(status)) return;
  // Each getter overwrites `count` with the length of the array it returns, so one variable serves
  // every call.
  int32_t count = 0;
  CopyNames(s.ShortMonthNames, symbols.getShortMonths(count), count, 0);
  CopyNames(s.LongMonthNames, symbols.getMonths(count), count, 0);
  // ICU's weekday arrays start with an empty entry, Sunday at 1.
  CopyNames(s.ShortDayNames, symbols.getShortWeekdays(count), count, 1);
  CopyNames(s.LongDayNames, symbols.getWeekdays(count), count, 1);
  // AM and PM are taken only when ICU supplies both; otherwise "AM" and "PM" stay.
  const icu::UnicodeString* ampm = symbols.getAmPmStrings(count);
  if (count >= 2) {
    s.TimeAMString = Utf8(ampm[0]);
    s.TimePMString = Utf8(ampm[1]);
  }
}

void ReadNumbers(TKuraLocaleSettings& s, const icu::Locale& locale) {
  UErrorCode status = U_ZERO_ERROR;
  icu::DecimalFormatSymbols symbols(locale, status);
  if (U_FAILURE(status)) return;
  // Each symbol is copied as a whole string, so a separator of several characters is kept intact.
  s.DecimalSeparator = Utf8(symbols.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol));
  s.ThousandSeparator =
      Utf8(symbols.getSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol));
  s.CurrencyString = Utf8(symbols.getSymbol(icu::DecimalFormatSymbols::kCurrencySymbol));
}

// Hours padded or not, 12 or 24, from the locale's medium time pattern.
void ReadTimeFormats(TKuraLocaleSettings& s, const icu::Locale& locale) {
  // The unique_ptr owns the instance that createTimeInstance allocates. A null result, or a format
  // that is not a SimpleDateFormat, leaves both time formats at their defaults.
  std::unique_ptr<icu::DateFormat> format(
      icu::DateFormat::createTimeInstance(icu::DateFormat::kMedium, locale));
  auto* simple = dynamic_cast<icu::SimpleDateFormat*>(format.get());
  if (simple == nullptr) return;
  icu::UnicodeString pattern;
  simple->toPattern(pattern);
  // Pattern letter 'h' counts 1-12 and 'K' counts 0-11, so either one means a 12-hour clock.
  // Example: "h:mm:ss a" gives "h:mm AMPM" and "h:mm:ss AMPM", while "HH:mm:ss" gives "hh:mm" and
  // "hh:mm:ss".
  const bool twelve = pattern.indexOf(u'h') >= 0 || pattern.indexOf(u'K') >= 0;
  const bool padded = pattern.indexOf(u"hh") >= 0 || pattern.indexOf(u"HH") >= 0;
  const std::string hour = padded ? "hh" : "h";
  s.ShortTimeFormat = hour + ":mm" + (twelve ? " AMPM" : "");
  s.LongTimeFormat = hour + ":mm:ss" + (twelve ? " AMPM" : "");
}

}  // namespace

TKuraLocaleSettings TKuraLocaleSettings::Default(uint32_t localeID) {
  TKuraLocaleSettings s;
  if (localeID == 0) return s;
  // The buffer is zero-filled, so an empty name can be detected below.
  char name[ULOC_FULLNAME_CAPACITY] = {};
  UErrorCode status = U_ZERO_ERROR;
  uloc_getLocaleForLCID(localeID, name, sizeof name, &status);
  // An identifier that ICU cannot map returns the same fixed set as identifier 0.
  if (U_FAILURE(status) || name[0] == 0) return s;
  const icu::Locale locale(name);
  ReadNames(s, locale);
  ReadNumbers(s, locale);
  ReadTimeFormats(s, locale);
  return s;
}

}  // namespace kura
