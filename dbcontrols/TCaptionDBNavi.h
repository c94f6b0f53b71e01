// TCaptionDBNavi: a data navigator whose buttons carry a caption beside or
// under the glyph and light up under the mouse.
//
// Captions. Each button shows its default caption ("&First" ... "&Refresh")
// unless Captions holds a non-empty entry at its position (at most ten
// entries are used); with ShowCaption false every caption is empty whatever
// Captions holds. ShowGlyph false empties every glyph. A custom glyph
// (SetCustomGlyph) replaces the built-in one while glyphs are shown; an
// empty pixmap brings the built-in glyph back. CaptionLayout applies to all
// buttons at once.
//
// Hover. The button under the mouse shows its caption in OnMoveColor, all
// others in the navigator's font colour (the palette's button text); then
// OnMouseMove is called with the mouse position in the navigator's
// coordinates and the button (null over the navigator's own area). Leaving
// the navigator turns every caption back.
//
// Painting. When flat, BackBitmap (if any) is tiled from the top-left
// corner, then the border is drawn: nbFrame an etched frame, nbTopBottom
// two lines at the top and two at the bottom, nbLeftRight two at each side,
// nbNone nothing. Shadow and highlight are the palette's dark and light.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QStringList>

#include "dbcontrols/TDBNavigator.h"
#include "dbcontrols/TNaviButton.h"

enum class TNaviBorders { nbNone, nbFrame, nbTopBottom, nbLeftRight };

class TCaptionDBNavi : public TDBNavigator {
  Q_OBJECT

 public:
  using TNaviMouseMoveEvent = std::function<void(TCaptionDBNavi& sender, Qt::KeyboardModifiers,
                                                 const QPoint& position, TNaviButton* button)>;

  explicit TCaptionDBNavi(QWidget* parent = nullptr);

  static QString DefaultCaption(TNavigateBtn button);
  const QStringList& Captions() const { return FCaptions; }
  void SetCaptions(const QStringList& captions);
  bool ShowCaption() const { return FShowCaption; }
  void SetShowCaption(bool value);
  bool ShowGlyph() const { return FShowGlyph; }
  void SetShowGlyph(bool value);
  TCaptionLayout CaptionLayout() const { return FCaptionLayout; }
  void SetCaptionLayout(TCaptionLayout layout);
  TNaviBorders NaviBorders() const { return FNaviBorders; }
  void SetNaviBorders(TNaviBorders borders);
  QColor OnMoveColor() const { return FOnMoveColor; }
  void SetOnMoveColor(const QColor& color) { FOnMoveColor = color; }
  const QPixmap& CustomGlyph(TNavigateBtn button) const;
  void SetCustomGlyph(TNavigateBtn button, const QPixmap& glyph);
  const QPixmap& BackBitmap() const { return FBackBitmap; }
  void SetBackBitmap(const QPixmap& bitmap);
  QColor FontColor() const { return palette().color(QPalette::ButtonText); }
  // The first button's width after the last resize.
  int ButtonWidth() const { return FButtonWidth; }

  TNaviMouseMoveEvent OnMouseMove;

  QSize sizeHint() const override { return {451, 40}; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ApplyCaptions();
  void ApplyGlyphs();
  void Hover(TNaviButton* button, Qt::KeyboardModifiers modifiers, const QPoint& position);
  void PaintBorder(QPainter& painter) const;

  QStringList FCaptions;
  bool FShowCaption = true;
  bool FShowGlyph = true;
  TCaptionLayout FCaptionLayout = TCaptionLayout::cbBottom;
  TNaviBorders FNaviBorders = TNaviBorders::nbFrame;
  QColor FOnMoveColor = QColor(0, 0, 255);
  std::array<QPixmap, kButtonCount> FCustomGlyphs;
  QPixmap FBackBitmap;
  int FButtonWidth = 0;
};
