/*
 * Maps help contexts to HTML pages and opens them on F1. SetContext stores an integer as a dynamic
 * property on a widget or action. The application-wide event filter catches F1 and takes the
 * context of the highlighted item of an open menu, or else of the receiving widget or its parents.
 * ShowTopic turns that context into a local file URL and opens it through the opener or the
 * desktop.
 */
#include "app/THelpSystem.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QMenu>
#include <QWidget>
#include <array>

namespace {

struct TTopic {
  int Context;
  const char* File;
};

// Every help context the windows and menus carry.
constexpr std::array<TTopic, 21> KTopics{{
    {5, "main-window.html"},
    {8, "labels-dialog.html"},
    {10, "work-days.html"},
    {11, "working-time.html"},
    {12, "labels.html"},
    {13, "scheduler.html"},
    {14, "font.html"},
    {31, "holidays.html"},
    {40, "view-and-diary.html"},
    {41, "view-day.html"},
    {42, "view-work-week.html"},
    {43, "view-week.html"},
    {44, "view-month.html"},
    {45, "view-time-grid.html"},
    {46, "view-year.html"},
    {48, "options-day.html"},
    {49, "options-week.html"},
    {50, "options-month.html"},
    {51, "options-time-grid.html"},
    {52, "options-year.html"},
    {58, "print.html"},
}};

constexpr const char* KHelpContextProperty = "HelpContext";

}  // namespace

THelpSystem& THelpSystem::Instance() {
  static THelpSystem instance;
  return instance;
}

THelpSystem::THelpSystem() = default;

void THelpSystem::SetContext(QObject* object, int context) {
  object->setProperty(KHelpContextProperty, context);
}

int THelpSystem::ContextOf(const QObject* object) {
  // A missing property converts to 0, the value that means no context.
  return object == nullptr ? 0 : object->property(KHelpContextProperty).toInt();
}

QString THelpSystem::TopicFile(int context) {
  for (const TTopic& topic : KTopics)
    if (topic.Context == context) return QString::fromLatin1(topic.File);
  return QStringLiteral("index.html");
}

QUrl THelpSystem::TopicUrl(int context) const {
  // An empty folder, the default, means "help" beside the executable, so context 41 gives
  // <application dir>/help/view-day.html.
  const QString folder = FFolder.isEmpty()
                             ? QCoreApplication::applicationDirPath() + QStringLiteral("/help")
                             : FFolder;
  return QUrl::fromLocalFile(folder + QLatin1Char('/') + TopicFile(context));
}

bool THelpSystem::ShowTopic(int context) {
  const QUrl url = TopicUrl(context);
  return FOpener ? FOpener(url) : QDesktopServices::openUrl(url);
}

void THelpSystem::SetOpener(TOpener opener) {
  FOpener = std::move(opener);
}

void THelpSystem::Install() {
  qApp->installEventFilter(this);
}

bool THelpSystem::eventFilter(QObject* watched, QEvent* event) {
  // Only key presses to widgets are considered; returning false lets every other event pass on
  // unchanged.
  if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
  if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_F1) return false;
  int context = 0;
  // An open popup menu comes first. The widget that received the key is asked only when the menu's
  // highlighted action yields 0.
  if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
    context = ContextOfAction(menu->activeAction());
  if (context == 0) context = ContextForWidget(static_cast<QWidget*>(watched));
  // With no context anywhere, F1 goes on to the widget; otherwise it is consumed, so the receiver
  // does not also handle it.
  if (context == 0) return false;
  ShowTopic(context);
  return true;
}

int THelpSystem::ContextForWidget(const QWidget* widget) {
  for (const QWidget* w = widget; w != nullptr; w = w->parentWidget())
    if (const int context = ContextOf(w)) return context;
  return 0;
}

int THelpSystem::ContextOfAction(const QAction* action) {
  // An item without a context of its own takes that of the item that opens
  // its menu, and so on up to the menu bar (bounded against odd cycles).
  for (int depth = 0; action != nullptr && depth < 16; ++depth) {
    if (const int context = ContextOf(action)) return context;
    const QAction* opener = nullptr;
    for (const QObject* holder : action->associatedObjects())
      if (const auto* menu = qobject_cast<const QMenu*>(holder))
        if (menu->menuAction() != action) opener = menu->menuAction();
    action = opener;
  }
  return 0;
}
