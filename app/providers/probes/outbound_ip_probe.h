#pragma once

// Which public address, and which country, the internet sees for traffic leaving through the
// core: the machine's own traffic as the core routes it (the empty key) or one proxy node's
// (its name as the key). The core asks the IP-information sources along that path and hands
// back the raw answer; the routed probe engine decides when to ask and how long an answer holds.

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "app/core/core_handler_interface.h"
#include "app/models/common/ip_info.h"
#include "app/providers/probes/routed_probe.h"

namespace ov {

// Time limit of one source's request inside the core, in milliseconds.
inline constexpr qint64 kOutboundIpTimeoutMs = 6000;

// One IP-information source: its address, sent to the core, and the reader of its answer's
// body. Readers throw FormatException (or a JSON type error) on a body they cannot read.
struct IpInfoSource {
  QString url;
  std::function<IpInfo(const QString& body)> read;
};

// The addresses of the sources in the order they are asked; each must be unique, since the
// reader is chosen by the address the core reports back. A setting (tests point it at loopback).
class IpInfoSourceUrls final : public AutoDisposeNotifierMixin<QList<QString>> {
 public:
  QList<QString> build(Ref&) override;
};
extern const NotifierProvider<IpInfoSourceUrls> ipInfoSourceUrlsProvider;  // keep-alive
// The sources over `urls`, one per reader, in their fixed order (a shorter list drops the last
// readers).
QList<IpInfoSource> ipInfoSources(const QList<QString>& urls);

// "probe.outboundIp" through `proxyName` ("DIRECT": straight; empty: as the core routes the
// machine's traffic) over the sources' addresses.
QCoro::Task<OutboundIpResult> lookupOutboundIp(std::shared_ptr<CoreHandlerInterface> core, QString proxyName,
                                               QList<QString> urls);
// The address and country in the result; none on an error, an empty body, an address of no
// source, or a body its reader refuses.
std::optional<IpInfo> parseOutboundIp(const OutboundIpResult& result, const QList<IpInfoSource>& sources);

// A failed answer is confirmed once after a second, whether the window shows or not; a shown
// failure waits for a refresh, a pick, a resume or a route change.
class OutboundIpProbe final : public RoutedProbe<QString, IpInfo> {
 public:
  State build(Ref& ref) override { return buildProbe(ref); }
  // Also answers for the node that carried the requests when that is not the key itself.
  QCoro::Task<Answers> probe(QString key, RouteState route) override;

 protected:
  bool rechecksFailures() const override { return false; }
};
extern const NotifierProvider<OutboundIpProbe> outboundIpProbeProvider;  // keep-alive

}  // namespace ov
