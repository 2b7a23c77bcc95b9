#pragma once

// A stand-in for the update service on 127.0.0.1 (port chosen by the OS), in this process: the
// feed at its path, release files by their "file" query, each answered with fixed bytes. A file
// can be cut short (the announced length is longer than what is sent before the close).
// Requests are recorded in order; the server ends with the test.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

#include <memory>

namespace ov::test {

struct ReleaseRoute {
  int status = 200;
  QByteArray contentType = "application/octet-stream";
  QByteArray body;
  qint64 cutAfter = -1;  // bytes of the body sent before the connection closes; -1 all
};

class ReleaseServer {
 public:
  ReleaseServer() {
    _server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&_server, &QTcpServer::pendingConnectionAvailable, [this] {
      while (QTcpSocket* socket = _server.nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
          *buffer += socket->readAll();
          const qsizetype end = buffer->indexOf("\r\n\r\n");
          if (end < 0) return;
          const QUrl target(QString::fromLatin1(buffer->left(end).split(' ').value(1)));
          buffer->clear();
          const QString file = QUrlQuery(target).queryItemValue(QStringLiteral("file"), QUrl::FullyDecoded);
          const QString key = file.isEmpty() ? target.path() : file;
          requested.append(key);
          const auto found = routes.find(key);
          const ReleaseRoute route = found == routes.end() ? ReleaseRoute{404, "text/plain", "missing"} : *found;
          QByteArray head = "HTTP/1.1 " + QByteArray::number(route.status) + " X\r\nContent-Type: " + route.contentType +
                            "\r\nContent-Length: " + QByteArray::number(route.body.size()) + "\r\nConnection: close\r\n\r\n";
          socket->write(head + (route.cutAfter < 0 ? route.body : route.body.left(route.cutAfter)));
          socket->disconnectFromHost();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }

  QUrl origin() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(_server.serverPort())); }
  int count(const QString& key) const { return int(requested.count(key)); }

  // Keyed by the file name, or by the path for the feed ("/native-client-release.php").
  QMap<QString, ReleaseRoute> routes;
  QList<QString> requested;

 private:
  QTcpServer _server;
};

}  // namespace ov::test
