/*
 * Lets only one running copy per user own a local socket named by the key. Acquire either connects
 * to an existing owner and sends it the activation line, or starts listening itself. The listening
 * copy emits ActivationRequested each time a connection delivers exactly that line.
 */
#include "app/TSingleInstanceGuard.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocalSocket>

namespace {

constexpr int KHandOverTimeoutMs = 2000;
const QByteArray KActivate = QByteArrayLiteral("ACTIVATE\n");

QString UserName() {
  QString user = qEnvironmentVariable("USER");
  if (user.isEmpty()) user = qEnvironmentVariable("LOGNAME");
  return user;
}

}  // namespace

TSingleInstanceGuard::TSingleInstanceGuard(QString key, QObject* parent)
    : QObject(parent), FKey(std::move(key)) {}

TSingleInstanceGuard::~TSingleInstanceGuard() = default;

QString TSingleInstanceGuard::KeyFor(const QString& exeName) {
  // Appends the user name so each user gets a separate socket name; with neither USER nor LOGNAME
  // set, the key ends in a bare hyphen.
  return exeName.toUpper() + QLatin1Char('-') + UserName();
}

QString TSingleInstanceGuard::DefaultKey() {
  return KeyFor(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
}

TSingleInstanceGuard::TRole TSingleInstanceGuard::Acquire() {
  // A copy that accepts the connection and takes the request within the timeouts is the owner, so
  // this run reports Second.
  if (HandOver()) return TRole::Second;
  if (Listen()) return TRole::First;
  // The name is taken but nobody answered: a stale socket of a crashed run.
  QLocalServer::removeServer(FKey);
  Listen();
  return TRole::First;
}

bool TSingleInstanceGuard::HandOver() {
  QLocalSocket socket;
  socket.connectToServer(FKey);
  if (!socket.waitForConnected(KHandOverTimeoutMs)) return false;
  socket.write(KActivate);
  const bool sent = socket.waitForBytesWritten(KHandOverTimeoutMs);
  socket.disconnectFromServer();
  return sent;
}

bool TSingleInstanceGuard::Listen() {
  auto server = std::make_unique<QLocalServer>();
  // Restricts access to the socket to the current user.
  server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server->listen(FKey)) return false;
  connect(server.get(), &QLocalServer::newConnection, this,
          &TSingleInstanceGuard::AcceptConnection);
  FServer = std::move(server);
  return true;
}

void TSingleInstanceGuard::AcceptConnection() {
  while (QLocalSocket* socket = FServer->nextPendingConnection()) {
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadRequest(*socket); });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    ReadRequest(*socket);  // bytes that arrived with the connection
  }
}

void TSingleInstanceGuard::ReadRequest(QLocalSocket& socket) {
  // Waits until the full length of KActivate has arrived; a shorter read leaves the socket open
  // for the next readyRead.
  if (socket.bytesAvailable() < KActivate.size()) return;
  // Anything but the one request is dropped with its connection.
  if (socket.read(KActivate.size()) == KActivate) emit ActivationRequested();
  // Closes the connection whether or not the request matched, so each connection carries at most
  // one request.
  socket.abort();
}
