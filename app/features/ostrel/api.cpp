/*
 * Sends the account service's JSON actions as POST requests and holds the signed-in session in
 * memory. Each action that reaches the network builds a body and goes through _call, which sends
 * the current token with _request and then checks the answer's version, error and data in that
 * order. A login's data passes through restoreSession, so a fresh session meets the same checks as
 * a stored one. The coroutines call shared_from_this, so the object must be owned by a shared_ptr.
 * The session can change during an await, which is why tokens and member ids are compared again
 * afterwards.
 */
#include "app/features/ostrel/api.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <limits>

#include <QCoro/QCoroNetworkReply>

#include "app/common/clock.h"

namespace ov {

namespace {

// Defers deletion to the event loop, because the reply may still be delivering one of its own
// signals when the coroutine lets go of it.
struct OstrelReplyDeleter {
  void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};

[[noreturn]] void failOstrel(const char* code) { throw OstrelApiException(QString::fromLatin1(code)); }

bool isOstrelLoopbackHost(const QString& host) {
  return host == QStringLiteral("127.0.0.1") || host == QStringLiteral("::1") ||
         host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0;
}

// A missing key and a wrong type fail alike; 1.0 and "1" are not integers here.
qint64 requiredOstrelInteger(const Json& json, const char* key) {
  const auto it = json.find(key);
  if (it == json.end() || !it->is_number_integer()) failOstrel("invalid_response");
  return it->get<qint64>();
}

bool requiredOstrelBool(const Json& json, const char* key) {
  const auto it = json.find(key);
  if (it == json.end() || !it->is_boolean()) failOstrel("invalid_response");
  return it->get<bool>();
}

QString requiredOstrelText(const Json& json, const char* key) {
  const auto it = json.find(key);
  if (it == json.end() || !it->is_string()) failOstrel("invalid_response");
  return fromUtf8(it->get<std::string>());
}

// Absent and null read as none; anything else must be an integer.
std::optional<qint64> optionalOstrelInteger(const Json& json, const char* key) {
  const auto it = json.find(key);
  if (it == json.end() || it->is_null()) return std::nullopt;
  if (!it->is_number_integer()) failOstrel("invalid_response");
  return it->get<qint64>();
}

// Writes none as an explicit null, which optionalOstrelInteger reads back as none, so a round trip
// through toJson and fromJson keeps it.
Json ostrelTimeJson(const std::optional<qint64>& seconds) { return seconds ? Json(*seconds) : Json(nullptr); }

// Accepts exactly 64 lowercase hexadecimal digits; uppercase letters are refused.
bool isOstrelToken(const Json& value) {
  if (!value.is_string()) return false;
  const std::string& text = value.get_ref<const std::string&>();
  if (text.size() != 64) return false;
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

bool isJsonMediaType(const QByteArray& contentType) {
  // Parameters and case are ignored: "Application/JSON; charset=utf-8" becomes "application/json".
  // A missing header gives an empty value and does not match.
  const QByteArray media = contentType.split(';').value(0).trimmed().toLower();
  return media == "application/json";
}

}  // namespace

OstrelApiException::OstrelApiException(QString code)
    : _code(std::move(code)), _text("OstrelApiException(" + _code.toStdString() + ")") {}

std::optional<QString> ostrelErrorCode(std::exception_ptr error) {
  if (!error) return std::nullopt;
  // An exception_ptr cannot be inspected directly, so the error is thrown again here to find its
  // type.
  try {
    std::rethrow_exception(error);
  } catch (const OstrelApiException& e) {
    return e.code();
  } catch (...) {
    return std::nullopt;
  }
}

OstrelSubscription OstrelSubscription::fromJson(const Json& json) {
  if (!json.is_object()) failOstrel("invalid_response");
  OstrelSubscription s;
  s.id = requiredOstrelInteger(json, "id");
  s.name = requiredOstrelText(json, "name");
  s.billingMode = requiredOstrelText(json, "billing_mode");
  s.state = requiredOstrelText(json, "state");
  s.usedBytes = requiredOstrelInteger(json, "used_bytes");
  s.uploadBytes = optionalOstrelInteger(json, "upload_bytes").value_or(0);
  // Needs usedBytes and uploadBytes read first. With 100 used and 30 uploaded, an absent download
  // becomes 70; with both parts absent, all 100 count as download.
  s.downloadBytes = optionalOstrelInteger(json, "download_bytes").value_or(s.usedBytes - s.uploadBytes);
  s.limitBytes = requiredOstrelInteger(json, "limit_bytes");
  s.remainingBytes = requiredOstrelInteger(json, "remaining_bytes");
  s.unlimited = requiredOstrelBool(json, "unlimited");
  s.canFetchConfig = requiredOstrelBool(json, "can_fetch_config");
  s.expiresAt = optionalOstrelInteger(json, "expires_at");
  s.nextResetAt = optionalOstrelInteger(json, "next_reset_at");
  return s;
}

Json OstrelSubscription::toJson() const {
  Json json = Json::object();
  json["id"] = id;
  json["name"] = toUtf8(name);
  json["billing_mode"] = toUtf8(billingMode);
  json["state"] = toUtf8(state);
  json["used_bytes"] = usedBytes;
  json["upload_bytes"] = uploadBytes;
  json["download_bytes"] = downloadBytes;
  json["limit_bytes"] = limitBytes;
  json["remaining_bytes"] = remainingBytes;
  json["unlimited"] = unlimited;
  json["can_fetch_config"] = canFetchConfig;
  json["expires_at"] = ostrelTimeJson(expiresAt);
  json["next_reset_at"] = ostrelTimeJson(nextResetAt);
  return json;
}

bool OstrelSubscription::isExpiredAt(qint64 nowMillis) const {
  // The expiry is in seconds and the clock in milliseconds: an expiry of 100 is reached at 100000,
  // not at 99999. Without an expiry the answer is always false.
  return expiresAt && nowMillis >= *expiresAt * 1000;
}

QUrl ostrelServiceEndpoint() {
  QUrl origin(QString::fromLatin1(kOstrelServiceOrigin));
  // An unset, invalid or hostless value keeps the built-in origin, as does plain HTTP to a host
  // that is not loopback. The path, query and fragment of an accepted value are replaced below.
  const QUrl given(qEnvironmentVariable("OV_OSTREL_ORIGIN"));
  if (given.isValid() && !given.host().isEmpty() &&
      (given.scheme() == QStringLiteral("https") ||
       (given.scheme() == QStringLiteral("http") && isOstrelLoopbackHost(given.host()))))
    origin = given;
  origin.setPath(QString::fromLatin1(kOstrelEndpointPath));
  origin.setQuery(QString());
  origin.setFragment(QString());
  return origin;
}

OstrelApi::OstrelApi(QUrl endpoint) : _endpoint(std::move(endpoint)) {}

OstrelApi::~OstrelApi() = default;

// A session whose expiry equals the current moment already counts as signed out. The fields may
// still be filled then; _requireSession and logout clear them.
bool OstrelApi::isSignedIn() const { return !_token.isEmpty() && _expiresAtMillis > appClock().nowMillis(); }

std::optional<QString> OstrelApi::email() const { return isSignedIn() ? _email : std::nullopt; }

void OstrelApi::clearSession() {
  _token.clear();
  _expiresAtMillis = 0;
  _memberId = 0;
  _email.reset();
}

// Gate for whatever needs a live session. It also wipes the remains of an expired one, so no old
// token stays behind after the failure.
void OstrelApi::_requireSession() {
  if (isSignedIn()) return;
  clearSession();
  failOstrel("unauthorized");
}

void OstrelApi::restoreSession(const Json& session) {
  // Clearing first means that a throw further down leaves no session, not the previous one.
  clearSession();
  // The order inside this chain matters: each contains() guards the lookup after it, since
  // operator[] on a const Json must not be given a missing key.
  const bool shaped = session.is_object() && session.contains("access_token") &&
                      isOstrelToken(session["access_token"]) && session.contains("expires_at") &&
                      session["expires_at"].is_number_integer() && session.contains("member") &&
                      session["member"].is_object() && session["member"].contains("id") &&
                      session["member"]["id"].is_number_integer() && session["member"]["id"].get<qint64>() >= 1 &&
                      session.contains("token_type") && session["token_type"] == "Bearer";
  if (!shaped) failOstrel("invalid_session");
  const qint64 expiresAtSeconds = session["expires_at"].get<qint64>();
  // Seconds far beyond any real expiry would overflow the milliseconds.
  if (expiresAtSeconds > std::numeric_limits<qint64>::max() / 1000 ||
      expiresAtSeconds * 1000 <= appClock().nowMillis())
    failOstrel("invalid_session");
  // Fields are filled only after every check has passed, so a half-restored session cannot arise.
  _token = fromUtf8(session["access_token"].get<std::string>());
  _expiresAtMillis = expiresAtSeconds * 1000;
  _memberId = session["member"]["id"].get<qint64>();
  // The e-mail is optional. When it is absent or null, _email stays none from the clearSession
  // above.
  const auto email = session["member"].find("email");
  if (email != session["member"].end() && email->is_string()) _email = fromUtf8(email->get<std::string>());
}

// Produces the shape restoreSession accepts. Dividing by 1000 loses nothing, because the
// milliseconds were made from whole seconds.
Json OstrelApi::sessionForSecureStorage() {
  _requireSession();
  Json member = Json::object();
  member["id"] = _memberId;
  member["email"] = _email ? Json(toUtf8(*_email)) : Json(nullptr);
  Json session = Json::object();
  session["access_token"] = toUtf8(_token);
  session["token_type"] = "Bearer";
  session["expires_at"] = _expiresAtMillis / 1000;
  session["member"] = std::move(member);
  return session;
}

void OstrelApi::dispose() {
  // Never set back, so _call refuses every later action. A request already running keeps its own
  // shared pointer to the client.
  _disposed = true;
  if (_client) _client->clearConnectionCache();
  _client.reset();
  clearSession();
}

// Creates the client on first use, and again after a failed request or dispose() has dropped it.
std::shared_ptr<QNetworkAccessManager> OstrelApi::_clientForRequest() {
  if (!_client) {
    _client = std::make_shared<QNetworkAccessManager>();
    // Every request goes direct, whatever the app's proxy choice.
    _client->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    _client->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // The replies are deleted through OstrelReplyDeleter, so Qt must not delete them as well.
    _client->setAutoDeleteReplies(false);
  }
  return _client;
}

// Makes one exchange and returns a JSON object, or throws. The parameters are taken by value
// because they must live in the coroutine frame across the await.
QCoro::Task<Json> OstrelApi::_request(Json body, QString token) {
  auto self = shared_from_this();
  // Held locally so the manager outlives the await even when _client is reset meanwhile. It is
  // declared before the reply and therefore released after it.
  std::shared_ptr<QNetworkAccessManager> client = _clientForRequest();
  QNetworkRequest request(_endpoint);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
  request.setRawHeader("content-type", "application/json; charset=utf-8");
  request.setRawHeader("accept", "application/json");
  if (!token.isEmpty()) request.setRawHeader("authorization", "Bearer " + token.toUtf8());
  const QByteArray payload = QByteArray::fromStdString(body.dump());

  // What the signals found; the coroutine reads it once the reply has finished.
  struct Watch {
    QByteArray body;
    const char* failure = nullptr;  // the code to fail with, once the reply was aborted for it
  };
  // Shared ownership, because the timer and signal callbacks hold copies that may outlast this
  // coroutine.
  auto watch = std::make_shared<Watch>();
  std::unique_ptr<QNetworkReply, OstrelReplyDeleter> reply(client->post(request, payload));
  // Qt reads ahead no further than this, so an oversized body is never held whole.
  reply->setReadBufferSize(64 * 1024);
  // Turns null once the reply is deleted, which makes a late callback harmless.
  const QPointer<QNetworkReply> guard(reply.get());
  auto abortWith = [guard, watch](const char* code) {
    // The first cause is kept, and it is set before abort(), since aborting finishes the reply and
    // the coroutine then reads this code.
    if (!watch->failure) watch->failure = code;
    if (guard && !guard->isFinished()) guard->abort();
  };
  // The connect timer is cancelled once the request is sent or headers arrive; the exchange timer
  // runs on until the reply has finished.
  TimerHandle connecting = appClock().startTimer(kOstrelConnectTimeout, [abortWith] { abortWith("request_failed"); });
  TimerHandle exchange = appClock().startTimer(kOstrelExchangeTimeout, [abortWith] { abortWith("request_failed"); });
  QObject::connect(reply.get(), &QNetworkReply::requestSent, reply.get(), [connecting]() mutable { connecting.cancel(); });
  QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(), [guard, abortWith, connecting]() mutable {
    connecting.cancel();
    // Under the manual policy Qt hands a redirect over as an ordinary reply, so a 303 is refused
    // here as soon as its headers arrive, before the body.
    if (guard && guard->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 303) abortWith("redirect_refused");
  });
  auto drain = [guard, watch, abortWith] {
    if (!guard || watch->failure) return;
    while (guard->bytesAvailable() > 0) {
      const QByteArray chunk = guard->read(64 * 1024);
      // Checked before appending, so the collected body never exceeds the limit: exactly 2097152
      // bytes pass, one more fails and drops what was gathered.
      if (watch->body.size() + chunk.size() > kOstrelMaxReplyBytes) {
        watch->body.clear();
        abortWith("response_too_large");
        return;
      }
      watch->body += chunk;
    }
  };
  QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), drain);

  if (!reply->isFinished()) co_await qCoro(reply.get()).waitForFinished();
  connecting.cancel();
  exchange.cancel();
  // Takes the bytes still buffered at the end. It must run before the failure check, because it
  // can itself find the body too large.
  drain();

  // Any failure drops the client's connections and, while it is still the kept one, the client.
  auto fail = [&](const char* code) -> Json {
    client->clearConnectionCache();
    if (_client == client) _client.reset();
    failOstrel(code);
  };
  // Comes before the status checks: a reply that timed out after a 200 header would otherwise be
  // judged by its partial body.
  if (watch->failure) fail(watch->failure);
  const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // No status means no HTTP answer came at all, for example when the host could not be resolved or
  // the connection was refused.
  if (!statusAttribute.isValid()) fail("request_failed");
  const int status = statusAttribute.toInt();
  if (status == 303) fail("redirect_refused");
  // Tested before the status is weighed, so a 500 with an HTML page gives "invalid_response", not
  // "request_failed".
  if (!isJsonMediaType(reply->rawHeader("content-type"))) fail("invalid_response");
  Json parsed;
  try {
    // The parser takes strict UTF-8 only.
    parsed = Json::parse(watch->body.constBegin(), watch->body.constEnd());
  } catch (const Json::exception&) {
    fail("request_failed");
  }
  if (!parsed.is_object()) fail("invalid_response");
  // A 401 is reduced to two codes in a fresh envelope, whatever version or other code the body
  // carried: "rate_limited" with a 401 becomes "unauthorized".
  if (status == 401) {
    const auto error = parsed.find("error");
    const bool credentials = error != parsed.end() && error->is_string() && *error == "invalid_credentials";
    Json envelope = Json::object();
    envelope["api_version"] = 1;
    envelope["error"] = credentials ? "invalid_credentials" : "unauthorized";
    co_return envelope;
  }
  const auto error = parsed.find("error");
  // A 200 may still carry an error; _call looks for it.
  if (status == 200) co_return parsed;
  // For other statuses a text code is passed on: a 429 with only "rate_limited" gets version 1
  // added and reaches the caller as "rate_limited".
  if (error != parsed.end() && error->is_string()) {
    // A failing service may answer with its code alone; the code is what counts then.
    if (!parsed.contains("api_version")) parsed["api_version"] = 1;
    co_return parsed;
  }
  fail("request_failed");
  co_return Json();
}

QCoro::Task<Json> OstrelApi::_call(Json body) {
  auto self = shared_from_this();
  if (_disposed) failOstrel("request_failed");
  // Remembers which token this call used, because _token may be replaced during the await.
  const QString sent = _token;
  Json envelope;
  try {
    envelope = co_await _request(std::move(body), sent);
  } catch (const OstrelApiException&) {
    throw;
  } catch (...) {
    failOstrel("request_failed");
  }
  const auto version = envelope.find("api_version");
  if (version == envelope.end() || !version->is_number_integer() || version->get<qint64>() != 1)
    failOstrel("unsupported_api");
  const auto error = envelope.find("error");
  if (error != envelope.end() && error->is_string()) {
    const QString code = fromUtf8(error->get<std::string>());
    // The session ends only if the rejected token is still the held one; a late rejection of an
    // old token leaves a newer login alone.
    if (code == QStringLiteral("unauthorized") && !sent.isEmpty() && _token == sent) clearSession();
    throw OstrelApiException(code);
  }
  const auto data = envelope.find("data");
  if (data == envelope.end() || !data->is_object()) failOstrel("invalid_response");
  co_return *data;
}

QCoro::Task<void> OstrelApi::login(QString email, QString password) {
  auto self = shared_from_this();
  // The old session goes first, so the login is sent without an authorization header and a failed
  // login leaves the user signed out.
  clearSession();
  Json body = Json::object();
  body["action"] = "login";
  body["email"] = toUtf8(email.trimmed());
  body["password"] = toUtf8(password);
  body["platform"] = kOstrelLoginPlatform;
  const Json data = co_await _call(std::move(body));
  restoreSession(data);
}

QCoro::Task<void> OstrelApi::verifySession() {
  auto self = shared_from_this();
  _requireSession();
  Json body = Json::object();
  body["action"] = "me";
  // Kept across the await: the answer must name this member, and the session must still belong to
  // it.
  const qint64 member = _memberId;
  const Json data = co_await _call(std::move(body));
  const auto found = data.find("member");
  const bool same = found != data.end() && found->is_object() && found->contains("id") &&
                    (*found)["id"].is_number_integer() && (*found)["id"].get<qint64>() == member && member == _memberId;
  if (!same) {
    clearSession();
    failOstrel("unauthorized");
  }
  // Only a text value replaces the known e-mail; otherwise the earlier one stays.
  const auto email = found->find("email");
  if (email != found->end() && email->is_string()) _email = fromUtf8(email->get<std::string>());
}

QCoro::Task<void> OstrelApi::logout() {
  auto self = shared_from_this();
  const QString held = _token;
  // Without a live session there is nothing to tell the service, so no request is made.
  if (!isSignedIn()) {
    clearSession();
    co_return;
  }
  Json body = Json::object();
  body["action"] = "logout";
  std::exception_ptr failure;
  try {
    co_await _call(std::move(body));
  } catch (...) {
    failure = std::current_exception();
  }
  // The local session ends even when the service could not be reached; the failure is passed on
  // only afterwards. The comparison spares a session started during the wait.
  if (_token == held) clearSession();
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<QList<OstrelSubscription>> OstrelApi::subscriptions() {
  auto self = shared_from_this();
  _requireSession();
  Json body = Json::object();
  body["action"] = "subscriptions";
  const Json data = co_await _call(std::move(body));
  const auto list = data.find("subscriptions");
  if (list == data.end() || !list->is_array()) failOstrel("invalid_response");
  QList<OstrelSubscription> result;
  result.reserve(qsizetype(list->size()));
  // One malformed entry fails the whole list, while an empty array gives an empty list.
  for (const Json& item : *list) result.append(OstrelSubscription::fromJson(item));
  co_return result;
}

QCoro::Task<Json> OstrelApi::config(qint64 subscriptionId) {
  auto self = shared_from_this();
  _requireSession();
  // Rejected before anything is sent; ids start at 1.
  if (subscriptionId < 1) failOstrel("invalid_subscription");
  Json body = Json::object();
  body["action"] = "config";
  body["subscription_id"] = subscriptionId;
  const Json data = co_await _call(std::move(body));
  const auto config = data.find("config");
  if (config == data.end() || !config->is_object() || !config->contains("rules") || !(*config)["rules"].is_array())
    failOstrel("invalid_response");
  co_return *config;
}

}  // namespace ov
