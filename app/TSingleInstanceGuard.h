// TSingleInstanceGuard: one running instance per program file and user.
//
// The first instance listens on a local socket named after the upper-cased
// program file name and the user ("TORIVELLE-alice"). A later start finds
// that socket, sends the request below and ends; the first instance answers
// by raising ActivationRequested (the main window restores itself if
// minimised and comes to the front).
//
//   request: the bytes "ACTIVATE\n", then the connection closes.
//
// A socket file left behind by a crashed instance does not block the next
// start: when nobody answers on it, it is removed and listened on again.
#pragma once

#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QString>
#include <memory>

class TSingleInstanceGuard : public QObject {
  Q_OBJECT

 public:
  enum class TRole { First, Second };

  // `key` names the socket; KeyFor() gives the program's own key.
  explicit TSingleInstanceGuard(QString key, QObject* parent = nullptr);
  ~TSingleInstanceGuard() override;

  static QString KeyFor(const QString& exeName);
  static QString DefaultKey();

  // First: this instance now holds the key. Second: another instance holds
  // it and was asked to come to the front.
  TRole Acquire();

 signals:
  void ActivationRequested();

 private:
  bool HandOver();
  bool Listen();
  void AcceptConnection();
  void ReadRequest(QLocalSocket& socket);

  QString FKey;
  std::unique_ptr<QLocalServer> FServer;
};
