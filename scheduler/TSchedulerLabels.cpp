/*
 * Holds the shared label list, created with the built-in defaults on the first Instance() call.
 * Each editing call replaces or extends the list and emits Changed, even when nothing differs.
 */
#include "scheduler/TSchedulerLabels.h"

TSchedulerLabels& TSchedulerLabels::Instance() {
  static TSchedulerLabels labels;
  return labels;
}

void TSchedulerLabels::Clear() {
  FItems.clear();
  emit Changed();
}

void TSchedulerLabels::Add(const QColor& color, const QString& caption) {
  FItems.append({color, caption});
  emit Changed();
}

void TSchedulerLabels::ResetToDefaults() {
  FItems = Defaults();
  emit Changed();
}

int TSchedulerLabels::IndexOfColor(const QColor& color) const {
  for (int i = 0; i < FItems.size(); ++i)
    if (FItems[i].Color.rgb() == color.rgb() && color.isValid()) return i;
  return -1;
}

QList<TSchedulerLabels::TLabel> TSchedulerLabels::Defaults() {
  return {
      {QColor(Qt::white), QStringLiteral("なし")},
      {FromColorRef(0x008496FC), QStringLiteral("重要")},
      {FromColorRef(0x00E49E84), QStringLiteral("ビジネス")},
      {FromColorRef(0x00C08000), QStringLiteral("パーソナル")},
      {FromColorRef(0x00D4E6E4), QStringLiteral("バケーション")},
      {FromColorRef(0x00F4EE84), QStringLiteral("旅行")},
      {FromColorRef(0x0074B6FC), QStringLiteral("要参加")},
      {FromColorRef(0x0084CED4), QStringLiteral("準備が必要")},
      {FromColorRef(0x00F4A6C4), QStringLiteral("誕生日")},
      {FromColorRef(0x00C4CEA4), QStringLiteral("記念日")},
      {FromColorRef(0x0074E6FC), QStringLiteral("電話する")},
  };
}

QColor TSchedulerLabels::FromColorRef(quint32 value) {
  // Red is the low byte: 0x00112233 gives red 0x33, green 0x22 and blue 0x11. ToColorRef packs the
  // same layout back and drops alpha.
  return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

quint32 TSchedulerLabels::ToColorRef(const QColor& color) {
  const QColor c = color.toRgb();
  return static_cast<quint32>(c.red()) | (static_cast<quint32>(c.green()) << 8) |
         (static_cast<quint32>(c.blue()) << 16);
}
