#pragma once

// The profiles environment of the profile tests (real database, copies and downloads against a
// loopback server, a fake core and setup) with the profile list bound into the container, and
// a loopback server that holds an answer back until the test releases it.

#include <QTcpServer>
#include <QTcpSocket>

#include "app/database/icons_dao.h"
#include "app/database/profiles_dao.h"
#include "app/database/scripts_dao.h"
#include "app/providers/profile_state.h"
#include "tests/app/profiles/profiles_fixture.h"
#include "tests/app/providers/log_capture.h"

namespace ov::test {

// Answers every request only when `release` is called, so a test can act while a download
// is under way.
class HoldingServer {
 public:
  HoldingServer() {
    _server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&_server, &QTcpServer::pendingConnectionAvailable, [this] {
      while (QTcpSocket* socket = _server.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          socket->readAll();
          if (!_waiting.contains(socket)) _waiting.append(socket);
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }
  QString url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(_server.serverPort()).arg(path);
  }
  // Turns the loop until a request waits.
  bool waitForRequest() {
    QDeadlineTimer deadline(30000);
    while (_waiting.isEmpty() && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return !_waiting.isEmpty();
  }
  void release(const QByteArray& body) {
    QTcpSocket* socket = _waiting.takeFirst();
    socket->write(httpResponse(200, "OK", {}, body));
    socket->disconnectFromHost();
  }

 private:
  QTcpServer _server;
  QList<QTcpSocket*> _waiting;
};

// What a failing action reports: a message exception's message, another exception's text.
template <typename T>
QString failureText(QCoro::Task<T> task) {
  try {
    ov::testing::await(std::move(task));
  } catch (const MessageException& e) {
    return e.message();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  }
  return QStringLiteral("<no failure>");
}

class ResourcesTest : public ProfilesTest {
 protected:
  ResourcesTest() { profilesBinding = bindProfilesCopy(container(), *profiles); }
  ~ResourcesTest() override { profilesBinding = ProviderSubscription(); }

  QList<IconSet> storedSets() {
    return await(database->run([](SqliteConnection& c) { return IconSetsDao::query(c); }));
  }
  QList<Script> storedScripts() {
    return await(database->run([](SqliteConnection& c) { return ScriptsDao::query(c); }));
  }
  void storeSet(const IconSet& set) {
    await(database->run([set](SqliteConnection& c) { IconSetsDao::put(c, set); }));
  }
  void storeScript(const Script& script) {
    await(database->run([script](SqliteConnection& c) { ScriptsDao::put(c, script); }));
  }
  bool updating(const QString& key) { return container().read(updatingKeysProvider).contains(key); }
  static QByteArray iconDocument(const QByteArray& name, const QList<QByteArray>& urls) {
    QByteArray icons;
    for (const QByteArray& url : urls) icons += (icons.isEmpty() ? "" : ",") + QByteArray(R"({"url":")") + url + "\"}";
    return (name.isEmpty() ? QByteArray("{") : R"({"name":")" + name + "\",") + R"("icons":[)" + icons + "]}";
  }
  void serve(const QByteArray& path, const QByteArray& body, int status = 200) {
    server.routes[path] = Route{httpResponse(status, status == 200 ? "OK" : "Failed", {}, body)};
  }

  ProviderSubscription profilesBinding;
};

}  // namespace ov::test
