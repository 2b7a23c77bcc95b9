#pragma once

// A stand-in for the account service on 127.0.0.1 (port chosen by the OS): reads each POST
// whole, records it, and answers with what the test's handler returns. A handler may answer
// nothing, which leaves the connection open without a reply (a service that hangs).

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <memory>
#include <optional>

#include "app/common/json.h"

namespace ov::test {

struct StubRequest {
  QByteArray head;  // request line and headers
  Json body;        // null when the body is not JSON
  QString action() const { return body.is_object() && body.contains("action") ? fromUtf8(body["action"].get<std::string>()) : QString(); }
  QByteArray header(const QByteArray& name) const {
    for (const QByteArray& line : head.split('\n')) {
      const qsizetype colon = line.indexOf(':');
      if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower()) return line.mid(colon + 1).trimmed();
    }
    return {};
  }
};

inline QByteArray stubReply(int status, const QByteArray& body, const QByteArray& contentType = "application/json") {
  QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " S\r\n";
  if (!contentType.isEmpty()) out += "Content-Type: " + contentType + "\r\n";
  out += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
  return out + body;
}

inline QByteArray stubData(const Json& data) {
  Json envelope = Json::object();
  envelope["api_version"] = 1;
  envelope["data"] = data;
  return stubReply(200, QByteArray::fromStdString(envelope.dump()));
}

inline QByteArray stubError(int status, const char* code) {
  Json envelope = Json::object();
  envelope["api_version"] = 1;
  envelope["error"] = code;
  return stubReply(status, QByteArray::fromStdString(envelope.dump()));
}

class AccountStub {
 public:
  using Handler = std::function<std::optional<QByteArray>(const StubRequest&)>;

  AccountStub() {
    _server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&_server, &QTcpServer::pendingConnectionAvailable, [this] {
      while (QTcpSocket* socket = _server.nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
          *buffer += socket->readAll();
          const qsizetype end = buffer->indexOf("\r\n\r\n");
          if (end < 0) return;
          StubRequest request;
          request.head = buffer->left(end);
          const qsizetype length = request.header("content-length").toLongLong();
          if (buffer->size() < end + 4 + length) return;
          const QByteArray body = buffer->mid(end + 4, length);
          buffer->clear();
          request.body = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
          requests.append(request);
          const std::optional<QByteArray> reply = handler ? handler(request) : std::nullopt;
          if (!reply) {
            held.append(socket);
            return;
          }
          socket->write(*reply);
          socket->disconnectFromHost();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }

  QUrl endpoint() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1/native-vpn-api.php").arg(_server.serverPort()));
  }

  // Answers the requests the handler left open, oldest first.
  void answerHeld(const QByteArray& reply) {
    for (const QPointer<QTcpSocket>& socket : held)
      if (socket) {
        socket->write(reply);
        socket->disconnectFromHost();
      }
    held.clear();
  }
  qsizetype count(const QString& action) const {
    qsizetype n = 0;
    for (const StubRequest& r : requests) n += r.action() == action;
    return n;
  }

  Handler handler;
  QList<StubRequest> requests;
  QList<QPointer<QTcpSocket>> held;

 private:
  QTcpServer _server;
};

// A valid token: 64 lower-case hex digits.
inline std::string stubToken(char digit = 'a') { return std::string(64, digit); }

inline Json stubSession(qint64 expiresAtSeconds, qint64 memberId = 7, const char* email = "user@example.com",
                        const std::string& token = stubToken()) {
  Json member = Json::object();
  member["id"] = memberId;
  member["email"] = email ? Json(email) : Json(nullptr);
  Json session = Json::object();
  session["access_token"] = token;
  session["token_type"] = "Bearer";
  session["expires_at"] = expiresAtSeconds;
  session["member"] = member;
  return session;
}

inline Json stubSubscription(qint64 id, const char* name = "Plan", bool canFetch = true) {
  Json s = Json::object();
  s["id"] = id;
  s["name"] = name;
  s["billing_mode"] = "monthly";
  s["state"] = "active";
  s["used_bytes"] = 100;
  s["limit_bytes"] = 1000;
  s["remaining_bytes"] = 900;
  s["unlimited"] = false;
  s["can_fetch_config"] = canFetch;
  s["expires_at"] = nullptr;
  return s;
}

}  // namespace ov::test
