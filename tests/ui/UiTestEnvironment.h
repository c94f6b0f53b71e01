// Shared set-up of the window tests: a private settings folder (never the
// user's own) and a recorder for the message boxes the windows would show.
#pragma once

#include <QList>
#include <QTemporaryDir>
#include <QtGlobal>

#include "app/TMessageDialog.h"
#include "app/TSettingsStore.h"

// Points XDG_CONFIG_HOME at a fresh temporary folder for its lifetime.
class TTestConfigHome {
 public:
  TTestConfigHome() {
    FOld = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", FDir.path().toUtf8());
  }
  ~TTestConfigHome() {
    if (FOld.isEmpty())
      qunsetenv("XDG_CONFIG_HOME");
    else
      qputenv("XDG_CONFIG_HOME", FOld);
  }
  QString Path() const { return FDir.path(); }
  QString SettingsFile() const { return TSettingsStore::DefaultPath(); }

 private:
  QTemporaryDir FDir;
  QByteArray FOld;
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
