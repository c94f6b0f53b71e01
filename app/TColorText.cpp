/*
 * Converts between colours and their settings text. Writing matches the plain colour value against
 * the named table and otherwise prints it in "$" hex form. Reading tries a named colour, then a
 * system colour name, then an integer literal. Literals whose top byte is 0xFF are system colours
 * and are resolved against the application palette when they are read. ParseInteger is public and
 * also handles plain integers.
 */
#include "app/TColorText.h"

#include <QApplication>
#include <QPalette>
#include <array>

#include "app/EConvertError.h"

namespace {

// Name and plain 24-bit value of a colour that is written by name.
struct TNamedColor {
  const char* Name;
  uint32_t Value;
};

// The only names a colour is written as; any other colour uses "$" form.
constexpr std::array<TNamedColor, 20> KNamedColors{{
    {"clBlack", 0x000000}, {"clMaroon", 0x000080},     {"clGreen", 0x008000},
    {"clOlive", 0x008080}, {"clNavy", 0x800000},       {"clPurple", 0x800080},
    {"clTeal", 0x808000},  {"clGray", 0x808080},       {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF},   {"clLime", 0x00FF00},       {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},  {"clFuchsia", 0xFF00FF},    {"clAqua", 0xFFFF00},
    {"clWhite", 0xFFFFFF}, {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF}, {"clMedGray", 0xA4A0A0},
}};

// System colour name, its index in the low byte of the value, and the palette role that supplies
// its colour.
struct TSystemColor {
  const char* Name;
  uint32_t Index;
  QPalette::ColorRole Role;
};

// System colours: read only. Their value is 0xFF000000 | index.
constexpr std::array<TSystemColor, 10> KSystemColors{{
    {"clWindow", 5, QPalette::Base},
    {"clWindowText", 8, QPalette::Text},
    {"clMenu", 4, QPalette::Window},
    {"clMenuText", 7, QPalette::WindowText},
    {"clHighlight", 13, QPalette::Highlight},
    {"clHighlightText", 14, QPalette::HighlightedText},
    {"clBtnFace", 15, QPalette::Button},
    {"clBtnShadow", 16, QPalette::Dark},
    {"clBtnText", 18, QPalette::ButtonText},
    {"clBtnHighlight", 20, QPalette::Light},
}};

// The message repeats the text exactly as it was given, before trimming.
QString InvalidColorMessage(const QString& text) {
  return QStringLiteral("'%1' は有効な色ではありません。").arg(text);
}

}  // namespace

// Because ValueOf keeps only red, green and blue, the flags byte is always zero here and a colour
// is never written in system form. When two names share a value, the first in the table wins.
// Example: value 0x00123456 has no name and is written "$00123456".
QString TColorText::FromColor(const QColor& color) {
  const uint32_t value = ValueOf(color);
  for (const auto& named : KNamedColors)
    if (named.Value == value) return QString::fromLatin1(named.Name);
  return QStringLiteral("$%1").arg(value, 8, 16, QLatin1Char('0')).toUpper();
}

// The range check admits both the signed and unsigned spelling of a 32-bit value. Example:
// "-16777201" gives -16777201, which casts to 0xFF00000F; the top byte 0xFF makes it system index
// 15, the Button role. For other values any top byte except 0xFF is dropped, so 0x01123456 reads
// as plain 0x123456.
QColor TColorText::ToColor(const QString& text) {
  const QString name = text.trimmed();
  if (auto value = NamedValue(name)) return ColorOf(*value);
  if (auto system = SystemColorNamed(name)) return *system;
  const auto literal = ParseInteger(name);
  if (!literal || *literal < INT32_MIN || *literal > UINT32_MAX)
    throw EConvertError(InvalidColorMessage(text));
  const auto value = static_cast<uint32_t>(*literal);
  if ((value >> 24) == 0xFF) return SystemColor(value & 0xFF);
  return ColorOf(value & 0xFFFFFF);
}

uint32_t TColorText::ValueOf(const QColor& color) {
  const QRgb rgb = color.rgb();
  // Red goes in the low byte and blue in the third byte; alpha is not stored.
  return uint32_t(qRed(rgb)) | uint32_t(qGreen(rgb)) << 8 | uint32_t(qBlue(rgb)) << 16;
}

QColor TColorText::ColorOf(uint32_t value) {
  // Example: 0x123456 gives red 0x56, green 0x34 and blue 0x12.
  return QColor(int(value & 0xFF), int(value >> 8 & 0xFF), int(value >> 16 & 0xFF));
}

std::optional<int64_t> TColorText::ParseInteger(const QString& text) {
  QString digits = text.trimmed();
  bool negative = false;
  // The sign comes before any "$" or "0x" prefix, so "-$10" gives -16.
  if (digits.startsWith(QLatin1Char('-')) || digits.startsWith(QLatin1Char('+'))) {
    negative = digits.front() == QLatin1Char('-');
    digits.remove(0, 1);
  }
  int base = 10;
  if (digits.startsWith(QLatin1Char('$'))) {
    base = 16;
    digits.remove(0, 1);
  } else if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
    base = 16;
    digits.remove(0, 2);
  }
  // A second sign after the prefix, as in "$-10", is rejected, as is text that holds only a sign
  // or a prefix, such as "$".
  if (digits.isEmpty() || digits.front() == QLatin1Char('-') || digits.front() == QLatin1Char('+'))
    return std::nullopt;
  bool ok = false;
  const qulonglong magnitude = digits.toULongLong(&ok, base);
  // Magnitudes above INT64_MAX are rejected, so negating the result cannot overflow.
  if (!ok || magnitude > qulonglong(INT64_MAX)) return std::nullopt;
  const auto value = static_cast<int64_t>(magnitude);
  return negative ? -value : value;
}

std::optional<uint32_t> TColorText::NamedValue(const QString& name) {
  for (const auto& named : KNamedColors)
    if (name.compare(QLatin1String(named.Name), Qt::CaseInsensitive) == 0) return named.Value;
  return std::nullopt;
}

std::optional<QColor> TColorText::SystemColorNamed(const QString& name) {
  for (const auto& system : KSystemColors)
    if (name.compare(QLatin1String(system.Name), Qt::CaseInsensitive) == 0)
      return SystemColor(system.Index);
  return std::nullopt;
}

// The palette is read on every call, so the colour reflects the current application palette. An
// index not in the table, such as 255 from "-1", gives the Window role.
QColor TColorText::SystemColor(uint32_t index) {
  const QPalette palette = QGuiApplication::palette();
  for (const auto& system : KSystemColors)
    if (system.Index == index) return palette.color(system.Role);
  return palette.color(QPalette::Window);
}
