/*
 * Builds a row of ten navigator buttons, one per TNavigateBtn value in enum order, and keeps their
 * enabled states in step with the linked dataset. The notify link calls UpdateButtons on each
 * state, scroll or data change. A click goes through BtnClick, which runs the matching dataset
 * call inside TDBMessagePresenter::Guard, refreshes the buttons and then reports to OnClick.
 * FButtons is indexed by the enum's integer value, so the enum order, the construction loop and
 * the enabled table must agree.
 */
#include "dbcontrols/TDBNavigator.h"

#include <QHBoxLayout>

#include "data/framework/TDataSet.h"
#include "data/framework/TDataSource.h"
#include "dbcontrols/TDBMessagePresenter.h"
#include "dbcontrols/TNaviButton.h"
#include "dbcontrols/TNaviGlyphs.h"

using kura::TDataSet;
using kura::TDataSetState;

namespace {

int IndexOf(TNavigateBtn button) {
  return static_cast<int>(button);
}

bool IsEditing(TDataSetState state) {
  return state == TDataSetState::dsEdit || state == TDataSetState::dsInsert;
}

}  // namespace

TDBNavigator::TDBNavigator(QWidget* parent) : QWidget(parent), FLayout(new QHBoxLayout(this)) {
  FLayout->setContentsMargins(0, 0, 0, 0);
  FLayout->setSpacing(0);
  // Button i is built for enum value i, so FButtons[i] holds that value's button; the lambda
  // captures the value, not the index.
  for (int i = 0; i < kButtonCount; ++i) {
    const auto which = static_cast<TNavigateBtn>(i);
    auto* button = new TNaviButton(this);
    button->SetGlyph(TNaviGlyphs::Make(which));
    button->SetFlat(FFlat);
    connect(button, &QAbstractButton::clicked, this, [this, which] { BtnClick(which); });
    FLayout->addWidget(button);
    FButtons[static_cast<size_t>(i)] = button;
  }
  FDataLink.OnChange = [this] { UpdateButtons(); };
  UpdateButtons();
}

void TDBNavigator::SetDataSource(kura::TDataSource* source) {
  FDataLink.SetDataSource(source);
  UpdateButtons();
}

TNaviButton& TDBNavigator::Button(TNavigateBtn button) const {
  return *FButtons[static_cast<size_t>(IndexOf(button))];
}

void TDBNavigator::SetVisibleButtons(std::initializer_list<TNavigateBtn> buttons) {
  for (TNaviButton* button : FButtons) button->setVisible(false);
  for (TNavigateBtn button : buttons) Button(button).setVisible(true);
}

bool TDBNavigator::ButtonVisible(TNavigateBtn button) const {
  return !Button(button).isHidden();
}

void TDBNavigator::SetHints(const QStringList& hints) {
  // Entry i goes to button i. With fewer hints the rest get an empty tool tip, and extra hints are
  // ignored.
  for (int i = 0; i < kButtonCount; ++i)
    FButtons[static_cast<size_t>(i)]->setToolTip(i < hints.size() ? hints[i] : QString());
}

void TDBNavigator::SetFlat(bool value) {
  FFlat = value;
  for (TNaviButton* button : FButtons) button->SetFlat(value);
  update();
}

void TDBNavigator::UpdateButtons() {
  TDataSet* dataSet = FDataLink.DataSet();
  // Every later use of dataSet sits behind active or canModify, both false when dataSet is null,
  // so short-circuiting keeps the null pointer unused.
  const bool active = FDataLink.Active() && dataSet;
  const TDataSetState state = active ? dataSet->State() : TDataSetState::dsInactive;
  const bool canModify = active && dataSet->CanModify();
  const bool editing = IsEditing(state);
  const bool up = active && !dataSet->Bof();
  const bool down = active && !dataSet->Eof();
  // The entries are in enum order: first, prior, next, last, insert, delete, edit, post, cancel,
  // refresh.
  const bool enabled[kButtonCount] = {up,
                                      up,
                                      down,
                                      down,
                                      canModify,
                                      canModify && !dataSet->IsEmpty(),
                                      canModify && !editing,
                                      canModify && editing,
                                      canModify && editing,
                                      active && !editing};
  for (int i = 0; i < kButtonCount; ++i) FButtons[static_cast<size_t>(i)]->setEnabled(enabled[i]);
}

void TDBNavigator::RunAction(TNavigateBtn button) {
  TDataSet& dataSet = *FDataLink.DataSet();
  switch (button) {
    case TNavigateBtn::nbFirst:
      dataSet.First();
      break;
    case TNavigateBtn::nbPrior:
      dataSet.Prior();
      break;
    case TNavigateBtn::nbNext:
      dataSet.Next();
      break;
    case TNavigateBtn::nbLast:
      dataSet.Last();
      break;
    case TNavigateBtn::nbInsert:
      dataSet.Insert();
      break;
    case TNavigateBtn::nbDelete:
      // With ConfirmDelete off the record goes at once; a No answer leaves the dataset untouched
      // and still counts as success.
      if (!FConfirmDelete ||
          TDBMessagePresenter::Confirm(this, QStringLiteral("レコードを削除しますか?")))
        dataSet.Delete();
      break;
    case TNavigateBtn::nbEdit:
      dataSet.Edit();
      break;
    case TNavigateBtn::nbPost:
      dataSet.Post();
      break;
    case TNavigateBtn::nbCancel:
      dataSet.Cancel();
      break;
    case TNavigateBtn::nbRefresh:
      dataSet.Refresh();
      break;
  }
}

// RunAction dereferences the dataset, hence this check; buttons are refreshed even after a
// failure, since a failed operation may have changed the state.
bool TDBNavigator::BtnClick(TNavigateBtn button) {
  if (!FDataLink.Active() || !FDataLink.DataSet()) return false;
  const bool done = TDBMessagePresenter::Guard(this, [this, button] { RunAction(button); });
  UpdateButtons();
  if (done && OnClick) OnClick(*this, button);
  return done;
}
