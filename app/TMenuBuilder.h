// TMenuBuilder: turns a menu table (TMainMenuTable) into Qt menus and keeps
// the table's check rules when items are clicked or set.
//
// Every item is a QAction named after its row (a submenu's menuAction()
// carries the name, its QMenu the name plus "Menu"), with the properties
//   "Tag"         the row's tag, read by shared handlers
//   "Radio"       radio group (0 = none)
//   "AutoCheck"   the click flips the mark itself
//   "HelpContext" see THelpSystem
//
// Click rule (Click): Qt flips a checkable action's mark on every trigger.
// For AutoCheck items that flip stands, and a radio item that became checked
// unchecks its group; for the others the flip is undone before the command
// runs, so the command alone decides the mark.
#pragma once

#include <QString>
#include <functional>
#include <span>

#include "app/TMainMenuTable.h"

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

class TMenuBuilder {
 public:
  using TCommandHandler = std::function<void(TMenuCommand, QAction&)>;

  static void Build(QMenuBar& bar, std::span<const TMenuItemDefinition> items,
                    const TCommandHandler& handler);

  // Sets the mark; checking a radio item unchecks the rest of its group.
  static void SetChecked(QAction& action, bool checked);
  static int Tag(const QAction& action);

  // Applies the click rule for an action just triggered with `checked`.
  static void Click(QAction& action, bool checked);

  static QAction* MakeItem(QWidget& menu, const TMenuItemDefinition& item);

 private:
  // Returns the new submenu when the row has children.
  static QWidget* AddItem(QWidget& parent, const TMenuItemDefinition& item, bool hasChildren,
                          const TCommandHandler& handler);
};
