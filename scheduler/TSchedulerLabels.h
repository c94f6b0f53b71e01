// TSchedulerLabels: the process-wide list of event labels.
//
// A label is a background colour with a caption; an event stores only the
// colour. The list starts with the eleven built-in labels and is replaced by
// the application from its settings (Clear, then Add in slot order). Access
// from the user-interface thread only.
#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>

class TSchedulerLabels : public QObject {
  Q_OBJECT

 public:
  struct TLabel {
    QColor Color;
    QString Caption;
    bool operator==(const TLabel&) const = default;
  };

  static TSchedulerLabels& Instance();

  void Clear();
  void Add(const QColor& color, const QString& caption);
  void ResetToDefaults();
  const QList<TLabel>& Items() const { return FItems; }
  int Count() const { return static_cast<int>(FItems.size()); }
  int IndexOfColor(const QColor& color) const;  // -1 when no label has it

  static QList<TLabel> Defaults();
  // A colour stored as 0x00BBGGRR (red in the low byte), as the label
  // settings and the appointments table keep it.
  static QColor FromColorRef(quint32 value);
  static quint32 ToColorRef(const QColor& color);

 signals:
  void Changed();

 private:
  TSchedulerLabels() { FItems = Defaults(); }
  QList<TLabel> FItems;
};
