// TDBMessagePresenter: how the data-aware controls tell the user about a
// failure (a refused value, a post that failed) and ask before deleting.
//
// The controls never open a message box themselves: they call ShowError and
// Confirm, which by default show a modal box and can be replaced as a
// whole (tests record the messages instead; a window may route them to its
// status bar). Handlers are process-wide and used on the GUI thread only.
//
// Guard runs an action for a control: an exception does not travel through
// Qt's event loop (which it must never do) but is shown as an error;
// EAbort, the silent exception, is swallowed without a message.
#pragma once

#include <QString>
#include <functional>

class QWidget;

class TDBMessagePresenter {
 public:
  using TErrorHandler = std::function<void(QWidget* parent, const QString& message)>;
  using TConfirmHandler = std::function<bool(QWidget* parent, const QString& question)>;

  static void ShowError(QWidget* parent, const QString& message);
  static bool Confirm(QWidget* parent, const QString& question);
  // An empty handler restores the message box.
  static void SetErrorHandler(TErrorHandler handler);
  static void SetConfirmHandler(TConfirmHandler handler);
  // Runs `action`; returns false when it raised (after showing the error).
  static bool Guard(QWidget* parent, const std::function<void()>& action);
};
