/*
 * Formats date-times and numbers from pattern strings. FormatDateTime scans the pattern once,
 * copying quoted literals and turning each run of one token letter into text through DateToken; an
 * 'm' run directly after an 'h' run means minutes. FormatFloat picks a section by the value's
 * sign. FormatSection parses that section with ParsePattern into prefix, digit counts, grouping
 * and suffix, has the locale print the number with MaxDec decimals, then trims optional decimals
 * and pads integer zeros.
 */
#include "data/framework/TDisplayFormat.h"

#include <QRegularExpression>
#include <QStringList>
#include <cmath>

namespace kura {

namespace {

// Counts the run of one letter without regard to case, so "yyYY" is a single four-letter token.
int RunLength(const QString& text, qsizetype at) {
  const QChar c = text.at(at).toLower();
  int n = 0;
  while (at + n < text.size() && text.at(at + n).toLower() == c) ++n;
  return n;
}

QString Padded(int value, int width) {
  return QString::number(value).rightJustified(width, '0');
}

// Copies a quoted literal starting at `at`; returns the index after it.
qsizetype CopyQuoted(const QString& text, qsizetype at, QString& out) {
  const QChar quote = text.at(at);
  qsizetype i = at + 1;
  while (i < text.size() && text.at(i) != quote) out += text.at(i++);
  // An unterminated quote copies everything up to the end of the text.
  return i < text.size() ? i + 1 : i;
}

QString DateToken(QChar c, int n, const QDateTime& v, const QLocale& locale, bool minutes) {
  const QDate d = v.date();
  const QTime t = v.time();
  switch (c.unicode()) {
    case 'y':
      // One or two y's give the year modulo 100 (1999 gives "99"); three or more give four digits.
      return n <= 2 ? Padded(d.year() % 100, 2) : Padded(d.year(), 4);
    case 'm':
      // Minutes apply only to m or mm; mmm after an hour token is still a month name.
      if (minutes && n <= 2) return Padded(t.minute(), n);
      if (n <= 2) return Padded(d.month(), n);
      return locale.monthName(d.month(), n == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
    case 'd':
      if (n <= 2) return Padded(d.day(), n);
      if (n <= 4)
        return locale.dayName(d.dayOfWeek(), n == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
      // Five d's give the locale's short date, and six or more its long date.
      return locale.toString(d, n == 5 ? QLocale::ShortFormat : QLocale::LongFormat);
    case 'a':
      return locale.dayName(d.dayOfWeek(), n <= 3 ? QLocale::ShortFormat : QLocale::LongFormat);
    case 'h':
      return Padded(t.hour(), std::min(n, 2));
    case 'n':
      return Padded(t.minute(), std::min(n, 2));
    case 's':
      return Padded(t.second(), std::min(n, 2));
    case 'z':
      // One or two z's show the milliseconds unpadded (7 gives "7"); three or more pad to three
      // digits ("007").
      return Padded(t.msec(), n >= 3 ? 3 : 1);
    default:
      return QString(n, c);
  }
}

struct TNumberPattern {
  QString Prefix, Suffix;
  int MinInt = 0, MinDec = 0, MaxDec = 0;
  bool Grouping = false;
};

TNumberPattern ParsePattern(const QString& section) {
  TNumberPattern p;
  bool inNumber = false, afterPoint = false, done = false;
  for (qsizetype i = 0; i < section.size();) {
    const QChar c = section.at(i);
    // Once the first 0 or # has been seen, '.' and ',' count as placeholders; before it they are
    // prefix text.
    const bool placeholder = c == '0' || c == '#' || (inNumber && !done && (c == '.' || c == ','));
    if (c == '\'' || c == '"') {
      // A quoted literal after the digits ends the number, so any later 0 or # is suffix text.
      i = CopyQuoted(section, i, inNumber ? p.Suffix : p.Prefix);
      if (inNumber) done = true;
      continue;
    }
    if (placeholder && !done) {
      inNumber = true;
      if (c == '.')
        afterPoint = true;
      else if (c == ',')
        p.Grouping = p.Grouping || !afterPoint;
      else if (afterPoint) {
        ++p.MaxDec;
        // MinDec is the position of the last '0' after the point: "0.0#" gives MinDec 1 and MaxDec
        // 2.
        if (c == '0') p.MinDec = p.MaxDec;
      } else if (c == '0')
        ++p.MinInt;
    } else {
      // The first non-placeholder after the digits closes the number; every later character goes
      // to the suffix.
      if (inNumber) done = true;
      (inNumber ? p.Suffix : p.Prefix) += c;
    }
    ++i;
  }
  return p;
}

}  // namespace

QString TDisplayFormat::FormatDateTime(const QString& format, const QDateTime& value,
                                       const QLocale& locale) {
  QString out;
  bool afterHour = false;
  for (qsizetype i = 0; i < format.size();) {
    const QChar c = format.at(i).toLower();
    if (c == '\'' || c == '"') {
      i = CopyQuoted(format, i, out);
      continue;
    }
    if (QStringLiteral("ymdahnsz").contains(c)) {
      const int n = RunLength(format, i);
      out += DateToken(c, n, value, locale, afterHour && c == 'm');
      // Only another token resets this, so in "h:mm" the colon keeps the minutes reading, but "hh
      // d mm" gives a month.
      afterHour = c == 'h';
      i += n;
      continue;
    }
    out += format.at(i++);
  }
  return out;
}

QString TDisplayFormat::FormatFloat(const QString& format, double value, const QLocale& locale) {
  const QStringList sections = format.split(';');
  // The zero section takes priority over the negative one and is printed with the value 0.
  if (sections.size() >= 3 && value == 0 && !sections.at(2).isEmpty())
    return FormatSection(sections.at(2), 0, locale);
  if (sections.size() >= 2 && value < 0 && !sections.at(1).isEmpty())
    return FormatSection(sections.at(1), -value, locale);
  return FormatSection(sections.at(0), value, locale);
}

QString TDisplayFormat::FormatSection(const QString& section, double value, const QLocale& locale) {
  const TNumberPattern p = ParsePattern(section);
  QLocale numbers = locale;
  numbers.setNumberOptions(p.Grouping ? QLocale::DefaultNumberOptions
                                      : QLocale::OmitGroupSeparator);
  // The sign is left off here and added once at the end.
  QString text = numbers.toString(std::fabs(value), 'f', p.MaxDec);
  const QString point = locale.decimalPoint();
  // Drop optional trailing decimals ('#') that are zero.
  if (p.MaxDec > p.MinDec) {
    // Chops zeros only from the MaxDec - MinDec optional places: 1.50 with "0.0#" becomes "1.5",
    // and 2.00 with "0.##" becomes "2".
    qsizetype keep = text.size() - (p.MaxDec - p.MinDec);
    while (text.size() > keep && text.endsWith('0')) text.chop(1);
    if (text.endsWith(point)) text.chop(point.size());
  }
  // Leading zeros up to the minimum integer digits; "#" alone shows no zero.
  qsizetype intDigits = text.indexOf(point);
  if (intDigits < 0) intDigits = text.size();
  // With no '0' before the point, a lone leading zero is dropped: 0.5 with "#.##" shows ".5".
  if (p.MinInt == 0 && text.startsWith('0') && intDigits == 1) text.remove(0, 1);
  for (qsizetype n = intDigits; n < p.MinInt; ++n) text.prepend('0');
  // The sign is added only when a nonzero digit is still shown, so -0.001 with "0.00" prints
  // "0.00", not "-0.00".
  const bool negative = value < 0 && text.contains(QRegularExpression("[1-9]"));
  return (negative ? QString(locale.negativeSign()) : QString()) + p.Prefix + text + p.Suffix;
}

}  // namespace kura
