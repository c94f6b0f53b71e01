/*
 * Builds a form for one event's caption, start, finish, all-day flag and label, and turns the
 * widgets back into an event on request. The constructor fills the widgets from a copy of the
 * event, FillLabels adds the label choices, and OnAllDayToggled switches both date editors between
 * date-only and date-and-time display. Event() starts from that copy, so fields the form does not
 * show pass through unchanged. accept() runs Event() and closes only when the finish is not before
 * the start.
 */
#include "scheduler/TSchedulerEventEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>

#include "scheduler/TSchedulerLabels.h"

TSchedulerEventEditor::TSchedulerEventEditor(const TSchedulerEvent& event, QWidget* parent)
    : QDialog(parent), FEvent(event) {
  setObjectName(QStringLiteral("EventEditor"));
  setWindowTitle(event.ID == 0 ? QStringLiteral("新しいイベント") : QStringLiteral("イベント"));
  auto* form = new QFormLayout(this);
  FCaption = new QLineEdit(event.Caption, this);
  FStart = new QDateTimeEdit(event.Start, this);
  FFinish = new QDateTimeEdit(event.Finish, this);
  for (QDateTimeEdit* edit : {FStart, FFinish}) {
    edit->setDisplayFormat(QStringLiteral("yyyy/MM/dd HH:mm"));
    edit->setCalendarPopup(true);
  }
  FAllDay = new QCheckBox(QStringLiteral("終日イベント"), this);
  FLabel = new QComboBox(this);
  FMessage = new QLabel(this);
  FMessage->setStyleSheet(QStringLiteral("color: #c00000"));
  form->addRow(QStringLiteral("件名:"), FCaption);
  form->addRow(QStringLiteral("開始:"), FStart);
  form->addRow(QStringLiteral("終了:"), FFinish);
  form->addRow(QString(), FAllDay);
  form->addRow(QStringLiteral("ラベル:"), FLabel);
  form->addRow(FMessage);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // Only a stored event (nonzero ID) gets the delete button; it emits DeleteRequested and leaves
  // the dialog open for the owner to decide.
  if (event.ID != 0) {
    QPushButton* del = buttons->addButton(QStringLiteral("削除(&D)"), QDialogButtonBox::ActionRole);
    connect(del, &QPushButton::clicked, this, &TSchedulerEventEditor::DeleteRequested);
  }
  connect(buttons, &QDialogButtonBox::accepted, this, &TSchedulerEventEditor::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &TSchedulerEventEditor::reject);
  form->addRow(buttons);
  FillLabels();
  FAllDay->setChecked(event.IsAllDay());
  // This runs once by hand before the signal is connected, so the finish is adjusted a single
  // time; a second run would move a finish that still reads midnight after the start day back
  // again.
  OnAllDayToggled(event.IsAllDay());
  connect(FAllDay, &QCheckBox::toggled, this, &TSchedulerEventEditor::OnAllDayToggled);
}

void TSchedulerEventEditor::FillLabels() {
  FLabel->addItem(QStringLiteral("(なし)"));
  for (const TSchedulerLabels::TLabel& label : TSchedulerLabels::Instance().Items()) {
    QPixmap swatch(14, 14);
    swatch.fill(label.Color);
    FLabel->addItem(QIcon(swatch), label.Caption, label.Color);
  }
  const int index = TSchedulerLabels::Instance().IndexOfColor(FEvent.LabelColor);
  // Combo row 0 is the no-label entry and carries no data, so an index of -1 selects it and
  // Event() then reads an invalid colour.
  FLabel->setCurrentIndex(index + 1);
  if (index < 0 && FEvent.LabelColor.isValid()) {
    // A colour that matches no label is kept as it is.
    FLabel->addItem(FEvent.LabelColor.name(), FEvent.LabelColor);
    FLabel->setCurrentIndex(FLabel->count() - 1);
  }
}

void TSchedulerEventEditor::OnAllDayToggled(bool on) {
  // An all-day finish is shown inclusive: midnight after the last day shows
  // as the last day. Decided before the format drops the time section.
  const bool endsAtMidnight = FFinish->time() == QTime(0, 0) && FFinish->date() > FStart->date();
  const QString format = on ? QStringLiteral("yyyy/MM/dd") : QStringLiteral("yyyy/MM/dd HH:mm");
  FStart->setDisplayFormat(format);
  FFinish->setDisplayFormat(format);
  // Example: start 1 May 00:00 and finish 3 May 00:00 show a finish of 2 May, and Event() adds the
  // day back.
  if (on && endsAtMidnight) FFinish->setDate(FFinish->date().addDays(-1));
}

TSchedulerEvent TSchedulerEventEditor::Event() const {
  TSchedulerEvent e = FEvent;
  e.Caption = FCaption->text();
  e.SetAllDay(FAllDay->isChecked());
  if (e.IsAllDay()) {
    e.Start = QDateTime(FStart->date(), QTime(0, 0));
    // The shown finish day is inclusive, so the stored finish is the midnight after it.
    e.Finish = QDateTime(FFinish->date().addDays(1), QTime(0, 0));
  } else {
    e.Start = FStart->dateTime();
    e.Finish = FFinish->dateTime();
  }
  e.LabelColor = FLabel->currentData().value<QColor>();
  return e;
}

void TSchedulerEventEditor::accept() {
  const TSchedulerEvent e = Event();
  if (e.Finish < e.Start) {
    FMessage->setText(QStringLiteral("終了は開始より後にしてください。"));
    return;
  }
  QDialog::accept();
}
