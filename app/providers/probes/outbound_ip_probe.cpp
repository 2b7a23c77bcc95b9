#include "app/providers/probes/outbound_ip_probe.h"

#include <iterator>

#include "app/common/json.h"
#include "app/models/common/format_exception.h"
#include "app/providers/config.h"

namespace ov {

namespace {

// Decodes the body as a JSON object for a reader of one; anything else is no answer.
std::function<IpInfo(const QString&)> jsonReader(IpInfo (*read)(const Json&)) {
  return [read](const QString& body) {
    const Json json = Json::parse(toUtf8(body), nullptr, false);
    if (json.is_discarded() || !json.is_object()) throw FormatException(QStringLiteral("invalid json"));
    return read(json);
  };
}

}  // namespace

QList<QString> IpInfoSourceUrls::build(Ref&) {
  return {
      QStringLiteral("https://1.1.1.1/cdn-cgi/trace"),       QStringLiteral("https://api.ip.sb/geoip"),
      QStringLiteral("https://ipinfo.io/json"),              QStringLiteral("https://ipwho.is/"),
      QStringLiteral("https://get.geojs.io/v1/ip/geo.json"), QStringLiteral("https://api.country.is/"),
      QStringLiteral("https://api.ipquery.io/?format=json"), QStringLiteral("https://api.ident.me/json"),
  };
}
const NotifierProvider<IpInfoSourceUrls> ipInfoSourceUrlsProvider("ipInfoSourceUrlsProvider", Lifetime::keepAlive);

QList<IpInfoSource> ipInfoSources(const QList<QString>& urls) {
  const std::function<IpInfo(const QString&)> readers[] = {
      &IpInfo::fromCloudflareTrace,         jsonReader(&IpInfo::fromIpSbJson),
      jsonReader(&IpInfo::fromIpInfoIoJson), jsonReader(&IpInfo::fromIpWhoIsJson),
      jsonReader(&IpInfo::fromGeoJsJson),   jsonReader(&IpInfo::fromCountryIsJson),
      jsonReader(&IpInfo::fromIpQueryJson), jsonReader(&IpInfo::fromIdentMeJson),
  };
  QList<IpInfoSource> sources;
  for (qsizetype i = 0; i < urls.size() && i < qsizetype(std::size(readers)); ++i)
    sources.append(IpInfoSource{urls[i], readers[i]});
  return sources;
}

QCoro::Task<OutboundIpResult> lookupOutboundIp(std::shared_ptr<CoreHandlerInterface> core, QString proxyName,
                                               QList<QString> urls) {
  auto looking = core->outboundIp(OutboundIpParams{std::move(proxyName), std::move(urls), kOutboundIpTimeoutMs});
  OutboundIpResult result = co_await std::move(looking);
  co_return result;
}

std::optional<IpInfo> parseOutboundIp(const OutboundIpResult& result, const QList<IpInfoSource>& sources) {
  if (result.error || result.body.isEmpty()) return std::nullopt;
  for (const IpInfoSource& source : sources) {
    if (source.url != result.url) continue;
    try {
      return source.read(result.body);
    } catch (const FormatException&) {
      return std::nullopt;
    } catch (const Json::type_error&) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

QCoro::Task<OutboundIpProbe::Answers> OutboundIpProbe::probe(QString key, RouteState route) {
  const QString proxyName = key.isEmpty() && !route.proxied ? QStringLiteral("DIRECT") : key;
  const auto core = ref().read(coreHandlerProvider);
  const QList<IpInfoSource> sources = ipInfoSources(ref().read(ipInfoSourceUrlsProvider));
  QList<QString> urls;
  for (const IpInfoSource& source : sources) urls.append(source.url);
  auto looking = lookupOutboundIp(core, proxyName, urls);
  const OutboundIpResult result = co_await std::move(looking);
  const std::optional<IpInfo> info = parseOutboundIp(result, sources);
  Answers answers;
  answers.insert(key, Answer{info, result.coreEpoch, result.routeVersion, result.hits,
                             result.error == QStringLiteral("timeout")});
  // The node that carried the requests gets the same address without a probe of its own.
  if (info && !result.chains.isEmpty() && result.chains.first() != key)
    answers.insert(result.chains.first(), Answer{info, result.coreEpoch, result.routeVersion, result.nodeHits, false});
  co_return answers;
}

const NotifierProvider<OutboundIpProbe> outboundIpProbeProvider("outboundIpProbeProvider", Lifetime::keepAlive);

}  // namespace ov
