/*
 * The go-to-date dialog: a date edit with a calendar popup and a combo box of six view modes, each
 * item carrying its mode as int data. Once the dialog is accepted, Date and ViewMode read the
 * chosen values back from these two controls.
 */
#include "app/TFormGotoDate.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>

namespace {

struct TModeItem {
  const char* Caption;
  TSchedulerViewMode Mode;
};

// Captions in display order; each mode travels as item data, so ViewMode does not depend on an
// item's position in the list.
constexpr TModeItem KModes[] = {
    {"1日", TSchedulerViewMode::Day},
    {"1週間の労働日", TSchedulerViewMode::WorkWeek},
    {"１週間", TSchedulerViewMode::Week},
    {"月単位", TSchedulerViewMode::Month},
    {"タイムグリッド", TSchedulerViewMode::TimeGrid},
    {"年間", TSchedulerViewMode::Year},
};

}  // namespace

TFormGotoDate::TFormGotoDate(QDate date, TSchedulerViewMode mode, QWidget* parent)
    : QDialog(parent), FDate(new QDateEdit(date, this)), FMode(new QComboBox(this)) {
  setObjectName(QStringLiteral("FormGotoDate"));
  setWindowTitle(QStringLiteral("日付に移動"));
  FDate->setObjectName(QStringLiteral("EditDate"));
  FDate->setCalendarPopup(true);
  FDate->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
  FMode->setObjectName(QStringLiteral("ComboViewMode"));
  for (const TModeItem& item : KModes) {
    FMode->addItem(QString::fromUtf8(item.Caption), int(item.Mode));
    // The item just added is the last one, so count() - 1 selects it when its mode matches the one
    // passed in. With no match, the combo keeps its first item, Day.
    if (item.Mode == mode) FMode->setCurrentIndex(FMode->count() - 1);
  }
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
  buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QFormLayout(this);
  layout->addRow(QStringLiteral("日付:"), FDate);
  layout->addRow(QStringLiteral("表示:"), FMode);
  layout->addRow(buttons);
}

QDate TFormGotoDate::Date() const {
  return FDate->date();
}

TSchedulerViewMode TFormGotoDate::ViewMode() const {
  return TSchedulerViewMode(FMode->currentData().toInt());
}
