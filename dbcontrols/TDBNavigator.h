// TDBNavigator: a row of ten buttons acting on the dataset of a data source:
// first, prior, next, last, insert, delete, edit, post, cancel, refresh.
//
// Enabled states follow the dataset (updated on every state, position and
// data change):
//   button          enabled when the dataset is open and
//   first, prior    not at the beginning (Bof false)
//   next, last      not at the end (Eof false)
//   insert          it can be modified
//   delete          it can be modified and is not empty
//   edit            it can be modified and is browsing
//   post, cancel    it is in edit or insert state
//   refresh         it is browsing
// A disabled data source or a closed dataset disables every button.
//
// Clicks run the dataset operation; a failure (a post refused, say) is
// shown through TDBMessagePresenter and leaves the dataset as the failed
// operation left it. Delete asks first when ConfirmDelete is set.
#pragma once

#include <QWidget>
#include <array>
#include <functional>

#include "dbcontrols/TDBNotifyLink.h"

namespace kura {
class TDataSource;
}

class QHBoxLayout;
class TNaviButton;

enum class TNavigateBtn {
  nbFirst,
  nbPrior,
  nbNext,
  nbLast,
  nbInsert,
  nbDelete,
  nbEdit,
  nbPost,
  nbCancel,
  nbRefresh
};

class TDBNavigator : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kButtonCount = 10;

  explicit TDBNavigator(QWidget* parent = nullptr);

  kura::TDataSource* DataSource() const { return FDataLink.DataSource(); }
  void SetDataSource(kura::TDataSource* source);
  // Buttons not listed are hidden.
  void SetVisibleButtons(std::initializer_list<TNavigateBtn> buttons);
  bool ButtonVisible(TNavigateBtn button) const;
  bool ConfirmDelete() const { return FConfirmDelete; }
  void SetConfirmDelete(bool value) { FConfirmDelete = value; }
  // Tool-tip texts in button order; missing entries keep none.
  void SetHints(const QStringList& hints);
  bool Flat() const { return FFlat; }
  void SetFlat(bool value);

  TNaviButton& Button(TNavigateBtn button) const;
  // What a click on `button` does; returns whether the operation succeeded.
  bool BtnClick(TNavigateBtn button);
  // Called after each click was carried out.
  std::function<void(TDBNavigator&, TNavigateBtn)> OnClick;

 protected:
  QHBoxLayout& ButtonLayout() const { return *FLayout; }
  void UpdateButtons();

 private:
  void RunAction(TNavigateBtn button);

  TDBNotifyLink FDataLink;
  std::array<TNaviButton*, kButtonCount> FButtons{};  // children of this widget
  QHBoxLayout* FLayout;                               // owned by this widget
  bool FConfirmDelete = true;
  bool FFlat = false;
};
