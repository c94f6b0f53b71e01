/*
 * Builds a navigator whose buttons show a caption and a glyph, recolour their captions under the
 * mouse, and, when flat, paint a tiled background and an etched border. Each caption or glyph
 * setter stores its value and then rewrites every button through ApplyCaptions or ApplyGlyphs, so
 * the stored fields decide what the buttons show. Mouse moves reach Hover by two paths: the event
 * filter installed on each button, and the navigator's own mouseMoveEvent with a null button.
 * leaveEvent restores all captions, and resizeEvent records the first button's width once the
 * layout has run.
 */
#include "dbcontrols/TCaptionDBNavi.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

#include "dbcontrols/TNaviGlyphs.h"

namespace {

// Indexed by the numeric value of TNavigateBtn, so the order here must follow the enum's button
// order; DefaultCaption indexes it directly by that value.
const char* const kDefaultCaptions[TDBNavigator::kButtonCount] = {
    "&First",  "&Prior", "&Next", "&Last",   "&Insert",
    "&Delete", "&Edit",  "&Post", "&Cancel", "&Refresh"};

}  // namespace

TCaptionDBNavi::TCaptionDBNavi(QWidget* parent) : TDBNavigator(parent) {
  // With this attribute off, Qt erases the background before paintEvent, so a non-flat navigator,
  // or one without a bitmap, shows its palette's window colour.
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  // Lets moves over the navigator's own area reach mouseMoveEvent while no mouse button is
  // pressed.
  setMouseTracking(true);
  SetFlat(true);
  for (int i = 0; i < kButtonCount; ++i) {
    // Sends each button's events through eventFilter, so a move over a button is reported as
    // hovering that button.
    Button(static_cast<TNavigateBtn>(i)).installEventFilter(this);
  }
  ButtonLayout().setContentsMargins(1, 1, 1, 1);
  ApplyCaptions();
  SetCaptionLayout(TCaptionLayout::cbBottom);
  // Matches the 451 by 40 returned by sizeHint.
  resize(451, 40);
}

QString TCaptionDBNavi::DefaultCaption(TNavigateBtn button) {
  return QString::fromLatin1(kDefaultCaptions[static_cast<int>(button)]);
}

void TCaptionDBNavi::SetCaptions(const QStringList& captions) {
  FCaptions = captions;
  ApplyCaptions();
}

void TCaptionDBNavi::SetShowCaption(bool value) {
  FShowCaption = value;
  ApplyCaptions();
}

void TCaptionDBNavi::SetShowGlyph(bool value) {
  FShowGlyph = value;
  ApplyGlyphs();
}

// Defaults first (or nothing when captions are hidden), then the non-empty
// entries of Captions.
void TCaptionDBNavi::ApplyCaptions() {
  for (int i = 0; i < kButtonCount; ++i) {
    const auto which = static_cast<TNavigateBtn>(i);
    QString caption = FShowCaption ? DefaultCaption(which) : QString();
    // For example, Captions {"", "Back"} gives button 0 "&First" and button 1 "Back"; a shorter
    // list leaves the remaining buttons at their defaults, and entries at or past kButtonCount are
    // never read.
    if (FShowCaption && i < FCaptions.size() && !FCaptions[i].isEmpty()) caption = FCaptions[i];
    Button(which).setText(caption);
  }
  // Caption text changes the buttons' preferred size, so the layout is asked to recompute it.
  updateGeometry();
}

void TCaptionDBNavi::ApplyGlyphs() {
  for (int i = 0; i < kButtonCount; ++i) {
    const auto which = static_cast<TNavigateBtn>(i);
    const QPixmap& custom = FCustomGlyphs[static_cast<size_t>(i)];
    QPixmap glyph;
    // With glyphs hidden the button gets a null pixmap; otherwise a null custom pixmap falls back
    // to the generated built-in glyph.
    if (FShowGlyph) glyph = custom.isNull() ? TNaviGlyphs::Make(which) : custom;
    Button(which).SetGlyph(glyph);
  }
}

void TCaptionDBNavi::SetCaptionLayout(TCaptionLayout layout) {
  FCaptionLayout = layout;
  // Stored for the getter and pushed to every button; update repaints the navigator's own
  // background and border.
  for (int i = 0; i < kButtonCount; ++i) Button(static_cast<TNavigateBtn>(i)).SetLayout(layout);
  update();
}

void TCaptionDBNavi::SetNaviBorders(TNaviBorders borders) {
  FNaviBorders = borders;
  update();
}

const QPixmap& TCaptionDBNavi::CustomGlyph(TNavigateBtn button) const {
  return FCustomGlyphs[static_cast<size_t>(button)];
}

void TCaptionDBNavi::SetCustomGlyph(TNavigateBtn button, const QPixmap& glyph) {
  FCustomGlyphs[static_cast<size_t>(button)] = glyph;
  ApplyGlyphs();
}

void TCaptionDBNavi::SetBackBitmap(const QPixmap& bitmap) {
  FBackBitmap = bitmap;
  // Only a non-null bitmap touches the palette; clearing the bitmap keeps whatever palette was set
  // before.
  if (!bitmap.isNull()) {
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::Button));
    setPalette(colours);
  }
  update();
}

void TCaptionDBNavi::Hover(TNaviButton* hovered, Qt::KeyboardModifiers modifiers,
                           const QPoint& position) {
  for (int i = 0; i < kButtonCount; ++i) {
    TNaviButton& button = Button(static_cast<TNavigateBtn>(i));
    // Every button is recoloured on each call, so the button hovered before returns to the font
    // colour, and a null hovered pointer resets all of them.
    button.SetCaptionColor(&button == hovered ? FOnMoveColor : FontColor());
  }
  if (OnMouseMove) OnMouseMove(*this, modifiers, position, hovered);
}

bool TCaptionDBNavi::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseMove) {
    // The cast assumes the filter is installed only on TNaviButton objects, as the constructor
    // does; the position is mapped into the navigator's coordinates so OnMouseMove gets the same
    // frame from both paths.
    auto* button = static_cast<TNaviButton*>(watched);
    const auto* move = static_cast<QMouseEvent*>(event);
    Hover(button, move->modifiers(), button->mapTo(this, move->position().toPoint()));
  }
  // Returning the base result lets the event carry on to the button; the filter only observes.
  return TDBNavigator::eventFilter(watched, event);
}

void TCaptionDBNavi::mouseMoveEvent(QMouseEvent* event) {
  // Called with a null button because this is the navigator's own area.
  Hover(nullptr, event->modifiers(), event->position().toPoint());
  TDBNavigator::mouseMoveEvent(event);
}

void TCaptionDBNavi::leaveEvent(QEvent* event) {
  // Only the colours are restored here; OnMouseMove is not called on leave.
  for (int i = 0; i < kButtonCount; ++i)
    Button(static_cast<TNavigateBtn>(i)).SetCaptionColor(FontColor());
  TDBNavigator::leaveEvent(event);
}

// The layout places the buttons first; then the first one's width is kept.
void TCaptionDBNavi::resizeEvent(QResizeEvent* event) {
  TDBNavigator::resizeEvent(event);
  // activate runs the pending layout immediately, so the width read next is the width after the
  // resize, not the one before it.
  ButtonLayout().activate();
  FButtonWidth = Button(TNavigateBtn::nbFirst).width();
}

void TCaptionDBNavi::paintEvent(QPaintEvent* /*event*/) {
  // A non-flat navigator draws neither the bitmap nor the border and leaves the background to Qt's
  // erase.
  if (!Flat()) return;
  QPainter painter(this);
  if (!FBackBitmap.isNull()) painter.drawTiledPixmap(rect(), FBackBitmap, QPoint(0, 0));
  PaintBorder(painter);
}

// Each etched rectangle has its top and left sides in the first colour and
// its right and bottom sides in the second.
void TCaptionDBNavi::PaintBorder(QPainter& painter) const {
  const QColor shadow = palette().color(QPalette::Dark);
  const QColor light = palette().color(QPalette::Light);
  const int w = width(), h = height();
  auto rectangle = [&painter](int x1, int y1, int x2, int y2, const QColor& topLeft,
                              const QColor& bottomRight) {
    painter.setPen(topLeft);
    painter.drawLine(x1, y1, x2, y1);
    painter.drawLine(x1, y1, x1, y2);
    painter.setPen(bottomRight);
    painter.drawLine(x2, y1, x2, y2);
    painter.drawLine(x1, y2, x2, y2);
  };
  auto line = [&painter](const QColor& colour, int x1, int y1, int x2, int y2) {
    painter.setPen(colour);
    painter.drawLine(x1, y1, x2, y2);
  };
  switch (FNaviBorders) {
    case TNaviBorders::nbFrame:
      // The light rectangle sits one pixel right of and below the shadow one, which is drawn over
      // it; at 451 by 40 the shadow spans 0..449 by 0..38 and the light 1..450 by 1..39, giving an
      // etched groove.
      rectangle(1, 1, w - 1, h - 1, light, light);
      rectangle(0, 0, w - 2, h - 2, shadow, shadow);
      break;
    case TNaviBorders::nbTopBottom:
      // Each pair puts a shadow line before a light line: rows 0 and 1 at the top, and rows h-2
      // and h-1 at the bottom (38 and 39 for a height of 40).
      line(shadow, 0, 0, w - 1, 0);
      line(light, 0, 1, w - 1, 1);
      line(shadow, 0, h - 2, w - 1, h - 2);
      line(light, 0, h - 1, w - 1, h - 1);
      break;
    case TNaviBorders::nbLeftRight:
      // The same pairing on columns: 0 and 1 on the left, and w-2 and w-1 on the right.
      line(shadow, 0, 0, 0, h - 1);
      line(light, 1, 0, 1, h - 1);
      line(shadow, w - 2, 0, w - 2, h - 1);
      line(light, w - 1, 0, w - 1, h - 1);
      break;
    case TNaviBorders::nbNone:
      break;
  }
}
