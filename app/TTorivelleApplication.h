// TTorivelleApplication: the application object. It is the program's default
// exception handler: no exception may leave a slot or event handler into Qt's
// event loop, so notify() catches it, shows its message in an error box and
// lets the program go on.
#pragma once

#include <QApplication>
#include <functional>

class TTorivelleApplication : public QApplication {
  Q_OBJECT

 public:
  TTorivelleApplication(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;

  // Shows the message of the exception being handled. Replaceable so tests
  // can see what would have been shown without a modal box.
  using TErrorPresenter = std::function<void(const QString& message)>;
  void SetErrorPresenter(TErrorPresenter presenter) { FPresenter = std::move(presenter); }
  void ShowException(const QString& message);

 private:
  TErrorPresenter FPresenter;
};
