#include "app/common/network_error.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/common/exception.h"
#include "app/core/core_method.h"

namespace ov::test {
namespace {

using E = QNetworkReply::NetworkError;

const char* const kTimeout = "The request timed out. Check your network or proxy, then try again";
const char* const kHostLookup = "Couldn't resolve the server address. Check that the URL is correct and DNS is working";
const char* const kConnection = "Couldn't connect to the server. Check your network connection or proxy settings";
const char* const kTls =
    "Secure connection failed. The server's certificate may be invalid, or the connection is being intercepted";

std::string sentence(const std::exception& error) {
  return networkErrorMessage(error).value_or(QStringLiteral("<none>")).toStdString();
}

TEST(NetworkErrorMessage, WordsHttpClientFailuresByKind) {
  const struct {
    E kind;
    std::optional<int> status;
    const char* message;
    std::string expected;
  } cases[] = {
      {E::TimeoutError, {}, "", kTimeout},
      {E::ProxyTimeoutError, {}, "", kTimeout},
      {E::SslHandshakeFailedError, {}, "handshake", kTls},
      {E::OperationCanceledError, {}, "", "The request was cancelled"},
      {E::HostNotFoundError, {}, "Host example.test not found", kHostLookup},
      {E::ConnectionRefusedError, {}, "Connection refused", kConnection},
      {E::RemoteHostClosedError, {}, "closed", kConnection},
      {E::ContentAccessDenied, 403, "", "The server denied access (HTTP 403). The link may have expired, or the "
                                        "credentials are wrong"},
      {E::ProxyAuthenticationRequiredError, 407, "", "The server denied access (HTTP 407). The link may have "
                                                     "expired, or the credentials are wrong"},
      {E::ContentNotFoundError, 404, "", "Nothing was found at this address (HTTP 404). Check that the URL is correct"},
      {E::ProtocolUnknownError, 302, "", "The server rejected the request (HTTP 302)"},
      {E::ContentNotFoundError, {}, "no response object", "Unknown network error"},
      {E::UnknownNetworkError, {}, "  socket broke  ", "Network request failed: socket broke"},
      {E::UnknownNetworkError, {}, "   ", "Unknown network error"},
  };
  for (const auto& c : cases) {
    const HttpClientException error(c.kind, c.status, QString::fromLatin1(c.message));
    EXPECT_EQ(sentence(error), c.expected) << error.compactText().toStdString();
  }
}

TEST(NetworkErrorMessage, WordsCoreRequestFailures) {
  const struct {
    const char* code;
    const char* message;
    Json details;
    std::string expected;
  } cases[] = {
      {"request_bad_response", "404 Not Found", Json(), "Nothing was found at this address (HTTP 404). Check that "
                                                        "the URL is correct"},
      {"request_bad_response", "oops", Json{{"statusCode", 429}}, "Too many requests (HTTP 429). Wait a moment and try "
                                                                  "again"},
      {"request_bad_response", "oops", Json{{"reason", "timeout"}}, kTimeout},
      {"request_error", "lookup failed", Json{{"reason", "dns"}}, kHostLookup},
      {"request_error", "x", Json{{"reason", "tls"}}, kTls},
      {"request_error", "x", Json{{"reason", "connection"}}, kConnection},
      {"request_error", "EOF", Json{{"reason", "other"}}, "Network request failed: EOF"},
      {"config_rejected", "bad", Json(), "<none>"},
  };
  for (const auto& c : cases) {
    const CoreMethodException error(QString::fromLatin1(c.code), QString::fromLatin1(c.message), c.details);
    EXPECT_EQ(sentence(error), c.expected) << error.toString().toStdString();
  }
}

TEST(NetworkErrorMessage, WordsWebDavFailuresAndIgnoresOthers) {
  EXPECT_EQ(sentence(DAVException(QStringLiteral("PUT"), QStringLiteral("/a"), 401)),
            "The server denied access (HTTP 401). The link may have expired, or the credentials are wrong");
  EXPECT_EQ(sentence(DAVException(QStringLiteral("PUT"), QStringLiteral("/a"))), kConnection);
  EXPECT_EQ(sentence(std::runtime_error("disk full")), "<none>");
  EXPECT_EQ(sentence(MessageException(QStringLiteral("shown as is"))), "<none>");
  EXPECT_FALSE(networkErrorMessage(std::exception_ptr()).has_value());
  EXPECT_FALSE(networkErrorMessage(std::make_exception_ptr(42)).has_value());
}

TEST(NetworkErrorMessage, StatusWordingCoversItsRanges) {
  const NetworkMessages& m = englishNetworkMessages();
  EXPECT_EQ(httpStatusMessage(410, m), m.networkNotFoundError(410));
  EXPECT_EQ(httpStatusMessage(500, m), m.networkServerError(500));
  EXPECT_EQ(httpStatusMessage(599, m), m.networkServerError(599));
  EXPECT_EQ(httpStatusMessage(600, m), m.networkBadResponseError(600));
  EXPECT_EQ(networkFailureMessage({NetworkFailureKind::httpStatus, {}, {}}, m),
            QStringLiteral("The server rejected the request (HTTP 0)"));
  // The detail of a connection failure is never shown.
  EXPECT_EQ(networkFailureMessage({NetworkFailureKind::connection, {}, QStringLiteral("raw")}, m),
            QString::fromLatin1(kConnection));
}

// Another language's texts come through the getters.
TEST(NetworkErrorMessage, UsesTheGivenMessages) {
  struct Shouting : NetworkMessages {
    QString networkTimeoutError() const override { return QStringLiteral("TIMEOUT"); }
  } shouting;
  EXPECT_EQ(networkErrorMessage(HttpClientException(E::TimeoutError, {}, {}), shouting), QStringLiteral("TIMEOUT"));
}

}  // namespace
}  // namespace ov::test
