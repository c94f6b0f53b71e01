/*
 * Builds a menu bar from table rows and keeps the check rules when items are clicked or set. Build
 * walks the rows once, tracking the parent for each depth, and AddItem makes a separator, a
 * submenu or a leaf action. Leaf actions with a command run Click and then the handler on each
 * trigger. Row data rides on each action as dynamic properties that SetChecked, Tag and Click read
 * back.
 */
#include "app/TMenuBuilder.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <vector>

#include "app/THelpSystem.h"

namespace {

// A row has children when the next row is one level deeper.
bool HasChildren(std::span<const TMenuItemDefinition> items, size_t i) {
  return i + 1 < items.size() && items[i + 1].Level > items[i].Level;
}

void SetRowProperties(QAction& action, const TMenuItemDefinition& item) {
  action.setObjectName(QString::fromUtf8(item.Name));
  action.setProperty("Tag", item.Tag);
  action.setProperty("Radio", item.Radio);
  action.setProperty("AutoCheck", item.AutoCheck);
  action.setVisible(item.Visible);
  if (item.HelpContext != 0) THelpSystem::SetContext(&action, item.HelpContext);
}

}  // namespace

void TMenuBuilder::Build(QMenuBar& bar, std::span<const TMenuItemDefinition> items,
                         const TCommandHandler& handler) {
  // parents[level] is the widget that takes rows of that level.
  std::vector<QWidget*> parents{&bar};
  for (size_t i = 0; i < items.size(); ++i) {
    const TMenuItemDefinition& item = items[i];
    // parents keeps one entry per open level. miFile (level 0) cuts it to [bar] and, having
    // children, pushes its menu; Exportto1 (level 1) cuts it to [bar, file menu] and pushes its
    // own; the level-2 separator lands in that menu; N9Cancel (level 1) cuts back to [bar, file
    // menu].
    parents.resize(size_t(item.Level) + 1);
    QWidget* submenu = AddItem(*parents.back(), item, HasChildren(items, i), handler);
    if (submenu != nullptr) parents.push_back(submenu);
  }
}

QWidget* TMenuBuilder::AddItem(QWidget& parent, const TMenuItemDefinition& item, bool hasChildren,
                               const TCommandHandler& handler) {
  const QString caption = QString::fromUtf8(item.Caption);
  // Separators take no name or properties and never become a parent.
  if (caption == QLatin1String("-")) {
    auto* separator = new QAction(&parent);
    separator->setSeparator(true);
    parent.addAction(separator);
    return nullptr;
  }
  if (hasChildren) {
    auto* menu = new QMenu(caption, &parent);
    menu->setObjectName(QString::fromUtf8(item.Name) + QStringLiteral("Menu"));
    SetRowProperties(*menu->menuAction(), item);
    parent.addAction(menu->menuAction());
    return menu;
  }
  QAction* action = MakeItem(parent, item);
  // The lambda holds its own copy of the handler and uses the action as context, so the connection
  // ends with the action. Click runs first, so the handler sees the mark after the click rule.
  if (item.Command != TMenuCommand::None && handler) {
    const TMenuCommand command = item.Command;
    QObject::connect(action, &QAction::triggered, action, [action, command, handler](bool on) {
      Click(*action, on);
      handler(command, *action);
    });
  }
  return nullptr;
}

QAction* TMenuBuilder::MakeItem(QWidget& menu, const TMenuItemDefinition& item) {
  auto* action = new QAction(QString::fromUtf8(item.Caption), &menu);
  SetRowProperties(*action, item);
  if (item.Shortcut[0] != '\0') action->setShortcut(QKeySequence(QString::fromUtf8(item.Shortcut)));
  if (item.Check != TMenuCheck::None) {
    action->setCheckable(true);
    action->setChecked(item.Check == TMenuCheck::Checked);
  }
  menu.addAction(action);
  return action;
}

void TMenuBuilder::SetChecked(QAction& action, bool checked) {
  action.setChecked(checked);
  const int radio = action.property("Radio").toInt();
  if (!checked || radio == 0) return;
  // associatedObjects lists every widget the action was added to; siblings are sought only there,
  // so groups with the same number in different menus stay apart.
  for (QObject* holder : action.associatedObjects()) {
    auto* menu = qobject_cast<QWidget*>(holder);
    if (menu == nullptr) continue;
    for (QAction* sibling : menu->actions())
      if (sibling != &action && sibling->property("Radio").toInt() == radio)
        sibling->setChecked(false);
  }
}

int TMenuBuilder::Tag(const QAction& action) {
  return action.property("Tag").toInt();
}

void TMenuBuilder::Click(QAction& action, bool checked) {
  if (!action.isCheckable()) return;
  if (action.property("AutoCheck").toBool())
    SetChecked(action, checked);
  else
    action.setChecked(!checked);  // undo Qt's flip; the command sets the mark
}
