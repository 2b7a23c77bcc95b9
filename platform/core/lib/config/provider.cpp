/*
 * Reads proxy and rule providers from the configuration, loads their contents, keeps them up to
 * date and merges them into the Config. readProviders checks the definitions, readContents fills
 * them from disk, and install takes them over and starts the timers, downloads and health checks.
 * Updates work on a copy of a provider and swap it in at the end, so the old content serves until
 * then. Timers and coroutines that outlive a call hold the shared _alive flag, which install and
 * the destructor turn false; they look at it before using the object again. withProviders builds
 * the merged configuration from the contents.
 */
#include "platform/core/lib/config/provider.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <fstream>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "platform/core/lib/control/delay_test.h"
#include "platform/core/lib/http_get.h"
#include "platform/core/lib/outbound/proxy_check.h"
#include "platform/core/lib/route/rule_set.h"
#include "platform/core/lib/outbound/share_link.h"
#include "platform/core/lib/control/tracker.h"

namespace ovplat::core {

namespace asio = boost::asio;
namespace fs = std::filesystem;

namespace {

// Stands for the update time until content has been taken, and for a file whose time cannot be
// read.
constexpr const char* kNeverUpdated = "1970-01-01T00:00:00.000Z";
// One minute, for provider downloads and for rule sets fetched by compileRuleSetFile alike.
constexpr int64_t kDownloadTimeoutMs = 60000;

// A missing and a null key both give the empty text, so callers test for empty and cannot tell the
// two apart. A number or a boolean is refused, not converted.
std::string textOf(const Json& def, const char* key, const std::string& who) {
  const auto it = def.find(key);
  if (it == def.end() || it->is_null()) return {};
  if (!it->is_string()) throw ConfigError(who + ": \"" + key + "\" must be a text");
  return it->get<std::string>();
}

// A number from 0 to `max` (a fraction is cut off); past `max` it is refused, never converted.
int64_t numberOf(const Json& def, const char* key, const std::string& who, int64_t max, const char* unit) {
  const auto it = def.find(key);
  if (it == def.end() || it->is_null()) return 0;
  // Compared as double, so that a value beyond int64_t is judged before any conversion could
  // overflow.
  if (!it->is_number() || it->get<double>() < 0) throw ConfigError(who + ": \"" + key + "\" must be a number, 0 or more");
  // Written as a negated comparison so that NaN, for which every ordered comparison is false, is
  // refused as well.
  if (!(it->get<double>() <= double(max)))
    throw ConfigError(who + ": \"" + key + "\" must be at most " + std::to_string(max) + " " + unit);
  return it->get<int64_t>();
}

// A file name from a provider's name: what could step out of the folder becomes "_".
std::string safeFileName(const std::string& name) {
  std::string out;
  // "my/list" becomes "my_list". It goes byte by byte, and the cast is needed because isalnum is
  // undefined for negative char values.
  for (const char c : name) out += std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' ? c : '_';
  // These three names are not usable as files even though their characters pass: the empty name
  // becomes "_", and ".." becomes "_..".
  if (out.empty() || out == "." || out == "..") out = "_" + out;
  return out;
}

// `path` resolved against the home folder. A downloaded file must stay inside it, so that a
// profile cannot have the core overwrite a file elsewhere.
std::string resolvePath(const std::string& path, const std::string& home, bool written, const std::string& who) {
  fs::path p = fs::path(path).is_absolute() ? fs::path(path) : fs::path(home) / path;
  // Resolves "." and ".." in the text alone, without touching the disk, so it also works for a
  // file that does not exist yet. It has to come before the prefix test, or "home/../x" would pass
  // it.
  p = p.lexically_normal();
  if (written) {
    const std::string root = fs::path(home).lexically_normal().string();
    const std::string s = p.string();
    // The path must be longer than the root, start with it, and continue at a folder boundary.
    // With the home "/data/core", "/data/core/a" passes, while "/data/core2/a" shares the prefix
    // but has "2" where the slash is needed.
    if (home.empty() || s.size() <= root.size() || s.compare(0, root.size(), root) != 0 ||
        (root.back() != '/' && s[root.size()] != '/'))
      throw ConfigError(who + ": \"path\" must lie inside the home folder");
  }
  return p.string();
}

// Checks one definition and fills in defaults; the first fault throws ConfigError and so refuses
// the whole configuration. No content is loaded here: the proxies and the payload stay empty until
// takeInline or readContents.
Provider readOne(const std::string& name, const Json& def, bool rules, const std::string& home) {
  const std::string who = std::string(rules ? "rule provider" : "proxy provider") + " \"" + name + "\"";
  if (!def.is_object()) throw ConfigError(who + " must be a mapping");
  Provider p;
  p.name = name;
  p.rules = rules;
  p.vehicle = textOf(def, "type", who);
  if (p.vehicle != "http" && p.vehicle != "file" && p.vehicle != "inline")
    throw ConfigError(who + " has type \"" + p.vehicle + "\", not http, file or inline");
  p.url = textOf(def, "url", who);
  if (p.vehicle == "http") {
    if (p.url.empty()) throw ConfigError(who + " needs a url");
    // Parsed only to refuse a malformed address now rather than at the first download; the result
    // is not kept.
    try {
      parseHttpUrl(p.url);
    } catch (const HttpError& e) {
      throw ConfigError(who + ": " + e.what());
    }
  }
  const std::string path = textOf(def, "path", who);
  if (p.vehicle == "file" && path.empty()) throw ConfigError(who + " needs a path");
  // A downloaded provider without a path gets one under the home folder, in "rules/" or
  // "proxies/", named after the provider. A "file" provider is only read, so its path may lie
  // elsewhere.
  if (p.vehicle == "http")
    p.path = resolvePath(path.empty() ? std::string(rules ? "rules/" : "proxies/") + safeFileName(name) : path, home, true, who);
  else if (p.vehicle == "file")
    p.path = resolvePath(path, home, false, who);
  // Nothing loads a rule provider's file later: without it its RULE-SET rules would quietly
  // match nothing and send their traffic elsewhere.
  if (rules && p.vehicle == "file") {
    std::error_code ec;
    // Opening the file as well as looking at it catches one that exists but may not be read.
    if (!fs::is_regular_file(p.path, ec) || !std::ifstream(p.path)) throw ConfigError(who + ": cannot open \"" + p.path + "\"");
  }
  // 0, also the value of a missing key, means no periodic update: schedule() then sets no timer.
  p.interval = numberOf(def, "interval", who, kMaxIntervalSeconds, "seconds");
  if (rules) {
    p.behavior = textOf(def, "behavior", who);
    if (p.behavior.empty()) p.behavior = "classical";
    if (!knownBehavior(p.behavior)) throw ConfigError(who + " has unknown behavior \"" + p.behavior + "\"");
    p.format = textOf(def, "format", who);
    if (p.format.empty()) p.format = "yaml";
    if (!knownFormat(p.format)) throw ConfigError(who + " has unknown format \"" + p.format + "\"");
  } else {
    p.filter = textOf(def, "filter", who);
    p.excludeFilter = textOf(def, "exclude-filter", who);
    // takeProxies compiles both filters later and relies on their having passed here.
    if (std::string error = compileFilter(p.filter); !error.empty()) throw ConfigError(who + ": filter: " + error);
    if (std::string error = compileFilter(p.excludeFilter); !error.empty()) throw ConfigError(who + ": exclude-filter: " + error);
    if (const auto it = def.find("override"); it != def.end() && !it->is_null()) {
      if (!it->is_object()) throw ConfigError(who + ": \"override\" must be a mapping");
      p.override = *it;
    }
    if (const auto it = def.find("health-check"); it != def.end() && !it->is_null()) {
      if (!it->is_object()) throw ConfigError(who + ": \"health-check\" must be a mapping");
      const Json& h = *it;
      p.healthCheck = h.value("enable", false) == true;
      p.healthUrl = textOf(h, "url", who + " health-check");
      p.healthInterval = numberOf(h, "interval", who + " health-check", kMaxIntervalSeconds, "seconds");
      p.healthTimeout = numberOf(h, "timeout", who + " health-check", kMaxTimeoutMs, "milliseconds");
    }
  }
  p.updatedAt = kNeverUpdated;
  return p;
}

// Takes decoded proxy maps through the provider's filters and override; throws
// std::runtime_error when none is left.
void takeProxies(Provider& p, std::vector<Json> decoded, const std::vector<std::string>& errors) {
  // Checked when read.
  const NameFilter filter = NameFilter::compile(p.filter), exclude = NameFilter::compile(p.excludeFilter);
  // Built apart from the provider and moved in at the end, so that an exception leaves the proxies
  // it had.
  std::vector<Json> kept;
  for (auto& proxy : decoded) {
    if (!proxy.is_object()) continue;
    const std::string name = proxy.value("name", "");
    if (!filter.matchesAny(name)) continue;
    // The empty test is needed because an empty filter matches every name and would exclude every
    // proxy.
    if (!exclude.empty() && exclude.matchesAny(name)) continue;
    const std::string prefix = p.override.value("additional-prefix", ""), suffix = p.override.value("additional-suffix", "");
    // The filters above saw the name as the provider gives it; the prefix and suffix come after,
    // so a filter cannot match on them. With the prefix "A-", "HK1" is filtered as "HK1" and
    // stored as "A-HK1".
    proxy["name"] = prefix + name + suffix;
    // Only these override keys are applied, and a null one leaves the proxy's own value.
    for (const char* key : {"udp", "skip-cert-verify", "ip-version"})
      if (p.override.contains(key) && !p.override[key].is_null()) proxy[key] = p.override[key];
    kept.push_back(std::move(proxy));
  }
  if (kept.empty()) {
    // Moving elements out does not shrink the vector, so its size still tells content that was
    // filtered away from content that held nothing.
    if (!decoded.empty()) throw std::runtime_error("the filters leave no proxy");
    throw std::runtime_error(errors.empty() ? "the content holds no proxies" : "the content holds no proxies: " + errors.front());
  }
  p.proxies = std::move(kept);
}

// Takes `body` as the provider's content; throws std::runtime_error when it gives nothing.
void takeContent(Provider& p, const std::string& body) {
  if (p.rules) {
    try {
      p.payload = readRuleSet(body, p.format, p.behavior).entries;
    } catch (const RuleSetError& e) {
      // Passed on as a runtime_error, so that callers handle bad rules and bad proxies alike.
      throw std::runtime_error(e.what());
    }
    return;
  }
  std::vector<std::string> errors;
  takeProxies(p, decodeSubscription(body, &errors), errors);
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::error_code ec;
  // The error is not looked at: if the folder is missing, opening the file below fails and is
  // reported there.
  fs::create_directories(fs::path(path).parent_path(), ec);
  // Beside the target, so the rename stays within one folder and replaces the old file in one
  // step.
  const std::string temporary = path + ".part";
  {
    // The inner block closes the stream, flushing its buffer, before the file is renamed.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write \"" + path + "\"");
  }
  // A crash mid-write leaves the previous file whole.
  fs::rename(temporary, path, ec);
  if (ec) throw std::runtime_error("cannot write \"" + path + "\": " + ec.message());
}

std::string fileTime(const std::string& path) {
  std::error_code ec;
  const auto written = fs::last_write_time(path, ec);
  if (ec) return kNeverUpdated;
  return iso8601(std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::file_clock::to_sys(written)));
}

// An inline provider's "payload": proxy maps, or rule entries.
void takeInline(Provider& p, const Json& def) {
  // A missing payload, or one that is no list, is treated as an empty one.
  const Json payload = def.contains("payload") && def["payload"].is_array() ? def["payload"] : Json::array();
  try {
    if (p.rules) {
      std::string text;
      // The entries are joined one to a line, so that the text reader used for files can read them
      // too.
      for (const auto& entry : payload) text += (entry.is_string() ? entry.get<std::string>() : entry.dump()) + "\n";
      p.payload = readRuleSet(text, "text", p.behavior).entries;
    } else {
      takeProxies(p, std::vector<Json>(payload.begin(), payload.end()), {});
    }
    p.updatedAt = nowIso8601();
  } catch (const std::exception& e) {
    // Kept on the provider rather than thrown: a bad payload does not refuse the configuration,
    // and install() reports it.
    p.error = e.what();
  }
}

// A proxy map as the core carries it; none when the core cannot read it.
std::optional<ProxyDef> proxyDefOf(const Json& proxy) {
  try {
    // The proxy is wrapped in a configuration of its own and sent through the normal parser, so a
    // provider's proxies meet the same checks as written ones. JSON serves as the text because
    // YAML reads it.
    Config one = parseConfig(Json{{"proxies", Json::array({proxy})}}.dump());
    if (!one.proxies.empty()) return std::move(one.proxies.front());
  } catch (const ConfigError&) {
  }
  return std::nullopt;
}

MethodError failed(const std::string& name, const std::string& why) {
  return {"provider_failed", "provider \"" + name + "\": " + why, nullptr};
}

}  // namespace

// Proxy providers come before rule providers in the result. Bad definitions throw ConfigError, but
// a bad inline payload only sets that provider's error.
std::vector<Provider> readProviders(const Json& topLevel, const std::string& homeDir) {
  std::vector<Provider> out;
  std::set<std::string> seen[2];
  for (const bool rules : {false, true}) {
    const char* key = rules ? "rule-providers" : "proxy-providers";
    const auto it = topLevel.is_object() ? topLevel.find(key) : topLevel.end();
    if (!topLevel.is_object() || it == topLevel.end() || it->is_null()) continue;
    if (!it->is_object()) throw ConfigError(std::string(key) + " must be a mapping");
    for (const auto& [name, def] : it->items()) {
      out.push_back(readOne(name, def, rules, homeDir));
      // Inline content is taken here because the definition is at hand only now; readContents
      // skips these providers.
      if (out.back().vehicle == "inline") takeInline(out.back(), def);
    }
  }
  return out;
}

// An overlay key replaces the whole value under that key, without merging inside it, except for
// "rules". A document that is no mapping, an empty one included, counts as having no keys.
Json layeredTopLevel(const std::string& baseText, const std::string& overlayText) {
  Json top = yamlTextToJson(baseText);
  if (!top.is_object()) top = Json::object();
  const Json overlay = yamlTextToJson(overlayText);
  if (overlay.is_object())
    for (const auto& [key, value] : overlay.items()) {
      // As the configuration layers: the overlay's rules ahead of the profile's.
      if (key == "rules" && value.is_array() && top.contains(key) && top[key].is_array()) {
        // The overlay's rules [A] over the profile's [B, C] give [A, B, C], so the overlay's are
        // met first.
        Json rules = value;
        for (const Json& rule : top[key]) rules.push_back(rule);
        top[key] = std::move(rules);
        continue;
      }
      top[key] = value;
    }
  return top;
}

// "upload=10; download=20; total=100" gives Upload 10, Download 20, Total 100 and Expire 0.
// Unknown names and parts without "=" are passed over, and null is returned when no counter could
// be read.
Json subscriptionCounters(const std::string& header) {
  Json out = Json::object();
  size_t at = 0;
  while (at < header.size()) {
    const size_t end = std::min(header.find(';', at), header.size());
    const std::string part = header.substr(at, end - at);
    at = end + 1;
    const size_t eq = part.find('=');
    if (eq == std::string::npos) continue;
    std::string key;
    // Dropping the blanks lets the key after "; " match, and lowering it lets "Upload" match as
    // well.
    for (const char c : part.substr(0, eq))
      if (!std::isspace(static_cast<unsigned char>(c))) key += char(std::tolower(static_cast<unsigned char>(c)));
    const char* name = key == "upload" ? "Upload" : key == "download" ? "Download" : key == "total" ? "Total" : key == "expire" ? "Expire" : nullptr;
    if (!name) continue;
    try {
      // stod skips leading blanks and takes fractions and exponents, so "1.5e3" gives 1500. A
      // value that is no number throws, and the counter is treated as missing.
      out[name] = int64_t(std::stod(part.substr(eq + 1)));
    } catch (const std::exception&) {
    }
  }
  if (out.empty()) return nullptr;
  for (const char* name : {"Upload", "Download", "Total", "Expire"})
    if (!out.contains(name)) out[name] = 0;
  return out;
}

Json providerRecord(const Provider& p) {
  const char* vehicle = p.vehicle == "http" ? "HTTP" : p.vehicle == "file" ? "File" : "Inline";
  return {{"name", p.name},
          {"type", p.rules ? "Rule" : "Proxy"},
          {"path", p.path.empty() ? Json(nullptr) : Json(p.path)},
          {"count", p.rules ? p.payload.size() : p.proxies.size()},
          {"subscription-info", p.subscriptionInfo},
          {"vehicle-type", vehicle},
          {"update-at", p.updatedAt},
          {"error", p.error.empty() ? Json(nullptr) : Json(p.error)}};
}

// The flag is shared so that a waiting handler or coroutine can still read it after this object is
// gone.
ProviderSet::ProviderSet(asio::any_io_executor executor, Router& router, std::function<void()> changed)
    : _executor(std::move(executor)), _router(router), _changed(std::move(changed)), _alive(std::make_shared<bool>(true)) {}

ProviderSet::~ProviderSet() {
  *_alive = false;
  // Cancelled waits still run their handlers, with an error code; the handlers return on it before
  // using the object.
  for (auto& t : _timers) t->cancel();
}

// Does both steps in one call. They are separate so that readContents, which may be slow, can run
// away from the loop while install runs on it.
void ProviderSet::load(std::vector<Provider> providers, int64_t defaultTimeoutMs) {
  readContents(providers);
  install(std::move(providers), defaultTimeoutMs);
}

// Works on the list it is given and records failures per provider, so one unreadable file does not
// stop the rest.
void ProviderSet::readContents(std::vector<Provider>& providers) {
  for (auto& p : providers) {
    try {
      if (p.vehicle == "inline") {
        // Read with the configuration.
      } else if (fs::exists(p.path)) {
        // An http provider starts from the file of its last download. If there is none, it gets no
        // error here, and install() fetches it.
        takeContent(p, readTextFile(p.path));
        p.updatedAt = fileTime(p.path);
      } else if (p.vehicle == "file") {
        p.error = "cannot open \"" + p.path + "\"";
      }
    } catch (const std::exception& e) {
      p.error = e.what();
    }
  }
}

// Ends the work of the previous providers before taking the new ones. Updates still under way hold
// the old flag, now false, and drop their results.
void ProviderSet::install(std::vector<Provider> providers, int64_t defaultTimeoutMs) {
  *_alive = false;
  for (auto& t : _timers) t->cancel();
  _timers.clear();
  // A new flag, not the old one set back to true, which would revive coroutines started for the
  // previous list.
  _alive = std::make_shared<bool>(true);
  _defaultTimeoutMs = defaultTimeoutMs;
  _providers = std::move(providers);
  // Collected first and started after the loop, so that no update begins while the list is still
  // being walked.
  std::vector<std::string> stale;
  for (auto& p : _providers) {
    // Reported here, on the loop: the contents were read on the compile worker.
    if (!p.error.empty()) warn(p, p.error);
    const bool missing = p.vehicle != "inline" && p.vehicle != "file" && p.error.empty() && !fs::exists(p.path);
    if (missing) warn(p, "\"" + p.path + "\" is missing; it is downloaded now and serves nothing until then");
    if (p.vehicle != "http") continue;
    std::error_code ec;
    const auto written = fs::last_write_time(p.path, ec);
    // A file whose time cannot be read, a missing one included, counts as old. With an interval of
    // 3600, a file written two hours ago is fetched now; with an interval of 0 an existing file
    // does not age.
    const bool old = ec || (p.interval > 0 && fs::file_time_type::clock::now() - written > std::chrono::seconds(p.interval));
    if (old || !p.error.empty()) stale.push_back(p.name);
    else schedule(p.name);
  }
  for (const auto& name : stale) updateInBackground(name);
  for (const auto& p : _providers)
    if (!p.rules && p.healthCheck) scheduleHealth(p.name);
}

// The rule a rule-set entry stands for, with the RULE-SET rule's target and flags; nothing when
// the entry cannot be read as a rule. Domain entries: "+.x" is x and its subdomains, "*" a
// wildcard, anything else the exact name; ipcidr entries are networks; classical entries are
// rule lines without their target.
static std::optional<Rule> entryRule(const std::string& entry, const std::string& behavior, const Rule& set) {
  std::string text;
  if (behavior == "domain") {
    // With the target PROXY, "+.example.com" becomes "DOMAIN-SUFFIX,example.com,PROXY".
    if (entry.rfind("+.", 0) == 0) text = "DOMAIN-SUFFIX," + entry.substr(2);
    else if (entry.find('*') != std::string::npos) text = "DOMAIN-WILDCARD," + entry;
    else text = "DOMAIN," + entry;
    text += "," + set.target;
  } else if (behavior == "ipcidr") {
    text = "IP-CIDR," + entry + "," + set.target;
  } else {
    // "TYPE,PAYLOAD[,option…]": the target goes after the payload; logic rules keep their
    // parenthesised payload whole.
    size_t comma = entry.find(',');
    if (comma == std::string::npos) return std::nullopt;
    size_t end = comma + 1;
    if (end < entry.size() && entry[end] == '(') {
      // Counts brackets to find the end of the payload, since commas inside it do not separate
      // options. In "AND,((A,x),(B,y))" the depth returns to 0 at the last bracket, and end is
      // left just past it.
      int depth = 0;
      for (; end < entry.size(); ++end) {
        if (entry[end] == '(') ++depth;
        else if (entry[end] == ')' && --depth == 0) { ++end; break; }
      }
    } else {
      end = entry.find(',', end);
      if (end == std::string::npos) end = entry.size();
    }
    text = entry.substr(0, end) + "," + set.target + entry.substr(end);
  }
  try {
    Rule rule = parseRule(text);
    if (rule.kind == RuleKind::ruleSet || rule.kind == RuleKind::match) return std::nullopt;  // no nesting
    // The flags of the RULE-SET rule can only be added to an entry; an entry's own flag is never
    // taken away.
    rule.noResolve = rule.noResolve || set.noResolve;
    rule.src = rule.src || set.src;
    return rule;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Uses the installed providers; the overload taking a list serves callers whose providers are not
// installed yet.
Config ProviderSet::withProviders(Config config, const Json& topLevel) const {
  return withProviders(std::move(config), topLevel, _providers);
}

// The order matters: provider proxies are added first, then the groups pick members from them,
// then rule sets and policy keys are expanded, and the index is rebuilt last. It depends on its
// arguments alone, not on the installed state.
Config ProviderSet::withProviders(Config config, const Json& topLevel, const std::vector<Provider>& providers) {
  // Names a provider's proxy may not take: these, and those of the written proxies and groups
  // added below.
  std::unordered_set<std::string> names = {"DIRECT", "REJECT", "REJECT-DROP", "GLOBAL"};
  names.reserve(config.proxies.size() + config.groups.size() + 4);
  MemberSources sources;
  sources.ownProxies.reserve(config.proxies.size());
  for (const auto& p : config.proxies) {
    names.insert(p.name);
    sources.ownProxies.push_back(p.name);
  }
  for (const auto& g : config.groups) names.insert(g.name);
  // The kind map is filled only if some group excludes kinds, which spares copying every name and
  // type otherwise.
  const bool kindsAsked = std::any_of(config.groups.begin(), config.groups.end(), [](const GroupDef& g) { return !g.options.excludeTypes.empty(); });
  for (const auto& p : providers) {
    if (p.rules) continue;
    auto& list = sources.providers.emplace_back(ProviderMembers{p.name, {}}).names;
    for (const auto& proxy : p.proxies) {
      // A definition the core cannot read stays out; the rest still serve.
      std::optional<ProxyDef> def = proxyDefOf(proxy);
      // The first holder of a name wins: a written proxy over a provider's, an earlier provider
      // over a later one. The one passed over is not listed as a member of its provider either.
      if (!def || !names.insert(def->name).second) continue;
      list.push_back(def->name);
      config.proxies.push_back(std::move(*def));
    }
  }
  if (kindsAsked)
    for (const auto& p : config.proxies) sources.typeOf.emplace(p.name, p.type);
  // Each group's "use" lists, by the group's name (a name that is no text names no group).
  std::unordered_map<std::string, std::vector<std::string>> uses;
  // The "use" lists are taken from the raw document; GroupOptions only records that the key is
  // there.
  if (const auto it = topLevel.is_object() ? topLevel.find("proxy-groups") : topLevel.end();
      topLevel.is_object() && it != topLevel.end() && it->is_array())
    for (const auto& def : *it) {
      if (!def.is_object()) continue;
      const auto name = def.find("name"), use = def.find("use");
      if (name == def.end() || !name->is_string() || use == def.end() || !use->is_array()) continue;
      auto& list = uses[name->get<std::string>()];
      for (const auto& provider : *use)
        if (provider.is_string()) list.push_back(provider.get<std::string>());
    }
  static const std::vector<std::string> none;
  for (auto& g : config.groups) {
    const auto found = uses.find(g.name);
    // Called for every group, even one that gathers nothing, because an empty group gets its
    // fallback member there.
    gatherMembers(g, found != uses.end() ? found->second : none, sources, config.warnings);
  }
  // A RULE-SET rule stands where it is written for its provider's entries, in their order; an
  // unknown or empty set matches nothing.
  if (std::any_of(config.rules.begin(), config.rules.end(), [](const Rule& r) { return r.kind == RuleKind::ruleSet; })) {
    // Each keeps the index it is written at, and an entry its set's name, for the reports.
    std::vector<Rule> rules;
    rules.reserve(config.rules.size());
    for (uint32_t i = 0; i < config.rules.size(); ++i) {
      const Rule& rule = config.rules[i];  // the configuration as read holds them still
      if (rule.kind != RuleKind::ruleSet) {
        rules.push_back(rule);
        // Positions shift as sets are expanded: with rules [A, RULE-SET, B] and a set of three
        // entries, B moves from 2 to 4 but keeps the index 2.
        rules.back().writtenIndex = i;
        continue;
      }
      for (const auto& p : providers)
        if (p.rules && p.name == rule.payload)
          for (const auto& entry : p.payload)
            if (std::optional<Rule> expanded = entryRule(entry, p.behavior, rule)) {
              expanded->fromRuleSet = rule.payload;
              expanded->writtenIndex = i;
              rules.push_back(std::move(*expanded));
            }
    }
    // Expansion can leave much spare capacity, which the configuration would otherwise hold as
    // long as it lives.
    rules.shrink_to_fit();
    config.rules = std::move(rules);
  }
  // A "rule-set:NAME" policy key stands for the domains of that rule provider: a domain set's
  // entries as they are, a classical set's DOMAIN and DOMAIN-SUFFIX rules.
  for (auto* policies : {&config.dns.policy, &config.dns.proxyServerPolicy}) {
    for (auto& policy : *policies) {
      std::vector<std::string> patterns;
      for (auto& pattern : policy.patterns) {
        if (pattern.rfind("rule-set:", 0) != 0) {
          patterns.push_back(std::move(pattern));
          continue;
        }
        // Skips the 9 characters of "rule-set:".
        const std::string name = pattern.substr(9);
        for (const auto& p : providers) {
          if (!p.rules || lowerCopy(p.name) != name) continue;  // policy keys were lower-cased
          for (const auto& entry : p.payload) {
            // A classical entry's payload ends at the next comma (its options follow).
            auto payload = [&](size_t from) { return lowerCopy(entry.substr(from, entry.find(',', from) - from)); };
            // "DOMAIN-SUFFIX," is 14 characters long and "DOMAIN," 7, so the payload starts there:
            // "DOMAIN-SUFFIX,Example.com" gives "+.example.com". Other classical entries, and
            // ipcidr sets, add nothing.
            if (p.behavior == "domain") patterns.push_back(lowerCopy(entry));
            else if (p.behavior == "classical" && entry.rfind("DOMAIN-SUFFIX,", 0) == 0) patterns.push_back("+." + payload(14));
            else if (p.behavior == "classical" && entry.rfind("DOMAIN,", 0) == 0) patterns.push_back(payload(7));
          }
        }
      }
      // A "rule-set:" key is never kept itself, so one whose provider is unknown or empty leaves
      // no pattern.
      policy.patterns = std::move(patterns);
    }
  }
  // The proxies, members and rules have changed since the configuration was read, so its index is
  // built anew.
  config.index();
  return config;
}

void ProviderSet::warn(const Provider& p, const std::string& why) const {
  if (_warn) _warn(std::string(p.rules ? "rule provider" : "proxy provider") + " \"" + p.name + "\": " + why);
}

// The pointer goes into _providers and is good only until install() replaces the list, so a
// coroutine has to look the provider up again after a co_await.
Provider* ProviderSet::find(const std::string& name) {
  for (auto& p : _providers)
    if (p.name == name) return &p;
  return nullptr;
}

Json ProviderSet::list() const {
  Json out = Json::array();
  for (const auto& p : _providers) out.push_back(providerRecord(p));
  return out;
}

Json ProviderSet::get(const std::string& name) const {
  for (const auto& p : _providers)
    if (p.name == name) return providerRecord(p);
  return nullptr;
}

asio::awaitable<void> ProviderSet::takeOffLoop(Provider& next, std::string body) {
  // Without a worker the content is read right here, on the calling executor.
  if (!_worker) {
    takeContent(next, body);
    co_return;
  }
  // Both stay alive in the awaiting frame until the worker is done with them. Named before the
  // co_await: GCC 12 mis-compiles a temporary lambda inside an awaited expression.
  auto work = [&next, &body]() -> asio::awaitable<void> {
    takeContent(next, body);
    co_return;
  };
  // With use_awaitable, an exception thrown on the worker comes out of the co_await, so the
  // caller's catch sees it as if the content had been read in place.
  auto done = asio::co_spawn(_worker, std::move(work), asio::use_awaitable);
  co_await std::move(done);
}

// Fetches or rereads a provider and swaps in the result; a failure is thrown as MethodError. The
// name is taken by value because the coroutine may outlive the caller's text.
asio::awaitable<void> ProviderSet::update(std::string name) {
  const Provider* found = find(name);
  if (!found) throw MethodError{std::string(kNotFound), "no provider named \"" + name + "\"", nullptr};
  if (found->vehicle == "inline") co_return;  // its content is the configuration's
  const auto alive = _alive;
  // A copy, as the provider found may be gone after the first co_await. It also keeps the
  // subscription counters when the new answer has none.
  Provider next = *found;
  std::string failure;
  if (next.vehicle == "file") {
    try {
      co_await takeOffLoop(next, readTextFile(next.path));
      next.updatedAt = nowIso8601();
    } catch (const std::exception& e) {
      failure = e.what();
    }
  } else {
    HttpOptions options;
    options.timeoutMs = kDownloadTimeoutMs;
    options.headers["User-Agent"] = downloadAgent();
    HttpResponse response;
    try {
      response = co_await httpGet(_executor, next.url, std::nullopt, options);
    } catch (const HttpError& e) {
      failure = e.what();
    }
    if (failure.empty() && (response.status < 200 || response.status > 299))
      failure = "the server answered status " + std::to_string(response.status);
    if (failure.empty()) {
      try {
        // Content that cannot be read throws here, before the write, so a bad download does not
        // replace the working file.
        co_await takeOffLoop(next, response.body);
        writeFile(next.path, response.body);
        next.updatedAt = nowIso8601();
        if (const auto it = response.headers.find("subscription-userinfo"); it != response.headers.end())
          next.subscriptionInfo = subscriptionCounters(it->second);
      } catch (const std::exception& e) {
        failure = e.what();
      }
    }
  }
  // Tested before any member is used: if the flag is false, the providers were replaced or this
  // object was destroyed.
  if (!*alive) throw failed(name, "the configuration changed during the update");
  Provider* p = find(name);
  if (!p) throw failed(name, "the configuration changed during the update");
  if (!failure.empty()) {
    p->error = failure;  // the previous content keeps serving
    // A failed download is tried again after the normal interval; without an interval there is no
    // further try.
    if (p->vehicle == "http") schedule(name);
    throw failed(name, failure);
  }
  *p = std::move(next);
  p->error.clear();
  if (p->vehicle == "http") schedule(name);
  // Called after the swap, so that whoever is told finds the new content in place.
  _changed();
  if (!p->rules && p->healthCheck) asio::co_spawn(_executor, checkHealth(name), asio::detached);
}

// Gives a provider its content directly, with no download. As in update(), the work is done on a
// copy, so bad data or a failed write leaves the provider as it was.
void ProviderSet::sideLoad(const std::string& name, const std::string& data) {
  Provider* p = find(name);
  if (!p) throw MethodError{std::string(kNotFound), "no provider named \"" + name + "\"", nullptr};
  Provider next = *p;
  try {
    takeContent(next, data);
    // A downloaded provider keeps what it was given as its file, as if downloaded.
    if (next.vehicle == "http") writeFile(next.path, data);
  } catch (const std::exception& e) {
    throw failed(name, e.what());
  }
  next.updatedAt = nowIso8601();
  next.error.clear();
  *p = std::move(next);
  _changed();
}

// Sets a timer for one update; update() calls this again when it ends, which keeps the cycle
// going.
void ProviderSet::schedule(const std::string& name) {
  const Provider* p = find(name);
  if (!p || p->interval <= 0) return;
  auto timer = std::make_shared<asio::steady_timer>(_executor, std::chrono::seconds(p->interval));
  _timers.push_back(timer);
  // The handler holds the timer, so it stays alive after leaving _timers, and its own copy of the
  // flag, which can be read without this object.
  timer->async_wait([this, name, timer, alive = _alive](const boost::system::error_code& ec) {
    if (ec || !*alive) return;
    std::erase(_timers, timer);
    updateInBackground(name);
  });
}

void ProviderSet::updateInBackground(const std::string& name) {
  asio::co_spawn(
      _executor,
      [this, name]() -> asio::awaitable<void> {
        // Nobody awaits this coroutine, so a failure is caught here and passed on as a warning.
        try {
          co_await update(name);
        } catch (const MethodError& e) {
          // Kept as the provider's error; update() scheduled the next try.
          if (_warn) _warn(e.message);
        }
      },
      asio::detached);
}

// Checks at once and then again after each interval, setting a new timer every round. With an
// interval of 0 there is just this one check.
void ProviderSet::scheduleHealth(const std::string& name) {
  asio::co_spawn(_executor, checkHealth(name), asio::detached);
  const Provider* p = find(name);
  if (!p || p->healthInterval <= 0) return;
  auto timer = std::make_shared<asio::steady_timer>(_executor, std::chrono::seconds(p->healthInterval));
  _timers.push_back(timer);
  timer->async_wait([this, name, timer, alive = _alive](const boost::system::error_code& ec) {
    if (ec || !*alive) return;
    std::erase(_timers, timer);
    scheduleHealth(name);
  });
}

// True means a check was started, not that it passed. False is for an unknown name or a rule
// provider.
bool ProviderSet::checkHealthNow(const std::string& name) {
  const Provider* p = find(name);
  if (!p || p->rules) return false;
  asio::co_spawn(_executor, checkHealth(name), asio::detached);
  return true;
}

asio::awaitable<void> ProviderSet::checkHealth(std::string name) {
  const Provider* p = find(name);
  if (!p || p->healthUrl.empty()) co_return;
  const std::string url = p->healthUrl;
  // A provider without a timeout of its own uses the default given to install().
  const int64_t timeout = p->healthTimeout > 0 ? p->healthTimeout : _defaultTimeoutMs;
  // Copied out first, as an update may replace the provider's proxies while the measurements run.
  std::vector<ProxyDef> proxies;
  for (const auto& proxy : p->proxies)
    if (std::optional<ProxyDef> def = proxyDefOf(proxy)) proxies.push_back(std::move(*def));
  const auto alive = _alive;
  for (auto& def : proxies) {
    // Each member on its own, all at once: one slow proxy does not hold up the others.
    asio::co_spawn(
        _executor,
        [this, def, url, timeout, alive]() -> asio::awaitable<void> {
          const DelayOutcome outcome = co_await measureDelay(_executor, def, url, timeout, _router.config().general.unifiedDelay);
          // By now the configuration may have changed, so the result is recorded only if this
          // object still stands and the router still knows the proxy. The flag comes first, as it
          // guards the use of _router.
          if (*alive && _router.config().proxy(def.name)) _router.recordDelay(def.name, outcome.delay, url, outcome.timedOut, outcome.error);
        },
        asio::detached);
  }
}

// With a url the source is downloaded and stored under the given name; without one the stored file
// is read. Either way it may get a compiled copy beside it, and the answer tells the behavior and
// format found.
asio::awaitable<Json> compileRuleSetFile(asio::any_io_executor executor, std::string homeDir, std::string name,
                                         std::string url) {
  if (homeDir.empty()) throw MethodError{"not_initialized", "ruleSet.compile before core.init", nullptr};
  // The name becomes part of a path, so it must be a single file name: "ads.yaml" passes, "a/b"
  // and ".." do not.
  if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos || name.find('\0') != std::string::npos)
    throw MethodError{std::string(kInvalidArguments), "\"name\" must be a file name", nullptr};
  const std::string path = (fs::path(homeDir) / "providers" / "rules" / name).string();
  std::string bytes, failure;
  if (!url.empty()) {
    HttpOptions options;
    options.timeoutMs = kDownloadTimeoutMs;
    options.headers["User-Agent"] = downloadAgent();
    HttpResponse response;
    try {
      response = co_await httpGet(executor, url, std::nullopt, options);
    } catch (const HttpError& e) {
      failure = e.what();
    }
    if (failure.empty() && (response.status < 200 || response.status > 299))
      failure = "the server answered status " + std::to_string(response.status);
    if (!failure.empty()) throw MethodError{"download_failed", "rule set \"" + name + "\": " + failure, nullptr};
    bytes = std::move(response.body);
  } else {
    bytes = readTextFile(path);
  }
  // The format is judged from the bytes; the caller does not state it.
  const std::string format = sniffRuleSetFormat(bytes);
  RuleSet set;
  try {
    set = readRuleSet(bytes, format, "");
    // Written only once it reads: a broken download never replaces a working file.
    if (!url.empty()) writeFile(path, bytes);
    std::error_code ec;
    // A set that is not classical gets a compiled copy, such as "ads.yaml.mrs" beside "ads.yaml".
    // Input already in that format needs no second file.
    if (format != "mrs" && set.behavior != "classical") writeFile(path + ".mrs", encodeRuleSet(set));
    else if (format != "mrs") fs::remove(path + ".mrs", ec);  // a stale compiled form would shadow the source
  } catch (const RuleSetError& e) {
    // "rule_set_invalid" is the app's "this compiled file cannot be read"; a YAML or text source
    // that does not read answers with its own line and reason instead.
    throw MethodError{format == "mrs" ? "rule_set_invalid" : "rule_set_unreadable",
                      "rule set \"" + name + "\": " + e.what(), nullptr};
  } catch (const std::runtime_error& e) {
    throw MethodError{std::string(kInternal), e.what(), nullptr};
  }
  co_return Json{{"behavior", set.behavior}, {"format", format}};
}

}  // namespace ovplat::core
