/*
 * Paints a navigator button itself: an optional panel, then a glyph and a caption placed as one
 * centred block arranged by TCaptionLayout. sizeHint and PaintContent compute the same block size,
 * so the hint fits what is drawn. Hover is tracked in FUnderMouse by the enter and leave handlers
 * and matters only to flat buttons, which show their panel just then.
 */
#include "dbcontrols/TNaviButton.h"

#include <QPainter>
#include <QStyleOptionButton>

namespace {

constexpr int kSpacing = 2;
constexpr int kMargin = 2;

}  // namespace

TNaviButton::TNaviButton(QWidget* parent) : QAbstractButton(parent) {
  // Clicking does not take the focus away from whatever widget holds it.
  setFocusPolicy(Qt::NoFocus);
  setMouseTracking(true);
  setAttribute(Qt::WA_Hover);
  // Read from the palette once; a later palette change does not update it.
  FCaptionColor = palette().color(QPalette::ButtonText);
}

void TNaviButton::SetGlyph(const QPixmap& glyph) {
  FGlyph = glyph;
  updateGeometry();
  update();
}

void TNaviButton::SetLayout(TCaptionLayout layout) {
  FLayout = layout;
  updateGeometry();
  update();
}

void TNaviButton::SetCaptionColor(const QColor& color) {
  if (color == FCaptionColor) return;
  FCaptionColor = color;
  update();
}

void TNaviButton::SetFlat(bool value) {
  FFlat = value;
  update();
}

QSize TNaviButton::CaptionSize() const {
  if (text().isEmpty()) return {0, 0};
  return fontMetrics().size(Qt::TextShowMnemonic, text());
}

QSize TNaviButton::sizeHint() const {
  const QSize glyph = FGlyph.isNull() ? QSize(0, 0) : FGlyph.deviceIndependentSize().toSize();
  const QSize caption = CaptionSize();
  // The gap goes only between two non-empty parts. For example, with cbBottom, a 16x16 glyph and a
  // 30x14 caption, the block is 30 wide and 16+2+14=32 high. A 2-pixel margin on each side makes
  // 34x36, and the result is never below 16x16.
  const int gap = glyph.isEmpty() || caption.isEmpty() ? 0 : kSpacing;
  const bool across = FLayout == TCaptionLayout::cbLeft || FLayout == TCaptionLayout::cbRight;
  QSize size = across ? QSize(glyph.width() + gap + caption.width(),
                              std::max(glyph.height(), caption.height()))
                      : QSize(std::max(glyph.width(), caption.width()),
                              glyph.height() + gap + caption.height());
  return size.grownBy({kMargin, kMargin, kMargin, kMargin}).expandedTo({16, 16});
}

void TNaviButton::PaintPanel(QPainter& painter) const {
  // A non-flat button always shows its panel; a flat one only while hovered and enabled, or while
  // pressed.
  const bool raised = !FFlat || (FUnderMouse && isEnabled());
  if (!raised && !isDown()) return;
  QStyleOptionButton option;
  option.initFrom(this);
  option.state |= isDown() ? QStyle::State_Sunken : QStyle::State_Raised;
  style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &option, &painter, this);
}

// Glyph and caption as one block, centred; the layout decides the order.
void TNaviButton::PaintContent(QPainter& painter) const {
  const QSize glyph = FGlyph.isNull() ? QSize(0, 0) : FGlyph.deviceIndependentSize().toSize();
  const QSize caption = CaptionSize();
  const int gap = glyph.isEmpty() || caption.isEmpty() ? 0 : kSpacing;
  const bool across = FLayout == TCaptionLayout::cbLeft || FLayout == TCaptionLayout::cbRight;
  const bool glyphFirst = FLayout == TCaptionLayout::cbLeft || FLayout == TCaptionLayout::cbTop;
  const QSize block = across ? QSize(glyph.width() + gap + caption.width(),
                                     std::max(glyph.height(), caption.height()))
                             : QSize(std::max(glyph.width(), caption.width()),
                                     glyph.height() + gap + caption.height());
  QRect box(QPoint(0, 0), block);
  box.moveCenter(rect().center());
  // Pressed content shifts one pixel right and down to look pushed in.
  if (isDown()) box.translate(1, 1);
  QRect glyphRect(QPoint(0, 0), glyph), captionRect(QPoint(0, 0), caption);
  if (across) {
    glyphRect.moveTop(box.top() + (block.height() - glyph.height()) / 2);
    captionRect.moveTop(box.top() + (block.height() - caption.height()) / 2);
    // QRect::right() is left+width-1, hence the +1. With a box spanning x=10..45 and a 30-wide
    // caption placed last, the caption starts at 45-30+1=16.
    glyphRect.moveLeft(glyphFirst ? box.left() : box.right() - glyph.width() + 1);
    captionRect.moveLeft(glyphFirst ? box.right() - caption.width() + 1 : box.left());
  } else {
    glyphRect.moveLeft(box.left() + (block.width() - glyph.width()) / 2);
    captionRect.moveLeft(box.left() + (block.width() - caption.width()) / 2);
    glyphRect.moveTop(glyphFirst ? box.top() : box.bottom() - glyph.height() + 1);
    captionRect.moveTop(glyphFirst ? box.bottom() - caption.height() + 1 : box.top());
  }
  if (!FGlyph.isNull()) {
    // A disabled glyph is faded; the opacity is reset so the caption is not faded too.
    if (!isEnabled()) painter.setOpacity(0.35);
    painter.drawPixmap(glyphRect, FGlyph);
    painter.setOpacity(1.0);
  }
  if (caption.isEmpty()) return;
  painter.setPen(isEnabled() ? FCaptionColor
                             : palette().color(QPalette::Disabled, QPalette::ButtonText));
  painter.drawText(captionRect, Qt::AlignCenter | Qt::TextShowMnemonic, text());
}

void TNaviButton::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  PaintPanel(painter);
  PaintContent(painter);
}

void TNaviButton::enterEvent(QEnterEvent* event) {
  FUnderMouse = true;
  update();
  QAbstractButton::enterEvent(event);
}

void TNaviButton::leaveEvent(QEvent* event) {
  FUnderMouse = false;
  update();
  QAbstractButton::leaveEvent(event);
}
