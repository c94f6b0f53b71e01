// TColorText: the text form of colours in the settings.
//
// A colour value is a 32-bit integer whose bytes, high to low, are
//   | 31..24 | 23..16 | 15..8 | 7..0 |
//   | flags  | blue   | green | red  |
// Flags 0x00 is a plain colour; 0xFF marks a system colour whose index
// (0..30) is in the low byte and which takes its value from the palette.
//
// Writing: a colour equal to one of the twenty named colours is written as
// its name ("clRed"); every other colour as "$" and 8 upper-case hex digits
// of the value ("$00C4CEA4"). Reading accepts a named colour, a system
// colour name ("clBtnFace") or an integer literal (decimal with optional
// sign, "$" or "0x" hexadecimal); names compare without regard to case.
// Any other text raises EConvertError.
#pragma once

#include <QColor>
#include <QString>
#include <cstdint>
#include <optional>

class TColorText {
 public:
  static QString FromColor(const QColor& color);
  static QColor ToColor(const QString& text);  // throws EConvertError

  // The 32-bit value of a plain colour and back.
  static uint32_t ValueOf(const QColor& color);
  static QColor ColorOf(uint32_t value);

  // Integer literal as the settings read it: optional blanks, optional sign,
  // decimal digits, or "$"/"0x" followed by hex digits. Used for integers too.
  static std::optional<int64_t> ParseInteger(const QString& text);

 private:
  static std::optional<uint32_t> NamedValue(const QString& name);
  static std::optional<QColor> SystemColorNamed(const QString& name);
  static QColor SystemColor(uint32_t index);
};
