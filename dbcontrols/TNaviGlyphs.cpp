/*
 * Draws the navigator glyphs with QPainter on a transparent square pixmap. All coordinates are
 * fractions of the side s, so one drawing scales to any size. Make sets an antialiased
 * round-capped pen and a fill in one colour per button, and DrawGlyph picks the shape.
 */
#include "dbcontrols/TNaviGlyphs.h"

#include <QPainter>
#include <QPainterPath>

#include "dbcontrols/TDBNavigator.h"

namespace {

// `left` is the x of the flat side. The triangle is 0.35*s wide and spans 0.2*s..0.8*s vertically.
// At s=16, a right-pointing one from x=4 has its tip at 9.6.
QPolygonF Triangle(bool pointLeft, qreal left, qreal s) {
  const qreal right = left + s * 0.35;
  if (pointLeft) return QPolygonF({{left, s / 2}, {right, s * 0.2}, {right, s * 0.8}});
  return QPolygonF({{right, s / 2}, {left, s * 0.2}, {left, s * 0.8}});
}

void DrawMoves(QPainter& p, TNavigateBtn button, qreal s) {
  const bool left = button == TNavigateBtn::nbFirst || button == TNavigateBtn::nbPrior;
  const bool bar = button == TNavigateBtn::nbFirst || button == TNavigateBtn::nbLast;
  // With a bar, the triangle makes room for it. Pointing left, it starts at 0.4*s after a bar at
  // 0.22..0.32*s. Pointing right, it ends at 0.6*s before a bar at 0.68..0.78*s.
  const qreal tri = bar ? (left ? s * 0.4 : s * 0.25) : s * 0.33;
  p.drawPolygon(Triangle(left, tri, s));
  if (bar) p.drawRect(QRectF(left ? s * 0.22 : s * 0.68, s * 0.2, s * 0.1, s * 0.6));
}

void DrawRefresh(QPainter& p, qreal s) {
  QPainterPath arc;
  const QRectF box(s * 0.2, s * 0.2, s * 0.6, s * 0.6);
  arc.arcMoveTo(box, 90);
  arc.arcTo(box, 90, 270);
  p.setBrush(Qt::NoBrush);
  p.drawPath(arc);
  p.setBrush(p.pen().color());
  p.drawPolygon(QPolygonF({{s * 0.5, s * 0.05}, {s * 0.5, s * 0.35}, {s * 0.7, s * 0.2}}));
}

void DrawGlyph(QPainter& p, TNavigateBtn button, qreal s) {
  switch (button) {
    case TNavigateBtn::nbInsert:
      p.drawRect(QRectF(s * 0.45, s * 0.2, s * 0.1, s * 0.6));
      // Insert adds the vertical stroke to the minus below, making a plus.
      [[fallthrough]];
    case TNavigateBtn::nbDelete:
      p.drawRect(QRectF(s * 0.2, s * 0.45, s * 0.6, s * 0.1));
      break;
    case TNavigateBtn::nbEdit:
      p.drawPolygon(QPolygonF({{s * 0.5, s * 0.25}, {s * 0.2, s * 0.75}, {s * 0.8, s * 0.75}}));
      break;
    case TNavigateBtn::nbPost:
      p.setBrush(Qt::NoBrush);
      p.drawPolyline(QPolygonF({{s * 0.2, s * 0.5}, {s * 0.42, s * 0.75}, {s * 0.8, s * 0.25}}));
      break;
    case TNavigateBtn::nbCancel:
      p.drawLine(QPointF(s * 0.25, s * 0.25), QPointF(s * 0.75, s * 0.75));
      p.drawLine(QPointF(s * 0.75, s * 0.25), QPointF(s * 0.25, s * 0.75));
      break;
    case TNavigateBtn::nbRefresh:
      DrawRefresh(p, s);
      break;
    default:
      DrawMoves(p, button, s);
  }
}

QColor GlyphColor(TNavigateBtn button) {
  switch (button) {
    case TNavigateBtn::nbDelete:
    case TNavigateBtn::nbCancel:
      return QColor(176, 32, 32);
    case TNavigateBtn::nbPost:
      return QColor(24, 128, 40);
    default:
      return QColor(32, 48, 112);
  }
}

}  // namespace

QPixmap TNaviGlyphs::Make(TNavigateBtn button, int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor color = GlyphColor(button);
  // At the default size 16 the pen is 2 pixels wide; below size 12 it stays at 1.5.
  painter.setPen(
      QPen(color, std::max(1.5, size / 8.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(color);
  DrawGlyph(painter, button, size);
  return pixmap;
}
