// TLookAndFeelClickController: the look-and-feel menu "ルック＆フィール(&L)"
// and the clicks on it. Five radio items of group 1 whose marks flip on
// every click (a click on the checked item removes its mark):
//   tag 0..3  the kinds lfFlat, lfStandard, lfUltraFlat, lfOffice11;
//             sets the kind and switches native style off
//   tag 4     "ネイティブ(&N)"; switches native style on, keeps the kind
// When built, the native item is checked if native style is on, otherwise
// the item of the current kind.
#pragma once

#include <QObject>

class QAction;
class QMenu;
class QWidget;
class TLookAndFeelController;

class TLookAndFeelClickController : public QObject {
  Q_OBJECT

 public:
  TLookAndFeelClickController(TLookAndFeelController& controller, QObject* parent = nullptr);

  // A new menu (owned by `parent`) wired to this controller.
  QMenu* BuildMenu(QWidget& parent);
  void Click(QAction& item);
  // Marks the item of the controller's present state (after the kind was
  // changed other than through the menu, such as from the settings).
  void ShowCurrent();

 private:
  int CurrentTag() const;

  TLookAndFeelController& FController;
  QMenu* FMenu = nullptr;
};
