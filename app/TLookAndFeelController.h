// TLookAndFeelController: the look of every control of the program, one of
// four kinds or the platform's native style.
//
//   kind          stored text    Qt style  palette
//   lfFlat        "lfFlat"       Fusion    light grey, flat faces
//   lfStandard    "lfStandard"   Windows   classic grey with bevels
//   lfUltraFlat   "lfUltraFlat"  Fusion    white faces, thin lines
//   lfOffice11    "lfOffice11"   Fusion    blue faces, orange highlight
//   native        (not stored)   the style the program started with
//
// Native style is a switch beside the kind: while it is on, the kind is kept
// but not shown. The switch is never stored, so every start begins with it off.
#pragma once

#include <QObject>
#include <QString>
#include <optional>

enum class TLookAndFeelKind { lfFlat, lfStandard, lfUltraFlat, lfOffice11 };

class TLookAndFeelController : public QObject {
  Q_OBJECT

 public:
  explicit TLookAndFeelController(QObject* parent = nullptr);

  TLookAndFeelKind Kind() const { return FKind; }
  bool NativeStyle() const { return FNativeStyle; }
  void SetKind(TLookAndFeelKind kind);
  void SetNativeStyle(bool on);

  // The style name in force ("Fusion", "Windows" or the native one).
  QString StyleName() const;

  static QString KindText(TLookAndFeelKind kind);
  static std::optional<TLookAndFeelKind> KindFromText(const QString& text);

 signals:
  void Changed();

 private:
  void Apply();
  static QString NativeStyleName();

  TLookAndFeelKind FKind = TLookAndFeelKind::lfOffice11;
  bool FNativeStyle = false;
};
