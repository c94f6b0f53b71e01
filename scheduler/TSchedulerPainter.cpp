/*
 * Stateless drawing helpers that the views call with rectangles they have already laid out. Most
 * colours are derived from the widget palette, so they follow its theme; the rest are fixed.
 * DrawEventBox fills and frames an event and, when there is room, writes its text. FitsWidth
 * estimates a text's width character by character. The remaining helpers build header cells and
 * the one-line time and caption strings.
 */
#include "scheduler/TSchedulerPainter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPalette>

#include "scheduler/TSchedulerEvent.h"

QColor TSchedulerPainter::EventColor(const TSchedulerEvent& e) {
  if (e.LabelColor.isValid()) return e.LabelColor;
  // This is the fill for an event without a valid label colour.
  return QColor(0xEE, 0xF3, 0xFC);
}

QColor TSchedulerPainter::NonWorkColor(const QPalette& pal) {
  return pal.base().color().darker(108);
}

QColor TSchedulerPainter::HeaderColor(const QPalette& pal) {
  return pal.button().color();
}

QColor TSchedulerPainter::GridColor(const QPalette& pal) {
  return pal.mid().color().lighter(125);
}

QColor TSchedulerPainter::SelectionTint(const QPalette& pal) {
  QColor tint = pal.highlight().color();
  tint.setAlpha(80);
  return tint;
}

void TSchedulerPainter::DrawEventBox(QPainter& p, const QRectF& r, const TSchedulerEvent& e,
                                     const QString& text, bool selected) {
  // Boxes under one pixel in either direction are not drawn at all.
  if (r.width() < 1 || r.height() < 1) return;
  const QColor fill = EventColor(e);
  p.setPen(QPen(fill.darker(170), 1));
  p.setBrush(fill);
  // The half-pixel inset keeps the 1-pixel pen inside r, on whole pixel lines.
  p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
  if (selected) {
    p.setPen(QPen(QColor(0x20, 0x20, 0x20), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(1, 1, -1, -1));
  }
  if (text.isEmpty() || !HasRoomForText(p.fontMetrics(), r.width())) return;
  // The text colour is chosen for contrast: a fill with lightness below 110 (of 255) gets white
  // text.
  p.setPen(fill.lightness() < 110 ? Qt::white : Qt::black);
  const QRectF textRect = r.adjusted(3, 1, -3, -1);
  // A box of one line centres its text; taller boxes wrap from the top.
  const bool oneLine = r.height() < 2 * p.fontMetrics().height();
  p.save();
  // The clip keeps wrapped lines inside the box. restore() lifts it again for later drawing.
  p.setClipRect(textRect);
  p.drawText(textRect,
             oneLine ? Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine
                     : Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
             text);
  p.restore();
}

bool TSchedulerPainter::FitsWidth(const QFontMetrics& metrics, QStringView text, qreal width) {
  const QFontMetricsF fm(metrics);  // fractional advances: rounding each char adds up
  // The loop returns as soon as the running sum passes width, so a long caption in a narrow box
  // costs only a few characters.
  qreal used = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    // A character beyond the basic plane is measured as its pair.
    const bool pair =
        text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
    used +=
        pair ? fm.horizontalAdvance(text.mid(i++, 2).toString()) : fm.horizontalAdvance(text[i]);
    if (used > width) return false;
  }
  return true;
}

void TSchedulerPainter::DrawHeader(QPainter& p, const QRectF& r, const QString& text,
                                   const QPalette& pal, const QColor& textColor) {
  p.setPen(GridColor(pal));
  p.setBrush(HeaderColor(pal));
  // The half-pixel trim keeps adjacent header borders from doubling.
  p.drawRect(r.adjusted(0, 0, -0.5, -0.5));
  p.setPen(textColor.isValid() ? textColor : pal.buttonText().color());
  p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, text);
}

QString TSchedulerPainter::TimeText(const QTime& t) {
  // The hour is unpadded and the minutes have two digits: 9:05.
  return QStringLiteral("%1:%2").arg(t.hour()).arg(t.minute(), 2, 10, QLatin1Char('0'));
}

QString TSchedulerPainter::EventLineText(const TSchedulerEvent& e, bool showTime) {
  // All-day events, and calls without showTime, give the bare caption. Otherwise only the start
  // time is prefixed, as in "9:00 Meeting".
  if (!showTime || e.IsAllDay()) return e.Caption;
  return TimeText(e.Start.time()) + QLatin1Char(' ') + e.Caption;
}
