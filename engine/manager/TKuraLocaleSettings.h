// TKuraLocaleSettings: the number, date and time formats of a locale, as a
// table of an older format needs them while it is upgraded.
//
// Default(0) is the fixed "ANSI Standard" set (English names, "yyyy-mm-dd",
// "hh:mm:ss", "." and ","). Any other locale takes its separators and names
// from ICU; its time formats use "hh" or "h" as the locale pads hours and
// end in " AMPM" when it counts 12 hours.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kura {

struct TKuraLocaleSettings {
  std::string CurrencyString;
  uint8_t CurrencyFormat = 0;
  uint8_t NegCurrFormat = 0;
  std::string ThousandSeparator = ",";
  std::string DecimalSeparator = ".";
  uint8_t CurrencyDecimals = 2;
  std::string DateSeparator = "-";
  std::string ShortDateFormat = "yyyy-mm-dd";
  std::string LongDateFormat = "dddd, mmmm dd, yyyy";
  std::string TimeSeparator = ":";
  std::string TimeAMString = "AM";
  std::string TimePMString = "PM";
  std::string ShortTimeFormat = "hh:mm";
  std::string LongTimeFormat = "hh:mm:ss";
  std::array<std::string, 12> ShortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::array<std::string, 12> LongMonthNames{"January",   "February", "March",    "April",
                                             "May",       "June",     "July",     "August",
                                             "September", "October",  "November", "December"};
  std::array<std::string, 7> ShortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  std::array<std::string, 7> LongDayNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                          "Thursday", "Friday", "Saturday"};

  // The defaults of `localeID` (the fixed set for 0 or an unknown locale).
  static TKuraLocaleSettings Default(uint32_t localeID);
};

}  // namespace kura
