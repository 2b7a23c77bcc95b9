#include "app/common/network_error.h"

#include <QNetworkReply>

#include "app/common/exception.h"
#include "app/common/string.h"
#include "app/core/core_method.h"

namespace ov {

QString NetworkMessages::networkTimeoutError() const {
  return QStringLiteral("The request timed out. Check your network or proxy, then try again");
}
QString NetworkMessages::networkHostLookupError() const {
  return QStringLiteral("Couldn't resolve the server address. Check that the URL is correct and DNS is working");
}
QString NetworkMessages::networkConnectionError() const {
  return QStringLiteral("Couldn't connect to the server. Check your network connection or proxy settings");
}
QString NetworkMessages::networkTlsError() const {
  return QStringLiteral(
      "Secure connection failed. The server's certificate may be invalid, or the connection is being intercepted");
}
QString NetworkMessages::networkCancelledError() const { return QStringLiteral("The request was cancelled"); }
QString NetworkMessages::networkRequestFailed(const QString& detail) const {
  return QStringLiteral("Network request failed: ") + detail;
}
QString NetworkMessages::unknownNetworkError() const { return QStringLiteral("Unknown network error"); }
QString NetworkMessages::networkAccessDeniedError(int status) const {
  return QStringLiteral("The server denied access (HTTP %1). The link may have expired, or the credentials are wrong")
      .arg(status);
}
QString NetworkMessages::networkNotFoundError(int status) const {
  return QStringLiteral("Nothing was found at this address (HTTP %1). Check that the URL is correct").arg(status);
}
QString NetworkMessages::networkRateLimitedError() const {
  return QStringLiteral("Too many requests (HTTP 429). Wait a moment and try again");
}
QString NetworkMessages::networkServerError(int status) const {
  return QStringLiteral("The server ran into a problem (HTTP %1). Try again later").arg(status);
}
QString NetworkMessages::networkBadResponseError(int status) const {
  return QStringLiteral("The server rejected the request (HTTP %1)").arg(status);
}

const NetworkMessages& englishNetworkMessages() {
  static const NetworkMessages messages;
  return messages;
}

namespace {

using Kind = NetworkFailureKind;

std::optional<QString> detailOf(const HttpClientException& error) {
  const QString message = trimWhitespace(error.message());
  if (!message.isEmpty()) return message;
  return std::nullopt;
}

// The client's failure kinds grouped as the wording needs them. Qt folds the transport cause
// into the reply's error code, so the code stands for both the client's type and its cause.
std::optional<NetworkFailure> fromHttpClient(const HttpClientException& error) {
  using E = QNetworkReply::NetworkError;
  const E kind = error.kind();
  switch (kind) {
    case E::TimeoutError:
    case E::ProxyTimeoutError:
      return NetworkFailure{Kind::timeout, {}, {}};
    case E::SslHandshakeFailedError:
      return NetworkFailure{Kind::tls, {}, {}};
    case E::OperationCanceledError:
      return NetworkFailure{Kind::cancelled, {}, {}};
    case E::NoError:
      return std::nullopt;
    default:
      break;
  }
  // A bad response: any failure that carries an HTTP status outside 200 to 299.
  if (const auto status = error.statusCode(); status && (*status < 200 || *status > 299))
    return NetworkFailure{Kind::httpStatus, status, {}};
  const int code = static_cast<int>(kind);
  const bool contentOrServer = (code >= 201 && code <= 299) || (code >= 401 && code <= 499);
  if (contentOrServer) return NetworkFailure{Kind::unknown, {}, {}};
  switch (kind) {
    case E::HostNotFoundError:
    case E::ProxyNotFoundError:
      return NetworkFailure{Kind::hostLookup, {}, {}};
    case E::UnknownNetworkError:
    case E::UnknownProxyError:
      return NetworkFailure{Kind::unknown, {}, detailOf(error)};
    default:
      // Refused or closed connections, proxy and redirect failures, protocol failures.
      return NetworkFailure{Kind::connection, {}, detailOf(error)};
  }
}

std::optional<int> leadingInteger(const QString& text) {
  const QString word = text.section(u' ', 0, 0);
  bool ok = false;
  const int value = word.toInt(&ok);
  return ok ? std::optional<int>(value) : std::nullopt;
}

std::optional<NetworkFailure> fromCore(const CoreMethodException& error) {
  std::optional<int> status;
  const Json& details = error.details();
  if (details.is_object() && details.contains("statusCode") && details["statusCode"].is_number_integer())
    status = details["statusCode"].get<int>();
  else
    status = leadingInteger(error.message());
  const bool badResponse = error.code() == QLatin1String("request_bad_response");
  if (badResponse && status) return NetworkFailure{Kind::httpStatus, status, {}};
  if (!badResponse && error.code() != QLatin1String("request_error")) return std::nullopt;
  Kind kind = Kind::unknown;
  if (details.is_object() && details.contains("reason") && details["reason"].is_string()) {
    const std::string reason = details["reason"].get<std::string>();
    if (reason == "timeout") kind = Kind::timeout;
    else if (reason == "dns") kind = Kind::hostLookup;
    else if (reason == "tls") kind = Kind::tls;
    else if (reason == "connection") kind = Kind::connection;
  }
  return NetworkFailure{kind, {}, error.message()};
}

}  // namespace

std::optional<NetworkFailure> networkFailureOf(const std::exception& error) {
  if (const auto* http = dynamic_cast<const HttpClientException*>(&error)) return fromHttpClient(*http);
  if (const auto* dav = dynamic_cast<const DAVException*>(&error)) {
    if (dav->statusCode()) return NetworkFailure{Kind::httpStatus, dav->statusCode(), {}};
    return NetworkFailure{Kind::connection, {}, {}};
  }
  if (const auto* core = dynamic_cast<const CoreMethodException*>(&error)) return fromCore(*core);
  return std::nullopt;
}

QString httpStatusMessage(int status, const NetworkMessages& messages) {
  if (status == 401 || status == 403 || status == 407) return messages.networkAccessDeniedError(status);
  if (status == 404 || status == 410) return messages.networkNotFoundError(status);
  if (status == 429) return messages.networkRateLimitedError();
  if (status >= 500 && status <= 599) return messages.networkServerError(status);
  return messages.networkBadResponseError(status);
}

QString networkFailureMessage(const NetworkFailure& failure, const NetworkMessages& messages) {
  switch (failure.kind) {
    case Kind::timeout: return messages.networkTimeoutError();
    case Kind::hostLookup: return messages.networkHostLookupError();
    case Kind::connection: return messages.networkConnectionError();
    case Kind::tls: return messages.networkTlsError();
    case Kind::httpStatus: return httpStatusMessage(failure.status.value_or(0), messages);
    case Kind::cancelled: return messages.networkCancelledError();
    case Kind::unknown: break;
  }
  if (failure.detail && !failure.detail->isEmpty()) return messages.networkRequestFailed(*failure.detail);
  return messages.unknownNetworkError();
}

std::optional<QString> networkErrorMessage(const std::exception& error, const NetworkMessages& messages) {
  const auto failure = networkFailureOf(error);
  if (!failure) return std::nullopt;
  return networkFailureMessage(*failure, messages);
}

std::optional<QString> networkErrorMessage(const std::exception_ptr& error, const NetworkMessages& messages) {
  if (!error) return std::nullopt;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return networkErrorMessage(e, messages);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace ov
