// TSchedulerPainter: drawing helpers shared by the views.
//
// Views compute rectangles in their layout step and call these to draw;
// nothing here reads the storage or keeps state.
#pragma once

#include <QColor>
#include <QFontMetrics>
#include <QRectF>
#include <QString>
#include <QTime>

class QPainter;
class QPalette;
struct TSchedulerEvent;

class TSchedulerPainter {
 public:
  static QColor EventColor(const TSchedulerEvent& e);
  static QColor NonWorkColor(const QPalette& pal);
  static QColor HolidayColor() { return QColor(0xFF, 0xE8, 0xE8); }
  static QColor HeaderColor(const QPalette& pal);
  static QColor GridColor(const QPalette& pal);
  // The translucent highlight laid over selected days and time ranges.
  static QColor SelectionTint(const QPalette& pal);
  static QColor TodayColor() { return QColor(0xF0, 0x90, 0x20); }
  static QColor SundayTextColor() { return QColor(0xD0, 0x20, 0x20); }
  static QColor SaturdayTextColor() { return QColor(0x20, 0x50, 0xD0); }

  // Whether an event box this wide has room for any text; narrower boxes
  // (crowded overlaps) are drawn without it, which also spares shaping it.
  static bool HasRoomForText(const QFontMetrics& fm, qreal boxWidth) {
    return boxWidth - 6 >= fm.averageCharWidth();
  }
  // Whether text fits in width on one line. Adds the characters' advances
  // and stops at the first that overflows: crowded boxes are narrow, so
  // this is far cheaper than shaping the whole text. Kerning and ligatures
  // are ignored, which is good enough to choose a line break.
  static bool FitsWidth(const QFontMetrics& fm, QStringView text, qreal width);
  // An event box with label colour, border and text; the selected event
  // gets a thick frame.
  static void DrawEventBox(QPainter& p, const QRectF& r, const TSchedulerEvent& e,
                           const QString& text, bool selected);
  // A header cell with its caption centred.
  static void DrawHeader(QPainter& p, const QRectF& r, const QString& text, const QPalette& pal,
                         const QColor& textColor = QColor());
  static QString TimeText(const QTime& t);  // "9:05"
  // "9:00-10:30 caption" style text of an event in a line.
  static QString EventLineText(const TSchedulerEvent& e, bool showTime);
};
