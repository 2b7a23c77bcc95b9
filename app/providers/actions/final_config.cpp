#include "app/providers/actions/final_config.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QFile>

#include <QRegularExpression>
#include <QThreadPool>

#include <mutex>

#include "app/common/async.h"
#include "app/common/exception.h"
#include "app/common/file.h"
#include "app/common/print.h"
#include "app/common/yaml_writer.h"
#include "app/models/mitm_modules/merge.h"
#include "app/models/mitm_modules/reader.h"
#include "app/models/override_yaml.h"

namespace ov {

namespace {

// More than the top-level keys makeRealProfile sets beside the general overrides.
constexpr size_t kAddedTopLevelKeys = 64;

// Gives the object room for `extra` more keys without copying its values. Its entries are pairs
// with a const key, which a growing vector copies rather than moves: a profile map that regrew
// copied its proxies, groups and rules, most of a large profile's build.
void reserveEntries(Json& object, size_t extra) {
  auto& entries = object.get_ref<Json::object_t&>();
  if (entries.capacity() >= entries.size() + extra) return;
  Json::object_t grown;
  grown.reserve(entries.size() + extra);
  for (auto& [key, value] : entries) grown.emplace_back(key, std::move(value));
  entries = std::move(grown);
}

// Frees a finished working map on a pool worker. A profile's map holds a node per proxy, group
// and rule; freeing them took about half of a large profile's build, which the awaiter of the
// text need not wait for.
void freeApart(Json doomed) {
  auto held = std::make_shared<Json>(std::move(doomed));
  // The task holds the only reference, so the map is freed on the worker.
  QThreadPool::globalInstance()->start([held = std::move(held)]() mutable { held.reset(); });
}

std::mutex& mergerMutex() {
  static std::mutex m;
  return m;
}
MitmModulesMerger& installedMerger() {
  static MitmModulesMerger merger;
  return merger;
}

MitmModulesMerged mergeModules(const QList<QString>& hostnames, const QList<MitmModuleSource>& modules) {
  MitmModulesMerger merger;
  {
    std::lock_guard lock(mergerMutex());
    merger = installedMerger();
  }
  if (merger) return merger(hostnames, modules);
  QList<MitmModuleContent> contents;
  contents.reserve(modules.size());
  for (const MitmModuleSource& m : modules) contents.append(parseMitmModule(m.content, m.arguments, m.resources));
  const MitmModulesMerge merge = mergeMitmModules(hostnames, contents);
  MitmModulesMerged merged;
  merged.exitNames = merge.exitNames;
  merged.rules = merge.rules;
  for (const auto& [name, addresses] : merge.network.hosts) {
    Json value = Json::array();
    for (const QString& a : addresses) value.push_back(toUtf8(a));
    merged.hosts[toUtf8(name)] = addresses.size() == 1 ? value.front() : value;
  }
  if (!merge.network.isEmpty())
    merged.applyToDns = [network = merge.network](Json& dns) { network.applyToDns(dns); };
  merged.ruleProviders = merge.ruleProviders;
  merged.ruleLines = merge.ruleLines;
  return merged;
}

Json text(const QString& s) { return Json(toUtf8(s)); }

Json stringList(const QList<QString>& items) {
  Json out = Json::array();
  for (const QString& s : items) out.push_back(toUtf8(s));
  return out;
}

// A copy of the value under `key` when it is an object, else an empty object.
Json objectAt(const Json& c, const char* key) {
  auto it = c.find(key);
  return it != c.end() && it->is_object() ? *it : Json::object();
}

void mergeIn(Json& target, const Json& source) {
  for (auto it = source.begin(); it != source.end(); ++it) target[it.key()] = *it;
}

[[noreturn]] void wrongKind(const std::string& what) {
  throw MessageException(QStringLiteral("The profile's \"%1\" has the wrong kind of value").arg(fromUtf8(what)));
}

bool isBlankByte(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Whether a rule line's first field is MATCH, judged on its bytes; none when only the rule
// parser can tell (a non-ASCII character before the keyword).
std::optional<bool> isMatchLine(const std::string& line) {
  size_t i = 0;
  while (i < line.size() && isBlankByte(line[i])) ++i;
  if (i < line.size() && static_cast<unsigned char>(line[i]) >= 0x80) return std::nullopt;
  static constexpr char kMatch[] = "MATCH";
  for (int k = 0; k < 5; ++k, ++i) {
    if (i >= line.size()) return false;
    char c = line[i];
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (c != kMatch[k]) return false;
  }
  while (i < line.size() && line[i] != ',') {
    if (static_cast<unsigned char>(line[i]) >= 0x80) return std::nullopt;
    if (!isBlankByte(line[i])) return false;
    ++i;
  }
  return true;
}

std::optional<QString> targetOfMatchLine(const std::string& line) {
  const std::optional<bool> match = isMatchLine(line);
  if (match == false) return std::nullopt;
  const Rule rule = Rule::parse(fromUtf8(line), 0);
  if (rule.ruleAction != RuleAction::MATCH || !rule.ruleTarget || rule.ruleTarget->isEmpty()) return std::nullopt;
  return rule.ruleTarget;
}

bool isBuiltInTarget(const QString& name) { return ruleTargets().contains(name); }

// "host:port" with the host replaced by 127.0.0.1; a bare port (":53" or "53") keeps its port.
std::string loopbackAddress(const std::string& address) {
  const size_t colon = address.rfind(':');
  const std::string port = colon == std::string::npos ? address : address.substr(colon + 1);
  return port.empty() ? std::string("127.0.0.1") : "127.0.0.1:" + port;
}

void forceLoopback(Json& c) {
  if (auto it = c.find("listeners"); it != c.end() && !it->is_null()) {
    Json kept = Json::array();
    if (it->is_array())
      for (Json entry : *it)
        if (entry.is_object()) {
          entry["listen"] = "127.0.0.1";
          kept.push_back(std::move(entry));
        }
    *it = std::move(kept);
  }
  if (auto it = c.find("tunnels"); it != c.end() && !it->is_null()) {
    Json kept = Json::array();
    if (it->is_array())
      for (Json entry : *it) {
        if (entry.is_string()) {
          // network, local address, target, proxy
          std::string line = entry.get<std::string>();
          const size_t first = line.find(',');
          if (first == std::string::npos) continue;
          const size_t second = line.find(',', first + 1);
          const std::string local = line.substr(first + 1, second == std::string::npos ? std::string::npos
                                                                                          : second - first - 1);
          std::string rebuilt = line.substr(0, first + 1) + loopbackAddress(local);
          if (second != std::string::npos) rebuilt += line.substr(second);
          kept.push_back(std::move(rebuilt));
        } else if (entry.is_object()) {
          const Json address = entry.value("address", Json());
          entry["address"] = loopbackAddress(address.is_string() ? address.get<std::string>() : std::string());
          kept.push_back(std::move(entry));
        }
      }
    *it = std::move(kept);
  }
  for (const char* key : {"ss-config", "vmess-config"})
    if (auto it = c.find(key); it != c.end() && !(it->is_string() && it->get<std::string>().empty())) *it = "";
  if (auto it = c.find("tuic-server"); it != c.end() && it->is_object()) {
    const Json listen = it->value("listen", Json());
    (*it)["listen"] = loopbackAddress(listen.is_string() ? listen.get<std::string>() : std::string());
  }
  if (auto it = c.find("dns"); it != c.end() && it->is_object()) {
    auto listen = it->find("listen");
    if (listen != it->end() && listen->is_string() && !listen->get<std::string>().empty())
      *listen = loopbackAddress(listen->get<std::string>());
  }
}

void migrateLegacyProviderFile(const QString& oldPath, const QString& newPath) {
  try {
    if (oldPath == newPath || QFileInfo::exists(newPath) || !QFileInfo(oldPath).isFile()) return;
    QDir().mkpath(QFileInfo(newPath).absolutePath());
    QFile::rename(oldPath, newPath);
  } catch (...) {
  }
}

void confineProviders(Json& c, const MakeRealProfileState& state, const char* section, const char* kind) {
  auto it = c.find(section);
  if (it == c.end() || !it->is_object()) return;
  const QString folder = QDir::cleanPath(state.profilesPath + QStringLiteral("/providers/") +
                                         QString::number(state.profileId) + u'/' + QString::fromLatin1(kind));
  for (auto entry = it->begin(); entry != it->end(); ++entry) {
    Json& definition = entry.value();
    if (!definition.is_object()) continue;
    if (definition.value("type", Json()) == "inline") continue;
    const QString name = fromUtf8(entry.key());
    const Json url = definition.value("url", Json());
    const bool hasUrl = url.is_string() && !url.get<std::string>().empty();
    const QString identity = hasUrl ? name + u'@' + fromUtf8(url.get<std::string>())
                                    : QString::fromLatin1(section) + u'/' + name;
    const QString path = QDir::toNativeSeparators(folder + u'/' + toMd5(identity));
    if (hasUrl)
      migrateLegacyProviderFile(QDir::toNativeSeparators(folder + u'/' + toMd5(fromUtf8(url.get<std::string>()))),
                                path);
    definition["path"] = toUtf8(path);
  }
}

void injectUnconfinedProviders(Json& c, const char* section, const OrderedMap<QString, Json>& injected) {
  if (injected.isEmpty()) return;
  Json merged = Json::object();
  for (const auto& [name, definition] : injected) merged[toUtf8(name)] = definition;
  if (auto it = c.find(section); it != c.end() && it->is_object()) mergeIn(merged, *it);
  c[section] = std::move(merged);
}

// A module's file provider may only name a relative path inside the data folder.
Json confinedModuleFileProvider(const QString& name, Json definition, const QString& dataFolder) {
  const Json path = definition.value("path", Json());
  const QString raw = path.is_string() ? fromUtf8(path.get<std::string>()) : QString();
  const QStringList segments = QString(raw).replace(u'\\', u'/').split(u'/');
  if (raw.isEmpty() || QDir::isAbsolutePath(raw) || raw.startsWith(u'/') || raw.startsWith(u'\\') ||
      raw.contains(u':') || segments.contains(QStringLiteral("..")))
    throw MessageException(QStringLiteral("The MITM rule provider \"%1\" names a file outside the data folder: %2")
                               .arg(name, raw));
  definition["path"] = toUtf8(QDir::toNativeSeparators(QDir::cleanPath(dataFolder + u'/' + raw)));
  return definition;
}

QString addedRuleLine(const Rule& rule, const OrderedSet<QString>& outbounds, const std::optional<QString>& fallback,
                      const OrderedMap<QString, QString>& exitTargets) {
  if (!rule.customExit || !rule.ruleTarget) return rule.rawValue();
  Rule resolved = rule;
  resolved.ruleTarget = exitTargetResolver(fallback, outbounds, exitTargets)(*rule.ruleTarget);
  return resolved.rawValue();
}

}  // namespace

void setMitmModulesMerger(MitmModulesMerger merger) {
  std::lock_guard lock(mergerMutex());
  installedMerger() = std::move(merger);
}

Json inboundConfigOf(const PatchClashConfig& patch, const QList<QString>& authentication) {
  Json out = Json::object();
  out["mixed-port"] = patch.mixedPort;
  out["port"] = patch.port;
  out["socks-port"] = patch.socksPort;
  out["redir-port"] = patch.redirPort;
  out["tproxy-port"] = patch.tproxyPort;
  out["allow-lan"] = patch.allowLan;
  out["authentication"] = stringList(authentication);
  out["skip-auth-prefixes"] = Json::array();
  return out;
}

OrderedSet<QString> outboundNamesOf(const Json& config) {
  OrderedSet<QString> names;
  for (const char* key : {"proxies", "proxy-groups"}) {
    auto it = config.find(key);
    if (it == config.end() || !it->is_array()) continue;
    for (const Json& entry : *it) {
      if (!entry.is_object()) continue;
      auto name = entry.find("name");
      if (name != entry.end() && name->is_string()) names.insert(fromUtf8(name->get<std::string>()));
    }
  }
  return names;
}

AppliedConfigCounts configCountsOf(const Json& config) {
  const auto count = [&](const char* key) -> qint64 {
    auto it = config.find(key);
    return it != config.end() && it->is_array() ? qint64(it->size()) : 0;
  };
  return {count("proxy-groups"), count("proxies"), count("rules")};
}

std::optional<QString> matchTargetOf(const QList<Rule>& rules) {
  for (auto it = rules.crbegin(); it != rules.crend(); ++it)
    if (it->ruleAction == RuleAction::MATCH && it->ruleTarget && !it->ruleTarget->isEmpty()) return it->ruleTarget;
  return std::nullopt;
}

std::optional<QString> lastMatchTarget(const QList<QString>& lines) {
  for (auto it = lines.crbegin(); it != lines.crend(); ++it)
    if (auto target = targetOfMatchLine(toUtf8(*it))) return target;
  return std::nullopt;
}

std::optional<QString> lastMatchTarget(const Json& lines) {
  if (!lines.is_array()) return std::nullopt;
  for (auto it = lines.crbegin(); it != lines.crend(); ++it)
    if (it->is_string())
      if (auto target = targetOfMatchLine(it->get_ref<const std::string&>())) return target;
  return std::nullopt;
}

std::function<QString(const QString&)> exitTargetResolver(std::optional<QString> fallback,
                                                         OrderedSet<QString> outboundNames,
                                                         OrderedMap<QString, QString> exitTargets) {
  return [fallback = std::move(fallback), outbounds = std::move(outboundNames),
          targets = std::move(exitTargets)](const QString& name) -> QString {
    if (const QString* exit = targets.find(name); exit && (isBuiltInTarget(*exit) || outbounds.contains(*exit)))
      return *exit;
    if (outbounds.contains(name)) return name;
    return fallback.value_or(QStringLiteral("DIRECT"));
  };
}

bool isValidInterfaceName(const QString& name) {
  if (name.isEmpty()) return false;
  for (QChar ch : name) {
    const char16_t c = ch.unicode();
    const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' ||
                    c == u'_' || c == u'-';
    if (!ok) return false;
  }
  return true;
}

FinalConfig makeRealProfile(MakeRealProfileState state) {
  const PatchClashConfig& settings = state.realPatchConfig;
  Json c = std::move(state.rawConfig);
  if (!c.is_object()) c = Json::object();
  const Json generalOverride = settings.generalOverrideJson();
  reserveEntries(c, generalOverride.size() + kAddedTopLevelKeys);

  // Controller: open only with a secret, never in safe mode.
  const bool controller = !state.safeMode && !settings.secret.isEmpty();
  c["external-controller"] = controller ? toUtf8(enumWire(settings.externalController)) : std::string();
  c["secret"] = toUtf8(settings.secret);
  c["external-controller-tls"] = "";
  c["external-controller-unix"] = "";
  c["external-controller-pipe"] = "";

  // An inbound interface that could not be a device name turns the redirect off.
  if (auto it = c.find("iptables"); it != c.end() && it->is_object()) {
    const Json inbound = it->value("inbound-interface", Json());
    if (inbound.is_string() && !inbound.get<std::string>().empty() &&
        !isValidInterfaceName(fromUtf8(inbound.get<std::string>())))
      *it = Json{{"enable", false}};
  }
  c["external-ui"] = "";

  switch (settings.interfaceNameMode) {
    case InterfaceNameMode::custom:
      if (!settings.interfaceName.isEmpty() && !isValidInterfaceName(settings.interfaceName))
        throw MessageException(
            QStringLiteral("The interface name \"%1\" may hold only letters, digits, \".\", \"_\" and \"-\"")
                .arg(settings.interfaceName));
      c["interface-name"] = toUtf8(settings.interfaceName);
      break;
    case InterfaceNameMode::clear:
      c["interface-name"] = "";
      break;
    case InterfaceNameMode::follow:
      if (auto it = c.find("interface-name"); it != c.end() && it->is_string() &&
                                              !it->get<std::string>().empty() &&
                                              !isValidInterfaceName(fromUtf8(it->get<std::string>())))
        *it = "";
      break;
  }
  c["external-ui-url"] = "";

  mergeIn(c, generalOverride);
  c["log-level"] = toUtf8(enumWire(settings.logLevel));
  c["keep-alive-interval"] = settings.keepAliveInterval;
  c["keep-alive-idle"] = settings.keepAliveIdle;
  c["disable-keep-alive"] = settings.disableKeepAlive;
  c["routing-mark"] = settings.routingMark;
  mergeIn(c, inboundConfigOf(settings, state.authentication));
  c["find-process-mode"] = toUtf8(enumWire(settings.findProcessMode));
  c["mode"] = toUtf8(enumWire(settings.mode));

  // TUN
  {
    Json tun = objectAt(c, "tun");
    tun["dns-hijack"] = Json::array({"any:53"});
    mergeIn(tun, overrideJson(state.overrides.tun, state.overrides.tunOverrideKeys));
    mergeIn(tun, settings.tun.coreJson());
    tun["auto-detect-interface"] = true;
    if (state.bypassPrivateRoute) {
      Json routes = Json::array();
      if (auto it = tun.find("route-exclude-address"); it != tun.end() && it->is_array()) routes = *it;
      for (const char* range : {"0.0.0.0/8", "10.0.0.0/8", "127.0.0.0/8", "169.254.0.0/16", "172.16.0.0/12",
                                "192.168.0.0/16", "224.0.0.0/4", "255.255.255.255/32", "fc00::/7", "fe80::/10",
                                "ff00::/8"})
        routes.push_back(range);
      tun["route-exclude-address"] = std::move(routes);
    }
    c["tun"] = std::move(tun);
  }
  c["geo-auto-update"] = settings.geoAutoUpdate;
  c["geo-update-interval"] = settings.geoUpdateInterval;

  // Sniffer
  {
    const Json override = overrideJson(state.overrides.sniffer, state.overrides.snifferOverrideKeys);
    if (!override.empty()) c["sniffer"] = mergeSnifferOverride(objectAt(c, "sniffer"), override);
    if (auto it = c.find("sniffer"); it != c.end() && it->is_object()) {
      auto sniff = it->find("sniff");
      if (sniff != it->end() && !sniff->is_null()) {
        if (!sniff->is_object()) wrongKind("sniffer.sniff");
        for (auto entry = sniff->begin(); entry != sniff->end(); ++entry) {
          if (!entry->is_object()) wrongKind("sniffer.sniff");
          auto ports = entry->find("ports");
          if (ports == entry->end() || !ports->is_array()) continue;
          Json texts = Json::array();
          for (const Json& port : *ports) texts.push_back(port.is_string() ? port : Json(port.dump()));
          *ports = std::move(texts);
        }
      }
    }
  }

  // MITM
  const MitmModulesMerged modules = mergeModules(settings.mitm.hostname, state.mitmModules);
  c["mitm"] = settings.mitm.coreJson(modules.rules);

  if (auto it = c.find("profile"); it == c.end() || it->is_null()) c["profile"] = Json::object();

  // Module rule providers: file ones are injected below, the others replace the profile's.
  OrderedMap<QString, Json> moduleFileProviders;
  {
    OrderedMap<QString, Json> others;
    const QString dataFolder = QFileInfo(state.profilesPath).absolutePath();
    for (const auto& [name, definition] : modules.ruleProviders) {
      if (definition.is_object() && definition.value("type", Json()) == "file")
        moduleFileProviders.insert(name, confinedModuleFileProvider(name, definition, dataFolder));
      else
        others.insert(name, definition);
    }
    if (!others.isEmpty()) {
      Json providers = objectAt(c, "rule-providers");
      for (const auto& [name, definition] : others) providers[toUtf8(name)] = definition;
      c["rule-providers"] = std::move(providers);
    }
  }
  confineProviders(c, state, "proxy-providers", "proxies");
  confineProviders(c, state, "rule-providers", "rules");
  injectUnconfinedProviders(c, "proxy-providers", state.injectedProxyProviders);
  {
    OrderedMap<QString, Json> injected = state.injectedRuleProviders;
    for (const auto& [name, definition] : moduleFileProviders) injected.insert(name, definition);
    injectUnconfinedProviders(c, "rule-providers", injected);
  }

  {
    Json& profile = c["profile"];
    if (!profile.is_object()) wrongKind("profile");
    profile["store-selected"] = false;
  }
  {
    Json geo = Json::object();
    for (const auto& [key, url] : geoResourceRaw(settings.geoXUrl)) geo[toUtf8(key)] = toUtf8(url);
    c["geox-url"] = std::move(geo);
  }
  c["global-ua"] = toUtf8(settings.globalUa.value_or(state.defaultUA));

  // Hosts
  {
    if (auto it = c.find("hosts"); it == c.end() || it->is_null()) c["hosts"] = Json::object();
    Json& hosts = c["hosts"];
    if (!hosts.is_object()) wrongKind("hosts");
    for (const auto& [name, value] : settings.hosts) {
      QList<QString> parts;
      for (const QString& part : value.split(QRegularExpression(QStringLiteral("[, ;]+")), Qt::SkipEmptyParts))
        parts.append(part);
      hosts[toUtf8(name)] = parts.size() >= 2 ? stringList(parts) : text(value);
    }
    mergeIn(hosts, modules.hosts);
  }

  // DNS
  {
    Json dns = objectAt(c, "dns");
    if (dns.value("enable", Json()) != true) {
      const Dns defaults;
      Json base = Json::object();
      base["enable"] = true;
      base["enhanced-mode"] = "fake-ip";
      base["nameserver"] = stringList(defaults.nameserver);
      dns = mergeDnsOverride(dns, base);
    }
    dns = mergeDnsOverride(dns, overrideJson(state.overrides.dns, state.overrides.dnsOverrideKeys));
    if (modules.applyToDns) modules.applyToDns(dns);
    c["dns"] = std::move(dns);
  }

  // NTP
  {
    const Json override = overrideJson(state.overrides.ntp, state.overrides.ntpOverrideKeys);
    if (!override.empty()) {
      Json ntp = objectAt(c, "ntp");
      mergeIn(ntp, override);
      c["ntp"] = std::move(ntp);
    }
  }

  if (state.appendSystemDns) {
    Json& dns = c["dns"];
    Json nameserver = dns.value("nameserver", Json::array());
    if (nameserver.is_null()) nameserver = Json::array();
    if (!nameserver.is_array()) wrongKind("dns.nameserver");
    bool present = false;
    for (const Json& entry : nameserver) {
      if (!entry.is_string()) wrongKind("dns.nameserver");
      present = present || entry == "system://";
    }
    if (!present) {
      nameserver.push_back("system://");
      dns["nameserver"] = std::move(nameserver);
    }
  }

  if (state.safeMode) {
    c["listeners"] = Json::array();
    c["tunnels"] = Json::array();
    c["ss-config"] = "";
    c["vmess-config"] = "";
    c["tuic-server"] = Json{{"enable", false}};
    c["iptables"] = Json{{"enable", false}};
    c["dns"]["listen"] = "";
    if (auto it = c.find("ntp"); it != c.end() && it->is_object()) (*it)["write-to-system"] = false;
  } else if (!settings.allowLan) {
    forceLoopback(c);
  }

  // Rule lines
  Json lines = Json::array();
  std::optional<QString> lastMatch;
  bool lastMatchKnown = false;
  const auto fallbackTarget = [&]() -> std::optional<QString> {
    if (state.defaultExitTarget) return state.defaultExitTarget;
    if (!lastMatchKnown) {
      lastMatch = lastMatchTarget(lines);
      lastMatchKnown = true;
    }
    return lastMatch;
  };
  if (state.rules.isEmpty()) {
    if (auto it = c.find("rules"); it != c.end() && !it->is_null()) {
      if (!it->is_array()) wrongKind("rules");
      for (const Json& line : *it)
        if (!line.is_string()) wrongKind("rules");
      lines = std::move(*it);
    }
    if (!state.addedRules.isEmpty()) {
      const OrderedSet<QString> outbounds = state.outboundNames ? *state.outboundNames : outboundNamesOf(c);
      const std::optional<QString> fallback = fallbackTarget();
      Json combined = Json::array();
      for (const Rule& rule : state.addedRules)
        combined.push_back(toUtf8(addedRuleLine(rule, outbounds, fallback, state.exitTargets)));
      for (Json& line : lines) combined.push_back(std::move(line));
      lines = std::move(combined);
      lastMatchKnown = false;  // the fallback below reads the L of this step, added rules included
    }
  } else {
    lines.get_ref<Json::array_t&>().reserve(size_t(state.rules.size()));
    for (const Rule& rule : state.rules) lines.push_back(toUtf8(rule.rawValue()));
  }
  if (!state.proxyGroups.isEmpty()) {
    Json groups = Json::array();
    for (const ProxyGroup& group : state.proxyGroups) groups.push_back(group.definition());
    c["proxy-groups"] = std::move(groups);
  }
  QList<QString> moduleLines = modules.ruleLines;
  if (!modules.exitNames.isEmpty()) {
    const OrderedSet<QString> outbounds = state.outboundNames ? *state.outboundNames : outboundNamesOf(c);
    moduleLines = mitmRulesWithExits(moduleLines, modules.exitNames,
                                     exitTargetResolver(fallbackTarget(), outbounds, state.exitTargets));
  }
  {
    Json rules = Json::array();
    rules.get_ref<Json::array_t&>().reserve(size_t(moduleLines.size()) + lines.size());
    for (const QString& line : moduleLines) rules.push_back(toUtf8(line));
    for (Json& line : lines) rules.push_back(std::move(line));
    c["rules"] = std::move(rules);
  }

  FinalConfig result;
  // The text straight to UTF-16, its UTF-8 hashed piece by piece on the way: no copy of the
  // whole text in UTF-8 is made, grown or read again.
  QCryptographicHash md5(QCryptographicHash::Md5);
  result.yaml = writeYaml(c, [&md5](std::string_view utf8) { md5.addData(QByteArrayView(utf8.data(), qsizetype(utf8.size()))); });
  result.md5 = QString::fromLatin1(md5.result().toHex());
  result.counts = configCountsOf(c);
  result.moduleRules = int(moduleLines.size());
  freeApart(std::move(c));
  return result;
}

QCoro::Task<FinalConfig> makeRealProfileTask(MakeRealProfileState state) {
  auto building = compute([](MakeRealProfileState s) { return makeRealProfile(std::move(s)); }, std::move(state));
  FinalConfig result = co_await std::move(building);
  co_return result;
}

}  // namespace ov
