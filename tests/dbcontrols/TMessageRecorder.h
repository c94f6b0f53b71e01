// TMessageRecorder: replaces the controls' message boxes for one test:
// errors are recorded, questions get a fixed answer. Restores the boxes at
// scope end.
#pragma once

#include <QStringList>

#include "dbcontrols/TDBMessagePresenter.h"

class TMessageRecorder {
 public:
  explicit TMessageRecorder(bool answer = true) {
    TDBMessagePresenter::SetErrorHandler(
        [this](QWidget*, const QString& message) { Errors.append(message); });
    TDBMessagePresenter::SetConfirmHandler([this, answer](QWidget*, const QString& question) {
      Questions.append(question);
      return answer;
    });
  }
  ~TMessageRecorder() {
    TDBMessagePresenter::SetErrorHandler({});
    TDBMessagePresenter::SetConfirmHandler({});
  }
  TMessageRecorder(const TMessageRecorder&) = delete;
  TMessageRecorder& operator=(const TMessageRecorder&) = delete;

  QStringList Errors;
  QStringList Questions;
};
