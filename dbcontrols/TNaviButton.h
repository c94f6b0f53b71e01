// TNaviButton: one button of a data navigator: a glyph and a caption laid
// out in one of four ways, the caption in its own colour (the navigator
// lights the caption of the button under the mouse).
//
// TCaptionLayout tells where the glyph sits relative to the caption:
// cbLeft (glyph left of it), cbRight, cbTop (glyph above it), cbBottom.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>

enum class TCaptionLayout { cbLeft, cbRight, cbTop, cbBottom };

class TNaviButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit TNaviButton(QWidget* parent = nullptr);

  const QPixmap& Glyph() const { return FGlyph; }
  void SetGlyph(const QPixmap& glyph);
  TCaptionLayout Layout() const { return FLayout; }
  void SetLayout(TCaptionLayout layout);
  QColor CaptionColor() const { return FCaptionColor; }
  void SetCaptionColor(const QColor& color);
  bool Flat() const { return FFlat; }
  void SetFlat(bool value);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {16, 16}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QSize CaptionSize() const;
  void PaintPanel(QPainter& painter) const;
  void PaintContent(QPainter& painter) const;

  QPixmap FGlyph;
  TCaptionLayout FLayout = TCaptionLayout::cbBottom;
  QColor FCaptionColor;
  bool FFlat = true;
  bool FUnderMouse = false;
};
