#pragma once

// A small HTTP/1.1 server on 127.0.0.1 (port chosen by the OS) for the download tests: each path
// answers with fixed bytes, optionally leaving the connection open without finishing the body.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QSslConfiguration>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <optional>

namespace ov::test {

struct Route {
  QByteArray bytes;    // the whole response as sent
  bool close = true;   // close after sending; false leaves it open (a stalled body)
};

inline QByteArray httpResponse(int status, const QByteArray& reason, const QList<QByteArray>& headers,
                               const QByteArray& body, qint64 contentLength = -1) {
  QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
  for (const QByteArray& header : headers) out += header + "\r\n";
  out += "Content-Length: " + QByteArray::number(contentLength < 0 ? body.size() : contentLength) + "\r\n";
  out += "Connection: close\r\n\r\n";
  return out + body;
}

class LoopbackServer {
 public:
  // Plain HTTP, or HTTPS with the given certificate and key.
  explicit LoopbackServer(const std::optional<QSslConfiguration>& tls = std::nullopt) {
    if (tls) {
      auto server = std::make_unique<QSslServer>();
      server->setSslConfiguration(*tls);
      _server = std::move(server);
    } else {
      _server = std::make_unique<QTcpServer>();
    }
    _server->listen(QHostAddress::LocalHost, 0);
    QObject::connect(_server.get(), &QTcpServer::pendingConnectionAvailable, [this] {
      while (QTcpSocket* socket = _server->nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
          *buffer += socket->readAll();
          const qsizetype end = buffer->indexOf("\r\n\r\n");
          if (end < 0) return;
          const QByteArray head = buffer->left(end);
          buffer->clear();
          requests.append(head);
          const QByteArray target = head.split(' ').value(1);
          QByteArray path = target;
          if (path.startsWith("http://")) path = path.mid(path.indexOf('/', 7));
          path = path.left(path.indexOf('?') < 0 ? path.size() : path.indexOf('?'));
          const Route route = routes.value(path, Route{httpResponse(404, "Not Found", {}, "")});
          socket->write(route.bytes);
          if (route.close) socket->disconnectFromHost();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }

  quint16 port() const { return _server->serverPort(); }
  QByteArray url(const QByteArray& path) const {
    return (dynamic_cast<QSslServer*>(_server.get()) ? "https" : "http") + QByteArray("://127.0.0.1:") + QByteArray::number(port()) + path;
  }

  QMap<QByteArray, Route> routes;
  QList<QByteArray> requests;  // request line and headers of each request, in order

 private:
  std::unique_ptr<QTcpServer> _server;
};

}  // namespace ov::test
