// THelpSystem: the HTML help shipped beside the program in the folder
// "help" (index.html is the contents; one page per help context).
//
// F1 anywhere in the program opens the topic of the control that has the
// focus (it receives the key), or of the highlighted item of an open menu:
// the nearest help context found walking from that item or control outwards
// (menu item, the item opening its menu; widget, its parents). A help context is the integer
// property "HelpContext" (SetContext). Pages open in the desktop's browser through an opener that
// tests replace.
#pragma once

#include <QObject>
#include <QUrl>
#include <functional>

class QAction;
class QWidget;

class THelpSystem : public QObject {
  Q_OBJECT

 public:
  using TOpener = std::function<bool(const QUrl&)>;

  static THelpSystem& Instance();

  static void SetContext(QObject* object, int context);
  static int ContextOf(const QObject* object);

  // The page of `context`; the contents page for 0 or an unknown context.
  static QString TopicFile(int context);
  QUrl TopicUrl(int context) const;

  bool ShowTopic(int context);
  bool ShowContents() { return ShowTopic(0); }

  void SetOpener(TOpener opener);  // nullptr: QDesktopServices
  void SetHelpFolder(const QString& folder) { FFolder = folder; }

  // Watches F1 on the whole application.
  void Install();
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  THelpSystem();
  static int ContextForWidget(const QWidget* widget);
  static int ContextOfAction(const QAction* action);

  TOpener FOpener;
  QString FFolder;
};
