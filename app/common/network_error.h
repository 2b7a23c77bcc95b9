#pragma once

// One sentence, in the user's language, for a failure that was a network failure: a download,
// a core call that fetched from the network, or a WebDAV request.

#include <QString>

#include <exception>
#include <optional>

namespace ov {

// The kind of a network failure, in this order.
enum class NetworkFailureKind { timeout, hostLookup, connection, tls, httpStatus, cancelled, unknown };

struct NetworkFailure {
  NetworkFailureKind kind = NetworkFailureKind::unknown;
  std::optional<int> status;      // for httpStatus
  std::optional<QString> detail;  // the underlying message, for connection, unknown and core failures
  bool operator==(const NetworkFailure&) const = default;
};

// The message getters the wording needs; the app's localizations provide them.
class NetworkMessages {
 public:
  virtual ~NetworkMessages() = default;
  virtual QString networkTimeoutError() const;
  virtual QString networkHostLookupError() const;
  virtual QString networkConnectionError() const;
  virtual QString networkTlsError() const;
  virtual QString networkCancelledError() const;
  virtual QString networkRequestFailed(const QString& detail) const;
  virtual QString unknownNetworkError() const;
  virtual QString networkAccessDeniedError(int status) const;
  virtual QString networkNotFoundError(int status) const;
  virtual QString networkRateLimitedError() const;
  virtual QString networkServerError(int status) const;
  virtual QString networkBadResponseError(int status) const;
};
// The English texts (the defaults of NetworkMessages).
const NetworkMessages& englishNetworkMessages();
// The wording of the current locale's message table.
const NetworkMessages& currentNetworkMessages();

// The classified failure of an HTTP client failure (HttpClientException), a WebDAV failure
// (DAVException) or a core call (CoreMethodException); nothing for anything else.
std::optional<NetworkFailure> networkFailureOf(const std::exception& error);

// The sentence for a recognised network failure, or nothing (the caller words it otherwise).
std::optional<QString> networkErrorMessage(const std::exception& error,
                                           const NetworkMessages& messages = currentNetworkMessages());
std::optional<QString> networkErrorMessage(const std::exception_ptr& error,
                                           const NetworkMessages& messages = currentNetworkMessages());

// The wording of a classified failure, and of an HTTP status.
QString networkFailureMessage(const NetworkFailure& failure, const NetworkMessages& messages);
QString httpStatusMessage(int status, const NetworkMessages& messages);

}  // namespace ov
