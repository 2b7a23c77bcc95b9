#include "app/providers/probes/ip_quality_lookup.h"

#include <QNetworkReply>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <array>

#include "app/common/clock.h"
#include "app/common/request.h"

namespace ov {

QList<IpQualityService> IpQualityServices::build(Ref&) {
  const QString bases[] = {QStringLiteral("https://api.ident.me"),  QStringLiteral("http://ip-api.com"),
                           QStringLiteral("https://api.ipquery.io"), QStringLiteral("https://www.iplocate.io"),
                           QStringLiteral("https://proxycheck.io"),  QStringLiteral("https://api.ipapi.is")};
  QList<IpQualityService> services;
  for (int i = 0; i < int(std::size(bases)); ++i)
    services.append({bases[i], ipQualitySourceLabel(IpQualitySource(i))});
  return services;
}
const NotifierProvider<IpQualityServices> ipQualityServicesProvider("ipQualityServicesProvider", Lifetime::keepAlive);

void IpQualityCancel::cancel() {
  if (_cancelled) return;
  _cancelled = true;
  const auto aborts = std::exchange(_aborts, {});
  for (const auto& [id, abort] : aborts) abort();
}

int IpQualityCancel::onCancel(std::function<void()> abort) {
  if (_cancelled) {
    abort();
    return -1;
  }
  _aborts.append({++_next, std::move(abort)});
  return _next;
}

void IpQualityCancel::remove(int id) {
  _aborts.removeIf([id](const auto& entry) { return entry.first == id; });
}

IpQualityLookupException::IpQualityLookupException(QList<IpQualitySourceFailure> failures)
    : std::runtime_error("ip quality lookup failed"), _failures(std::move(failures)) {}

namespace {

// A nested section that is not an object reads as empty, so every key inside is absent.
const Json& section(const Json& object, const char* key) {
  static const Json empty = Json::object();
  const auto it = object.find(key);
  return it != object.end() && it->is_object() ? *it : empty;
}
bool flag(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}
std::optional<QString> text(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return std::nullopt;
  return fromUtf8(it->get_ref<const std::string&>());
}
// An integer as it stands; from a text, its first run of digits ("AS13335 Name" gives 13335).
std::optional<qint64> asnOf(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  if (it->is_number_integer()) return it->get<qint64>();
  if (!it->is_string()) return std::nullopt;
  static const QRegularExpression digits(QStringLiteral("[0-9]+"));
  const QRegularExpressionMatch match = digits.match(fromUtf8(it->get_ref<const std::string&>()));
  if (!match.hasMatch()) return std::nullopt;
  bool ok = false;
  const qint64 value = match.captured().toLongLong(&ok);
  return ok ? std::optional<qint64>(value) : std::nullopt;
}
std::optional<IpType> declaredType(const Json& object, const char* key) {
  const std::optional<QString> type = text(object, key);
  if (!type) return std::nullopt;
  if (*type == u"isp") return IpType::residential;
  if (*type == u"business" || *type == u"education" || *type == u"government" || *type == u"banking")
    return IpType::business;
  if (*type == u"hosting") return IpType::hosting;
  return std::nullopt;
}
template <class T>
std::optional<T> either(std::optional<T> first, std::optional<T> second) {
  return first ? first : second;
}

struct Flags {
  bool proxy = false, vpn = false, tor = false, abuser = false;
};

std::optional<IpQualityAnswer> answer(const QString& ip, IpQualitySource source, std::optional<IpType> type,
                                      std::optional<QString> organization, std::optional<qint64> asn, Flags flags,
                                      bool inferred = false) {
  if (!type) return std::nullopt;
  return IpQualityAnswer{inferred, IpQuality{ip, source, *type, std::move(organization), asn, flags.proxy, flags.vpn,
                                             flags.tor, flags.abuser}};
}

// The type that hosting or mobile flags point to, else an assumed residential.
std::pair<IpType, bool> flaggedType(bool hosting, bool mobile) {
  if (hosting) return {IpType::hosting, false};
  if (mobile) return {IpType::mobile, false};
  return {IpType::residential, true};
}

}  // namespace

QString ipQualityUrl(IpQualitySource source, const QString& base, const QString& ip) {
  const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(ip));
  switch (source) {
    case IpQualitySource::addressEcho:
      return base + QStringLiteral("/json");
    case IpQualitySource::geoFlags:
      return base + QStringLiteral("/json/") + encoded + QStringLiteral("?fields=status,isp,org,as,mobile,proxy,hosting");
    case IpQualitySource::riskQuery:
      return base + u'/' + encoded + QStringLiteral("?format=json");
    case IpQualitySource::privacyLookup:
      return base + QStringLiteral("/api/lookup/") + encoded;
    case IpQualitySource::proxyDetect:
      return base + QStringLiteral("/v3/") + encoded;
    case IpQualitySource::companyLookup:
      return base + QStringLiteral("/?q=") + encoded;
  }
  return base;
}

std::optional<IpQualityAnswer> readIpQuality(IpQualitySource source, const QString& ip, const Json& o) {
  using S = IpQualitySource;
  switch (source) {
    case S::addressEcho:
      // The service reports the address the request came from, which must be the one asked.
      if (text(o, "ip") != ip) throw IpQualitySourceError(IpQualitySourceStatus::ipMismatch);
      return answer(ip, source, declaredType(o, "type"), text(o, "aso"), asnOf(o, "asn"), {});
    case S::geoFlags: {
      if (text(o, "status") != QStringLiteral("success")) throw IpQualitySourceError(IpQualitySourceStatus::failed);
      const auto [type, inferred] = flaggedType(flag(o, "hosting"), flag(o, "mobile"));
      return answer(ip, source, type, either(text(o, "org"), text(o, "isp")), asnOf(o, "as"), {flag(o, "proxy")},
                    inferred);
    }
    case S::riskQuery: {
      const Json& risk = section(o, "risk");
      const Json& isp = section(o, "isp");
      const auto [type, inferred] = flaggedType(flag(risk, "is_datacenter"), flag(risk, "is_mobile"));
      return answer(ip, source, type, either(text(isp, "org"), text(isp, "isp")), asnOf(isp, "asn"),
                    {flag(risk, "is_proxy"), flag(risk, "is_vpn"), flag(risk, "is_tor")}, inferred);
    }
    case S::privacyLookup: {
      const Json& company = section(o, "company");
      const Json& asn = section(o, "asn");
      const Json& privacy = section(o, "privacy");
      std::optional<IpType> type = either(declaredType(company, "type"), declaredType(asn, "type"));
      if (flag(privacy, "is_hosting")) type = IpType::hosting;
      return answer(ip, source, type, either(text(company, "name"), text(asn, "name")), asnOf(asn, "asn"),
                    {flag(privacy, "is_proxy"), flag(privacy, "is_vpn"), flag(privacy, "is_tor"),
                     flag(privacy, "is_abuser")});
    }
    case S::companyLookup: {
      const Json& company = section(o, "company");
      const Json& asn = section(o, "asn");
      std::optional<IpType> type = either(declaredType(company, "type"), declaredType(asn, "type"));
      if (flag(o, "is_datacenter") || type == IpType::hosting)
        type = IpType::hosting;
      else if (flag(o, "is_mobile"))
        type = IpType::mobile;
      return answer(ip, source, type, either(text(company, "name"), text(asn, "org")), asnOf(asn, "asn"),
                    {flag(o, "is_proxy"), flag(o, "is_vpn"), flag(o, "is_tor"), flag(o, "is_abuser")});
    }
    case S::proxyDetect: {
      const std::optional<QString> status = text(o, "status");
      if (status == QStringLiteral("denied")) throw IpQualitySourceError(IpQualitySourceStatus::rateLimited);
      if (status != QStringLiteral("ok") && status != QStringLiteral("warning"))
        throw IpQualitySourceError(IpQualitySourceStatus::failed);
      const Json& data = section(o, toUtf8(ip).c_str());
      const Json& network = section(data, "network");
      const Json& detections = section(data, "detections");
      const std::optional<QString> kind = text(network, "type");
      std::optional<IpType> type;
      if (flag(detections, "hosting") || kind == QStringLiteral("Hosting"))
        type = IpType::hosting;
      else if (kind == QStringLiteral("Wireless"))
        type = IpType::mobile;
      else if (kind == QStringLiteral("Residential"))
        type = IpType::residential;
      else if (kind == QStringLiteral("Business"))
        type = IpType::business;
      return answer(ip, source, type, text(network, "organisation"), asnOf(network, "asn"),
                    {flag(detections, "proxy"), flag(detections, "vpn"), flag(detections, "tor")});
    }
  }
  return std::nullopt;
}

namespace {

constexpr std::array<std::array<IpQualitySource, 3>, 4> kTiers{{
    {IpQualitySource::addressEcho, IpQualitySource::geoFlags, IpQualitySource::riskQuery},
    {IpQualitySource::privacyLookup},
    {IpQualitySource::companyLookup},
    {IpQualitySource::proxyDetect},
}};
constexpr std::array<int, 4> kTierSizes{3, 1, 1, 1};

// One lookup, alive while a request or the tier timer refers to it.
class Lookup final : public std::enable_shared_from_this<Lookup> {
 public:
  Lookup(QNetworkAccessManager& client, QString ip, std::shared_ptr<IpQualityCancel> cancel,
         QList<IpQualityService> services)
      : _client(client), _ip(std::move(ip)), _cancel(std::move(cancel)), _services(std::move(services)) {}

  SharedFuture<IpQuality> run() {
    launch();
    return _result.future();
  }

 private:
  void launch() {
    _tierTimer.cancel();
    if (_result.isCompleted()) return;
    if (_launched == 4) {
      settle();
      return;
    }
    const int tier = _launched++;
    _pending += kTierSizes[size_t(tier)];
    for (int i = 0; i < kTierSizes[size_t(tier)]; ++i) query(kTiers[size_t(tier)][size_t(i)]);
    if (_launched < 4 && !_result.isCompleted())
      _tierTimer = appClock().startTimer(kIpQualityTierStep, [self = shared_from_this()] { self->launch(); });
  }

  void onAnswer(const IpQualityAnswer& answer) {
    --_pending;
    if (_result.isCompleted()) return;
    if (answer.inferred) {
      if (!_fallback) _fallback = answer.quality;
      advance();
      return;
    }
    _tierTimer.cancel();
    _result.complete(answer.quality);
    _cancel->cancel();
  }

  void onError(IpQualitySource source, IpQualitySourceStatus status) {
    --_pending;
    if (_result.isCompleted()) return;
    _failures.append({source, status});
    advance();
  }

  void advance() {
    if (_pending == 0) launch();
  }

  void settle() {
    if (_pending > 0) return;
    if (_fallback) {
      _result.complete(*_fallback);
      return;
    }
    std::stable_sort(_failures.begin(), _failures.end(),
                     [](const auto& a, const auto& b) { return int(a.source) < int(b.source); });
    _result.completeError(std::make_exception_ptr(IpQualityLookupException(_failures)));
  }

  // One GET: every status is an answer; 429 is a rate limit, anything but 200 a failure, and
  // the body must be a JSON object its source can read.
  void query(IpQualitySource source) {
    const IpQualityService service = _services.value(int(source));
    const QUrl url(ipQualityUrl(source, service.base, _ip));
    QNetworkReply* reply = _client.get(Request::browserRequest(url));
    auto done = std::make_shared<bool>(false);
    auto self = shared_from_this();
    const int cancelId = _cancel->onCancel([reply, done] {
      if (!*done && !reply->isFinished()) reply->abort();
    });
    auto finish = [self, source, done, reply, cancelId](std::optional<IpQualityAnswer> answer,
                                                         IpQualitySourceStatus status) {
      if (*done) return;
      *done = true;
      self->_cancel->remove(cancelId);
      reply->deleteLater();
      if (answer)
        self->onAnswer(*answer);
      else
        self->onError(source, status);
    };
    // Past the limit the request counts as timed out and is dropped.
    TimerHandle limit = appClock().startTimer(kIpQualityRequestLimit, [finish, reply, done] {
      if (*done) return;
      finish(std::nullopt, IpQualitySourceStatus::timeout);
      if (!reply->isFinished()) reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, source, reply, finish, limit, done]() mutable {
      limit.cancel();
      if (*done) return;  // timed out or cancelled: nothing to read
      const QNetworkReply::NetworkError error = reply->error();
      const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      if (status == 0 && error != QNetworkReply::NoError) {
        finish(std::nullopt, error == QNetworkReply::TimeoutError ? IpQualitySourceStatus::timeout
                                                                  : IpQualitySourceStatus::failed);
        return;
      }
      if (status == 429) return finish(std::nullopt, IpQualitySourceStatus::rateLimited);
      if (status != 200) return finish(std::nullopt, IpQualitySourceStatus::failed);
      const QByteArray body = reply->readAll();
      const Json json = Json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
      if (json.is_discarded() || !json.is_object()) return finish(std::nullopt, IpQualitySourceStatus::failed);
      try {
        const std::optional<IpQualityAnswer> answer = readIpQuality(source, _ip, json);
        finish(answer, IpQualitySourceStatus::noType);
      } catch (const IpQualitySourceError& e) {
        finish(std::nullopt, e.status);
      } catch (const std::exception&) {
        finish(std::nullopt, IpQualitySourceStatus::failed);
      }
    });
  }

  QNetworkAccessManager& _client;
  const QString _ip;
  std::shared_ptr<IpQualityCancel> _cancel;
  const QList<IpQualityService> _services;
  Completer<IpQuality> _result;
  int _launched = 0;
  int _pending = 0;
  std::optional<IpQuality> _fallback;
  QList<IpQualitySourceFailure> _failures;
  TimerHandle _tierTimer;
};

}  // namespace

SharedFuture<IpQuality> lookupIpQuality(QNetworkAccessManager& client, QString ip,
                                        std::shared_ptr<IpQualityCancel> cancel, QList<IpQualityService> services) {
  return std::make_shared<Lookup>(client, std::move(ip), std::move(cancel), std::move(services))->run();
}

}  // namespace ov
