// TSchedulerEventEditor: the small editor for one event.
//
// Caption, start, finish, all-day and label. OK refuses a finish before the
// start (the message shows in the dialog) instead of storing an event that
// ends before it begins. An all-day event is stored from the start day's
// midnight to the midnight after the finish day. The delete button shows
// for stored events only and asks the owner (DeleteRequested), so the
// before-deleting hook decides.
#pragma once

#include <QDialog>

#include "scheduler/TSchedulerEvent.h"

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;

class TSchedulerEventEditor : public QDialog {
  Q_OBJECT

 public:
  explicit TSchedulerEventEditor(const TSchedulerEvent& event, QWidget* parent = nullptr);

  TSchedulerEvent Event() const;  // the edited event
  QLineEdit* CaptionEdit() const { return FCaption; }
  QDateTimeEdit* StartEdit() const { return FStart; }
  QDateTimeEdit* FinishEdit() const { return FFinish; }
  QCheckBox* AllDayBox() const { return FAllDay; }
  QComboBox* LabelBox() const { return FLabel; }

 signals:
  void DeleteRequested();

 public slots:
  void accept() override;

 private:
  void FillLabels();
  void OnAllDayToggled(bool on);

  TSchedulerEvent FEvent;
  QLineEdit* FCaption = nullptr;
  QDateTimeEdit* FStart = nullptr;
  QDateTimeEdit* FFinish = nullptr;
  QCheckBox* FAllDay = nullptr;
  QComboBox* FLabel = nullptr;
  QLabel* FMessage = nullptr;
};
