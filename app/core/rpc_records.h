#pragma once

// Arguments of the core's configuration methods that the settings patch produces.

#include <QList>
#include <QString>
#include <optional>

#include "app/common/record.h"
#include "app/enum/core_config.h"
#include "app/enum/core_event.h"
#include "app/models/network_props.h"
#include "app/models/tun.h"

namespace ov {

// Conventions: records read from the core are read strictly by `fromJson` (required keys
// throw JsonReadError; a missing or null key with a default takes it); texts, lists and nested
// records must have their own JSON type. Records only sent to the core have no reader.

// Options of "config.setup" and "config.update" (written only).
struct CoreOptions {
  QString testUrl;
  bool skipCertVerify = false;
  qint64 delayTestTimeout = 0;  // milliseconds
  bool mitmCapture = false;

  OV_RECORD(CoreOptions, field("testUrl", "test-url", &CoreOptions::testUrl),
            field("skipCertVerify", "skip-cert-verify", &CoreOptions::skipCertVerify),
            field("delayTestTimeout", "delay-test-timeout", &CoreOptions::delayTestTimeout),
            field("mitmCapture", "mitm-capture", &CoreOptions::mitmCapture))
};

// The argument of "config.update" (written only). The controller secret and the proxy
// credentials are hidden in the text form.
struct UpdateParams {
  Tun tun;
  qint64 mixedPort = 7890;
  bool allowLan = false;
  FindProcessMode findProcessMode = FindProcessMode::strict;
  Mode mode = Mode::rule;
  LogLevel logLevel = LogLevel::error;
  std::optional<bool> ipv6;           // none unless the general override key is set
  std::optional<bool> tcpConcurrent;  // likewise
  ExternalControllerStatus externalController = ExternalControllerStatus::close;
  QString secret;
  std::optional<bool> unifiedDelay;  // likewise
  QList<QString> authentication;     // "user:password" entries
  bool geoAutoUpdate = true;
  qint64 geoUpdateInterval = 24;
  OrderedMap<QString, QString> geoXUrl;  // by "mmdb", "asn", "geoip", "geosite"
  CoreOptions options;

  OV_RECORD(UpdateParams, field("tun", &UpdateParams::tun),
            field("mixedPort", "mixed-port", &UpdateParams::mixedPort),
            field("allowLan", "allow-lan", &UpdateParams::allowLan),
            field("findProcessMode", "find-process-mode", &UpdateParams::findProcessMode),
            field("mode", &UpdateParams::mode),
            field("logLevel", "log-level", &UpdateParams::logLevel),
            field("ipv6", &UpdateParams::ipv6),
            field("tcpConcurrent", "tcp-concurrent", &UpdateParams::tcpConcurrent),
            field("externalController", "external-controller", &UpdateParams::externalController),
            field("secret", "secret", &UpdateParams::secret, kSecret),
            field("unifiedDelay", "unified-delay", &UpdateParams::unifiedDelay),
            field("authentication", "authentication", &UpdateParams::authentication, kSecret),
            field("geoAutoUpdate", "geo-auto-update", &UpdateParams::geoAutoUpdate),
            field("geoUpdateInterval", "geo-update-interval", &UpdateParams::geoUpdateInterval),
            field("geoXUrl", "geox-url", &UpdateParams::geoXUrl),
            field("options", &UpdateParams::options))

  // The sixteen keys in field order; "tun" in the core's form.
  Json toJson() const;
};

// The stored profile the core read and the YAML laid over it: inside "config.setup" and the
// whole argument of "profile.build". The overlay may carry credentials, so the text form hides it.
struct SetupBase {
  QString path;
  QString overlay;

  OV_RECORD(SetupBase, field("path", &SetupBase::path), field("overlay", &SetupBase::overlay, kSecret))
};

// The argument of "config.setup" (written only); "base" is left out when there is none.
struct SetupParams {
  std::optional<SetupBase> base;
  OrderedMap<QString, QString> selectedMap;  // selector group name to the chosen proxy
  CoreOptions options;

  OV_RECORD(SetupParams, field("base", &SetupParams::base, kOmitIfAbsent),
            field("selectedMap", "selected-map", &SetupParams::selectedMap), field("options", &SetupParams::options))
};

// The argument of "core.init" (written only).
struct InitParams {
  QString homeDir;
  qint64 version = 0;

  OV_RECORD(InitParams, field("homeDir", "home-dir", &InitParams::homeDir), field("version", &InitParams::version))
};

// The argument of "proxy.select" (written only).
struct ChangeProxyParams {
  QString groupName;
  QString proxyName;

  OV_RECORD(ChangeProxyParams, field("groupName", "group-name", &ChangeProxyParams::groupName),
            field("proxyName", "proxy-name", &ChangeProxyParams::proxyName))
};

// The argument of "proxy.testDelay" (written only).
struct TestDelayParams {
  QString proxyName;
  QString testUrl;
  qint64 timeout = 0;  // milliseconds

  OV_RECORD(TestDelayParams, field("proxyName", "proxy-name", &TestDelayParams::proxyName),
            field("testUrl", "test-url", &TestDelayParams::testUrl), field("timeout", &TestDelayParams::timeout))
};

// One hop of a route and of the probes' hit lists; every text defaults to empty.
struct RouteHit {
  QString host;
  QString proxy;
  QString exit;

  OV_RECORD(RouteHit, field("host", &RouteHit::host), field("proxy", &RouteHit::proxy), field("exit", &RouteHit::exit))
};

// The argument of "route.check" (written only): a list of routes, each a list of hits.
struct CheckRoutesParams {
  QList<QList<RouteHit>> routes;

  OV_RECORD(CheckRoutesParams, field("routes", &CheckRoutesParams::routes))
};

// The argument of "probe.outboundIp" (written only).
struct OutboundIpParams {
  QString proxyName;
  QList<QString> urls;  // the IP-information services to ask
  qint64 timeout = 0;   // milliseconds

  OV_RECORD(OutboundIpParams, field("proxyName", "proxy-name", &OutboundIpParams::proxyName),
            field("urls", &OutboundIpParams::urls), field("timeout", &OutboundIpParams::timeout))
};

// The argument of "probe.services" (written only).
struct ServiceCheckParams {
  QString proxyName;
  QList<QString> names;
  qint64 timeout = 0;  // milliseconds

  OV_RECORD(ServiceCheckParams, field("proxyName", "proxy-name", &ServiceCheckParams::proxyName),
            field("names", &ServiceCheckParams::names), field("timeout", &ServiceCheckParams::timeout))
};

// The answer of "profile.base": the profile's parsed top level and the core's digest of it.
struct ProfileBase {
  OrderedMap<QString, Json> config;
  QString digest;
  QList<QString> matchRules;
  qint64 proxies = 0;
  qint64 proxyGroups = 0;
  qint64 rules = 0;

  OV_RECORD(ProfileBase, field("config", "config", &ProfileBase::config, kUnorderedMaps), field("digest", &ProfileBase::digest),
            field("matchRules", "match-rules", &ProfileBase::matchRules), field("proxies", &ProfileBase::proxies),
            field("proxyGroups", "proxy-groups", &ProfileBase::proxyGroups), field("rules", &ProfileBase::rules))
  // "config" and "digest" are required.
  static ProfileBase fromJson(const Json& json);
};

// The answer of "proxy.select".
struct ChangeProxyResult {
  QString message;
  bool changed = false;

  OV_RECORD(ChangeProxyResult, field("message", &ChangeProxyResult::message),
            field("changed", &ChangeProxyResult::changed))
};

// The answer of "proxy.testDelay" and the data of the core's "delay" event.
struct Delay {
  QString name;
  QString url;
  std::optional<qint64> value;  // milliseconds; none when the core measured nothing
  QString error;                // why a failed test failed, in the core's words; empty otherwise

  OV_RECORD(Delay, field("name", &Delay::name), field("url", &Delay::url), field("value", &Delay::value), field("error", &Delay::error))
  // "name" and "url" are required.
  static Delay fromJson(const Json& json);
};

// The answer of "core.memory"; bytes.
struct CoreMemoryStats {
  qint64 rss = 0;
  qint64 heapInuse = 0;
  qint64 heapIdle = 0;
  qint64 stackInuse = 0;
  qint64 runtimeOther = 0;

  OV_RECORD(CoreMemoryStats, field("rss", &CoreMemoryStats::rss),
            field("heapInuse", "heap-inuse", &CoreMemoryStats::heapInuse),
            field("heapIdle", "heap-idle", &CoreMemoryStats::heapIdle),
            field("stackInuse", "stack-inuse", &CoreMemoryStats::stackInuse),
            field("runtimeOther", "runtime-other", &CoreMemoryStats::runtimeOther))
};

// The answer of "tun.state": whether TUN mode runs, on which device, and whether the device took
// the offloads ("gso") that let it pass up to 64 KiB at a time.
struct CoreTunState {
  bool running = false;
  QString device;
  bool offloading = false;

  OV_RECORD(CoreTunState, field("running", &CoreTunState::running), field("device", &CoreTunState::device),
            field("offloading", &CoreTunState::offloading))
};

// The answer of "route.watch" and the data of "routeChanged": the counters by which the core
// names its run and the state of its routing.
struct RouteSnapshot {
  qint64 coreEpoch = 0;
  qint64 routeVersion = 0;
  bool running = false;

  OV_RECORD(RouteSnapshot, field("coreEpoch", "core-epoch", &RouteSnapshot::coreEpoch),
            field("routeVersion", "route-version", &RouteSnapshot::routeVersion),
            field("running", &RouteSnapshot::running))
};

// The answer of "route.check": one flag per route of the request, true where it still holds.
struct RouteCheck {
  qint64 coreEpoch = 0;
  qint64 routeVersion = 0;
  QList<bool> held;

  OV_RECORD(RouteCheck, field("coreEpoch", "core-epoch", &RouteCheck::coreEpoch),
            field("routeVersion", "route-version", &RouteCheck::routeVersion), field("held", &RouteCheck::held))
};

// The answer of "probe.outboundIp".
struct OutboundIpResult {
  QString url;
  QString body;
  qint64 delay = 0;  // milliseconds
  QList<QString> chains;
  std::optional<QString> error;
  qint64 coreEpoch = 0;
  qint64 routeVersion = 0;
  QList<RouteHit> hits;
  QList<RouteHit> nodeHits;

  OV_RECORD(OutboundIpResult, field("url", &OutboundIpResult::url), field("body", &OutboundIpResult::body),
            field("delay", &OutboundIpResult::delay), field("chains", &OutboundIpResult::chains),
            field("error", &OutboundIpResult::error), field("coreEpoch", "core-epoch", &OutboundIpResult::coreEpoch),
            field("routeVersion", "route-version", &OutboundIpResult::routeVersion),
            field("hits", &OutboundIpResult::hits), field("nodeHits", "node-hits", &OutboundIpResult::nodeHits))
};

// An item of the answer of "probe.services".
struct ServiceCheckItem {
  QString name;
  QString status;
  QString region;
  QString ip;
  qint64 delay = 0;  // milliseconds
  QList<QString> chains;
  qint64 checkedAt = 0;  // milliseconds since 1970-01-01 UTC
  qint64 coreEpoch = 0;
  qint64 routeVersion = 0;
  QList<RouteHit> hits;

  OV_RECORD(ServiceCheckItem, field("name", &ServiceCheckItem::name), field("status", &ServiceCheckItem::status),
            field("region", &ServiceCheckItem::region), field("ip", &ServiceCheckItem::ip),
            field("delay", &ServiceCheckItem::delay), field("chains", &ServiceCheckItem::chains),
            field("checkedAt", "checked-at", &ServiceCheckItem::checkedAt),
            field("coreEpoch", "core-epoch", &ServiceCheckItem::coreEpoch),
            field("routeVersion", "route-version", &ServiceCheckItem::routeVersion),
            field("hits", &ServiceCheckItem::hits))
};

// An event from the core; its data is read by the event's consumer.
struct CoreEvent {
  CoreEventType type = CoreEventType::log;
  Json data;

  OV_RECORD(CoreEvent, field("type", &CoreEvent::type), field("data", "data", &CoreEvent::data, kUnorderedMaps))
  // "type" is required and matched exactly.
  static CoreEvent fromJson(const Json& json);
};

// The VPN options the app keeps as running; never sent to the core (written only).
struct VpnOptions {
  bool enable = false;
  qint64 port = 0;
  bool ipv6 = false;
  bool dnsHijacking = false;
  AccessControlProps accessControlProps;
  bool allowBypass = false;
  bool systemProxy = false;
  QList<QString> bypassDomain;
  QString stack;
  QList<QString> routeAddress;
  qint64 mtu = 0;
  QString congestionController;

  OV_RECORD(VpnOptions, field("enable", &VpnOptions::enable), field("port", &VpnOptions::port),
            field("ipv6", &VpnOptions::ipv6), field("dnsHijacking", &VpnOptions::dnsHijacking),
            field("accessControlProps", &VpnOptions::accessControlProps),
            field("allowBypass", &VpnOptions::allowBypass), field("systemProxy", &VpnOptions::systemProxy),
            field("bypassDomain", &VpnOptions::bypassDomain), field("stack", &VpnOptions::stack),
            field("routeAddress", &VpnOptions::routeAddress), field("mtu", &VpnOptions::mtu),
            field("congestionController", &VpnOptions::congestionController))
};

}  // namespace ov
