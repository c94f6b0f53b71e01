/*
 * Applies one of four fixed schemes, or the style the program started with, to the whole
 * application. SetKind and SetNativeStyle store their value and call Apply, which installs a fresh
 * style and its palette, then emits Changed. The scheme rows are indexed by the kind's enum value,
 * so they follow the enum's order.
 */
#include "app/TLookAndFeelController.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <array>

namespace {

struct TScheme {
  const char* Text;
  const char* Style;
  QRgb Window, Button, Base, Highlight, Text_;
};

constexpr std::array<TScheme, 4> KSchemes{{
    {"lfFlat", "Fusion", 0xF0F0F0, 0xF0F0F0, 0xFFFFFF, 0x3399FF, 0x000000},
    {"lfStandard", "Windows", 0xD4D0C8, 0xD4D0C8, 0xFFFFFF, 0x0A246A, 0x000000},
    {"lfUltraFlat", "Fusion", 0xFFFFFF, 0xFAFAFA, 0xFFFFFF, 0xB6BDD2, 0x000000},
    {"lfOffice11", "Fusion", 0xE3EFFF, 0xC3DAF9, 0xFFFFFF, 0xFFD28C, 0x000000},
}};

QPalette PaletteOf(const TScheme& scheme) {
  QPalette palette(QColor::fromRgb(scheme.Button), QColor::fromRgb(scheme.Window));
  palette.setColor(QPalette::Base, QColor::fromRgb(scheme.Base));
  palette.setColor(QPalette::Highlight, QColor::fromRgb(scheme.Highlight));
  // qGray weighs red, green and blue into 0..255; a pure black highlight gives 0, under 128, so
  // selected text is drawn white.
  const bool darkHighlight = qGray(scheme.Highlight) < 128;
  palette.setColor(QPalette::HighlightedText, darkHighlight ? Qt::white : Qt::black);
  for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
    palette.setColor(role, QColor::fromRgb(scheme.Text_));
  return palette;
}

}  // namespace

// The style the program started with, before any controller replaced it.
QString TLookAndFeelController::NativeStyleName() {
  // Captured once, on the first call; the constructor makes that call, so the name is taken before
  // Apply replaces the style.
  static const QString name = QApplication::style()->name();
  return name;
}

TLookAndFeelController::TLookAndFeelController(QObject* parent) : QObject(parent) {
  NativeStyleName();
}

void TLookAndFeelController::SetKind(TLookAndFeelKind kind) {
  FKind = kind;
  Apply();
}

void TLookAndFeelController::SetNativeStyle(bool on) {
  FNativeStyle = on;
  Apply();
}

QString TLookAndFeelController::StyleName() const {
  if (FNativeStyle) return NativeStyleName();
  return QString::fromLatin1(KSchemes[size_t(FKind)].Style);
}

QString TLookAndFeelController::KindText(TLookAndFeelKind kind) {
  return QString::fromLatin1(KSchemes[size_t(kind)].Text);
}

std::optional<TLookAndFeelKind> TLookAndFeelController::KindFromText(const QString& text) {
  for (size_t i = 0; i < KSchemes.size(); ++i)
    if (text == QLatin1String(KSchemes[i].Text)) return TLookAndFeelKind(i);
  return std::nullopt;
}

void TLookAndFeelController::Apply() {
  // When the factory knows no such style, style and palette stay as they were, yet Changed is
  // still emitted.
  if (QStyle* style = QStyleFactory::create(StyleName())) {
    QApplication::setStyle(style);  // the application takes ownership
    // Native style takes the style's own palette; a kind takes the colours of its scheme row.
    QApplication::setPalette(FNativeStyle ? style->standardPalette()
                                          : PaletteOf(KSchemes[size_t(FKind)]));
  }
  emit Changed();
}
