/*
 * Builds the look-and-feel menu and keeps it in step with a TLookAndFeelController. Each of the
 * five items carries a tag: clicking tag 4 turns native style on, and tags 0 to 3 turn it off and
 * set that kind. ShowCurrent checks the item whose tag matches the controller's state.
 */
#include "app/TLookAndFeelClickController.h"

#include <QAction>
#include <QMenu>

#include "app/TLookAndFeelController.h"
#include "app/TMenuBuilder.h"

namespace {

// Tags 0 to 3 are cast to TLookAndFeelKind and back, so each row's tag is the enum value of its
// kind.
constexpr int KNativeTag = 4;

// clang-format off
constexpr TMenuItemDefinition KItems[] = {
  {1, "lfFlat1",       "フラット(&F)",         "", TMenuCommand::None, 0, TMenuCheck::Unchecked, 1, true, 0, true},
  {1, "lfStandard1",   "スタンダード(&S)",     "", TMenuCommand::None, 1, TMenuCheck::Unchecked, 1, true, 0, true},
  {1, "lfUltraFlat1",  "ウルトラフラット(&U)", "", TMenuCommand::None, 2, TMenuCheck::Unchecked, 1, true, 0, true},
  {1, "lfOffice111",   "オフィス11(&O)",       "", TMenuCommand::None, 3, TMenuCheck::Unchecked, 1, true, 0, true},
  {1, "lfNative1",     "ネイティブ(&N)",       "", TMenuCommand::None, 4, TMenuCheck::Unchecked, 1, true, 0, true},
};
// clang-format on

}  // namespace

TLookAndFeelClickController::TLookAndFeelClickController(TLookAndFeelController& controller,
                                                         QObject* parent)
    : QObject(parent), FController(controller) {}

QMenu* TLookAndFeelClickController::BuildMenu(QWidget& parent) {
  auto* menu = new QMenu(QStringLiteral("ルック＆フィール(&L)"), &parent);
  menu->setObjectName(QStringLiteral("miLookAndFeelMenu"));
  menu->menuAction()->setObjectName(QStringLiteral("miLookAndFeel"));
  for (const TMenuItemDefinition& row : KItems) {
    QAction* item = TMenuBuilder::MakeItem(*menu, row);
    connect(item, &QAction::triggered, this, [this, item](bool checked) {
      TMenuBuilder::Click(*item, checked);
      Click(*item);
    });
  }
  FMenu = menu;
  // Checks the current item as soon as the menu exists; before BuildMenu, ShowCurrent does nothing
  // because FMenu is null.
  ShowCurrent();
  return menu;
}

void TLookAndFeelClickController::ShowCurrent() {
  if (FMenu == nullptr) return;
  for (QAction* item : FMenu->actions())
    TMenuBuilder::SetChecked(*item, TMenuBuilder::Tag(*item) == CurrentTag());
}

int TLookAndFeelClickController::CurrentTag() const {
  // Native style wins over the kind: while it is on, the native item is checked whatever Kind()
  // returns.
  return FController.NativeStyle() ? KNativeTag : int(FController.Kind());
}

void TLookAndFeelClickController::Click(QAction& item) {
  const int tag = TMenuBuilder::Tag(item);
  if (tag == KNativeTag) {
    // Choosing native style leaves the stored kind as it was.
    FController.SetNativeStyle(true);
    return;
  }
  FController.SetNativeStyle(false);
  FController.SetKind(TLookAndFeelKind(tag));
}
