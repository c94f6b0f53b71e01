// Shared set-up of the window tests: a private settings folder (never the
// user's own) and a recorder for the message boxes the windows would show.
#pragma once

#include <QList>
#include <QTemporaryDir>
#include <QtGlobal>

#include "app/TMessageDialog.h"
#include "app/TSettingsStore.h"

// Points XDG_CONFIG_HOME and HOME at a fresh temporary folder for its
// lifetime: the main window creates its tables under $HOME/Documents, and a
// test must never touch the user's own data folder (nor share one with a
// test running beside it).
class TTestConfigHome {
 public:
  TTestConfigHome() {
    FOld = qgetenv("XDG_CONFIG_HOME");
    FOldHome = qgetenv("HOME");
    qputenv("XDG_CONFIG_HOME", FDir.path().toUtf8());
    qputenv("HOME", FDir.path().toUtf8());
  }
  ~TTestConfigHome() {
    Restore("XDG_CONFIG_HOME", FOld);
    Restore("HOME", FOldHome);
  }
  QString Path() const { return FDir.path(); }
  QString SettingsFile() const { return TSettingsStore::DefaultPath(); }

 private:
  static void Restore(const char* name, const QByteArray& old) {
    if (old.isEmpty())
      qunsetenv(name);
    else
      qputenv(name, old);
  }

  QTemporaryDir FDir;
  QByteArray FOld;
  QByteArray FOldHome;
};

// Records every message box and answers confirmations with `Answer`.
class TMessageRecorder {
 public:
  explicit TMessageRecorder(TMessageResult answer = TMessageResult::Yes) : FAnswer(answer) {
    TMessageDialog::SetPresenter([this](const TMessageRequest& request) {
      Shown.append(request);
      return request.Buttons == TMessageButtons::Ok ? TMessageResult::Ok : FAnswer;
    });
  }
  ~TMessageRecorder() { TMessageDialog::SetPresenter(nullptr); }

  QList<TMessageRequest> Shown;

 private:
  TMessageResult FAnswer;
};
