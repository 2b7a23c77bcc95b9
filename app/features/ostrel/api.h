#pragma once

// The client of the maker's account service: the signed-in session held in memory and the
// service's JSON actions, each one HTTPS POST to the endpoint. Every failure of the account
// feature is an OstrelApiException carrying a short code ("invalid_credentials",
// "unauthorized", "request_failed", ...).
//
// The client never follows a redirect, never uses a proxy, never accepts a certificate that
// fails verification, reads at most 2 MiB of a reply, gives a connection 10 s to open and a
// whole exchange 25 s. The token leaves the object only in the "authorization" header and
// through sessionForSecureStorage.

#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "app/common/json.h"

class QNetworkAccessManager;

namespace ov {

class Clock;

class OstrelApiException : public std::exception {
 public:
  explicit OstrelApiException(QString code);
  const QString& code() const noexcept { return _code; }
  // "OstrelApiException(" code ")".
  const char* what() const noexcept override { return _text.c_str(); }

 private:
  QString _code;
  std::string _text;
};

// The code of a failure, or none when it is not an OstrelApiException.
std::optional<QString> ostrelErrorCode(std::exception_ptr error);

// One subscription of the account, as the service describes it. Times are whole seconds since
// 1970-01-01 UTC.
struct OstrelSubscription {
  qint64 id = 0;
  QString name;
  QString billingMode;
  QString state;
  qint64 usedBytes = 0;
  qint64 uploadBytes = 0;
  qint64 downloadBytes = 0;
  qint64 limitBytes = 0;
  qint64 remainingBytes = 0;
  bool unlimited = false;
  bool canFetchConfig = false;
  std::optional<qint64> expiresAt;
  std::optional<qint64> nextResetAt;

  bool operator==(const OstrelSubscription&) const = default;

  // Fails (OstrelApiException "invalid_response") on a missing or mistyped required field.
  static OstrelSubscription fromJson(const Json& json);
  // The thirteen keys in the service's order.
  Json toJson() const;
  // Has an expiry and the moment `nowMillis` (ms since 1970 UTC) is at or after it.
  bool isExpiredAt(qint64 nowMillis) const;
};

// The account service's address: the origin given by the environment variable OV_OSTREL_ORIGIN
// (tests and the road point it at a loopback stub; plain HTTP is taken only for a loopback host),
// else the product's HTTPS host, with the path "/native-vpn-api.php".
QUrl ostrelServiceEndpoint();
inline constexpr char kOstrelServiceOrigin[] = "https://account.ostrelveltra.net";
inline constexpr char kOstrelEndpointPath[] = "/native-vpn-api.php";
// The login's "platform": the app presents itself as its Windows form (currentPlatform()).
inline constexpr char kOstrelLoginPlatform[] = "windows";

inline constexpr qint64 kOstrelMaxReplyBytes = 2LL * 1024 * 1024;
inline constexpr std::chrono::milliseconds kOstrelConnectTimeout{10000};
inline constexpr std::chrono::milliseconds kOstrelExchangeTimeout{25000};

class OstrelApi final : public std::enable_shared_from_this<OstrelApi> {
 public:
  explicit OstrelApi(QUrl endpoint = ostrelServiceEndpoint());
  ~OstrelApi();
  OstrelApi(const OstrelApi&) = delete;
  OstrelApi& operator=(const OstrelApi&) = delete;

  const QUrl& endpoint() const { return _endpoint; }

  QCoro::Task<void> login(QString email, QString password);
  // Synchronous; "invalid_session" leaves the session empty.
  void restoreSession(const Json& session);
  QCoro::Task<void> verifySession();
  QCoro::Task<void> logout();
  QCoro::Task<QList<OstrelSubscription>> subscriptions();
  // The subscription's configuration: an object whose "rules" is a list.
  QCoro::Task<Json> config(qint64 subscriptionId);
  // {"access_token", "token_type", "expires_at", "member": {"id", "email"}}; "unauthorized"
  // (and the session cleared) when not signed in.
  Json sessionForSecureStorage();
  void clearSession();
  bool isSignedIn() const;
  std::optional<QString> email() const;
  void dispose();

 private:
  struct Reply;
  QCoro::Task<Json> _request(Json body, QString token);
  QCoro::Task<Json> _call(Json body);
  void _requireSession();
  std::shared_ptr<QNetworkAccessManager> _clientForRequest();

  QUrl _endpoint;
  std::shared_ptr<QNetworkAccessManager> _client;
  bool _disposed = false;
  QString _token;
  qint64 _expiresAtMillis = 0;
  qint64 _memberId = 0;
  std::optional<QString> _email;
};

}  // namespace ov
