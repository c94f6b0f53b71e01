// TFontSetting: a font as the settings keep it, section "Font":
//   Name   text, the family name as chosen (kept even when not installed)
//   Size   integer, points
//   Color  colour text
//   Style  integer, the sum of bold 1, italic 2, underline 4, strike-out 8
//
// DisplayFont() is what the controls use: a family that is not installed
// here (a Windows name such as "Meiryo UI") is replaced by an installed
// Japanese family for display only, so the stored name survives a round trip.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class TSettingsStore;

struct TFontSetting {
  enum TStyleBit { Bold = 1, Italic = 2, Underline = 4, StrikeOut = 8 };

  QString Name = QStringLiteral("Meiryo UI");
  int Size = 11;
  QColor Color = Qt::black;
  int Style = 0;

  QFont DisplayFont() const;
  // Keeps Name when `font` shows the fallback of this setting's family.
  void TakeFrom(const QFont& font, const QColor& color);

  // A missing or unconvertible colour reads as black.
  static TFontSetting Read(const TSettingsStore& store);
  void Write(TSettingsStore& store) const;

  static QString DisplayFamily(const QString& name);

  bool operator==(const TFontSetting&) const = default;
};
