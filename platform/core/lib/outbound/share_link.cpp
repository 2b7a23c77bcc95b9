#include "platform/core/lib/outbound/share_link.h"
#include "platform/core/lib/ascii_text.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <stdexcept>

#include "platform/core/lib/base64.h"
#include "platform/core/lib/config/config.h"

namespace ovplat::core {

namespace {

// A line that cannot be decoded: the text says why.
struct LinkError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::vector<std::string> split(std::string_view s, char by) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    const size_t at = s.find(by, start);
    out.emplace_back(s.substr(start, at - start));
    if (at == std::string_view::npos) return out;
    start = at + 1;
  }
}

std::string join(const Json& list, char by) {
  std::string out;
  for (const auto& item : list) {
    if (!out.empty()) out += by;
    out += item.is_string() ? item.get<std::string>() : item.dump();
  }
  return out;
}

uint16_t parsePort(std::string_view text) {
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535)
    throw LinkError("bad port \"" + std::string(text.substr(0, 16)) + "\"");
  return uint16_t(value);
}

int64_t parseInt(std::string_view text, const char* what) {
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size())
    throw LinkError(std::string("bad ") + what + " \"" + std::string(text.substr(0, 16)) + "\"");
  return value;
}

std::string base64Url(std::string_view bytes) {
  std::string out = base64Encode(bytes);
  for (auto& c : out) c = c == '+' ? '-' : c == '/' ? '_' : c;
  while (!out.empty() && out.back() == '=') out.pop_back();
  return out;
}

std::string unbase64(std::string_view text, const char* what) {
  std::string out;
  if (!base64DecodeLoose(text, out)) throw LinkError(std::string("malformed Base64 in the ") + what);
  return out;
}

struct Uri {
  std::string scheme, user, host, path, fragment;
  bool hasUser = false;
  uint16_t port = 0;
  std::vector<std::pair<std::string, std::string>> query;

  std::string param(const std::string& key) const {
    for (const auto& [k, v] : query)
      if (k == key) return v;
    return {};
  }
  bool has(const std::string& key) const {
    for (const auto& [k, v] : query)
      if (k == key) return true;
    return false;
  }
};

void splitHostPort(std::string_view hostport, Uri& u) {
  std::string_view portText;
  if (!hostport.empty() && hostport.front() == '[') {
    const size_t close = hostport.find(']');
    if (close == std::string_view::npos) throw LinkError("unclosed [ in the host");
    u.host = std::string(hostport.substr(1, close - 1));
    if (close + 1 >= hostport.size() || hostport[close + 1] != ':') throw LinkError("no port");
    portText = hostport.substr(close + 2);
  } else {
    const size_t colon = hostport.rfind(':');
    if (colon == std::string_view::npos) throw LinkError("no port");
    u.host = std::string(hostport.substr(0, colon));
    portText = hostport.substr(colon + 1);
  }
  if (u.host.empty()) throw LinkError("no server");
  u.port = parsePort(portText);
}

Uri parseUri(std::string_view text) {
  Uri u;
  const size_t sep = text.find("://");
  u.scheme = lowerCopy(text.substr(0, sep));
  std::string_view rest = text.substr(sep + 3);
  if (const size_t hash = rest.find('#'); hash != std::string_view::npos) {
    u.fragment = percentDecode(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  if (const size_t q = rest.find('?'); q != std::string_view::npos) {
    for (const auto& pair : split(rest.substr(q + 1), '&')) {
      if (pair.empty()) continue;
      const size_t eq = pair.find('=');
      u.query.emplace_back(percentDecode(pair.substr(0, eq)), eq == std::string::npos ? "" : percentDecode(pair.substr(eq + 1)));
    }
    rest = rest.substr(0, q);
  }
  if (const size_t slash = rest.find('/'); slash != std::string_view::npos) {
    u.path = std::string(rest.substr(slash));
    rest = rest.substr(0, slash);
  }
  if (const size_t at = rest.rfind('@'); at != std::string_view::npos) {
    u.user = std::string(rest.substr(0, at));
    u.hasUser = true;
    rest = rest.substr(at + 1);
  }
  splitHostPort(rest, u);
  return u;
}

Json base(const Uri& u, const char* type) {
  Json p = Json::object();
  p.get_ref<Json::object_t&>().reserve(16);  // no kind carries more keys; spares regrowth
  p["name"] = u.fragment.empty() ? u.host + ":" + std::to_string(u.port) : u.fragment;
  p["type"] = type;
  p["server"] = u.host;
  p["port"] = u.port;
  return p;
}

bool truthy(const std::string& v) { return v == "1" || lowerCopy(v) == "true"; }

// The transport keys shared by vless, trojan and vmess links.
void readTransport(const Uri& u, Json& p) {
  const std::string network = u.param("type");
  if (!network.empty() && network != "tcp") p["network"] = network;
  if (network == "ws" || network == "httpupgrade") {
    Json opts = Json::object();
    if (u.has("path")) opts["path"] = u.param("path");
    if (u.has("host")) opts["headers"] = {{"Host", u.param("host")}};
    p[network == "ws" ? "ws-opts" : "http-upgrade-opts"] = opts;
  } else if (network == "grpc") {
    p["grpc-opts"] = {{"grpc-service-name", u.param("serviceName")}};
  }
  if (u.has("alpn")) p["alpn"] = split(u.param("alpn"), ',');
  if (u.has("fp")) p["client-fingerprint"] = u.param("fp");
  if (truthy(u.param("allowInsecure")) || truthy(u.param("insecure"))) p["skip-cert-verify"] = true;
}

void writeTransport(const Json& p, std::vector<std::pair<std::string, std::string>>& q) {
  const std::string network = p.value("network", "");
  if (!network.empty()) q.emplace_back("type", network);
  const char* optsKey = network == "ws" ? "ws-opts" : network == "httpupgrade" ? "http-upgrade-opts" : nullptr;
  if (optsKey && p.contains(optsKey)) {
    const Json& o = p[optsKey];
    if (o.contains("path")) q.emplace_back("path", o["path"].get<std::string>());
    if (o.contains("headers") && o["headers"].contains("Host")) q.emplace_back("host", o["headers"]["Host"].get<std::string>());
  }
  if (network == "grpc" && p.contains("grpc-opts")) q.emplace_back("serviceName", p["grpc-opts"].value("grpc-service-name", ""));
  if (p.contains("alpn")) q.emplace_back("alpn", join(p["alpn"], ','));
  if (p.contains("client-fingerprint")) q.emplace_back("fp", p["client-fingerprint"].get<std::string>());
  if (p.value("skip-cert-verify", false)) q.emplace_back("allowInsecure", "1");
}

std::string text(const Json& p, const char* key) {
  const auto it = p.find(key);
  if (it == p.end() || it->is_null()) return {};
  if (it->is_string()) return it->get<std::string>();
  return it->dump();
}

std::string hostPort(const Json& p) {
  const std::string server = text(p, "server");
  if (server.empty()) throw LinkError("no server");
  const auto port = p.find("port");
  int64_t value = 0;
  if (port != p.end() && port->is_number_integer()) value = port->get<int64_t>();
  else if (port != p.end() && port->is_string()) value = parseInt(port->get<std::string>(), "port");
  if (value <= 0 || value > 65535) throw LinkError("bad port");
  const bool v6 = server.find(':') != std::string::npos;
  return (v6 ? "[" + server + "]" : server) + ":" + std::to_string(value);
}

std::string withQuery(std::string link, const std::vector<std::pair<std::string, std::string>>& q, const Json& p) {
  for (size_t i = 0; i < q.size(); ++i) link += (i == 0 ? "?" : "&") + percentEncode(q[i].first) + "=" + percentEncode(q[i].second);
  return link + "#" + percentEncode(text(p, "name"));
}

// ss: SIP002 (userinfo Base64 of "cipher:password", or percent-encoded) and the legacy form
// (all of "cipher:password@server:port" in Base64).
Json decodeSs(std::string_view link) {
  std::string_view body = link.substr(5);
  const size_t hash = body.find('#');
  const std::string_view beforeHash = body.substr(0, hash);
  std::string rebuilt;
  if (beforeHash.find('@') == std::string_view::npos) {
    const size_t q = beforeHash.find('?');
    rebuilt = "ss://" + unbase64(beforeHash.substr(0, q), "link") + std::string(q == std::string_view::npos ? "" : beforeHash.substr(q));
    if (hash != std::string_view::npos) rebuilt += std::string(body.substr(hash));
    link = rebuilt;
  }
  const Uri u = parseUri(link);
  if (!u.hasUser) throw LinkError("no cipher and password");
  std::string info = percentDecode(u.user);
  if (info.find(':') == std::string::npos) info = unbase64(u.user, "user info");
  const size_t colon = info.find(':');
  if (colon == std::string::npos || colon == 0) throw LinkError("no cipher and password");
  Json p = base(u, "ss");
  p["cipher"] = info.substr(0, colon);
  p["password"] = info.substr(colon + 1);
  if (const std::string plugin = u.param("plugin"); !plugin.empty()) {
    const auto parts = split(plugin, ';');
    Json opts = Json::object();
    std::string name = parts[0];
    if (name == "obfs-local" || name == "simple-obfs") name = "obfs";
    for (size_t i = 1; i < parts.size(); ++i) {
      const size_t eq = parts[i].find('=');
      const std::string k = parts[i].substr(0, eq), v = eq == std::string::npos ? "" : parts[i].substr(eq + 1);
      if (k == "obfs" || k == "mode") opts["mode"] = v;
      else if (k == "obfs-host" || k == "host") opts["host"] = v;
      else if (k == "path") opts["path"] = v;
      else if (k == "tls") opts["tls"] = true;
      else if (k == "mux") opts["mux"] = truthy(v);
    }
    p["plugin"] = name;
    p["plugin-opts"] = opts;
  }
  if (truthy(u.param("udp"))) p["udp"] = true;
  return p;
}

std::string encodeSs(const Json& p) {
  const std::string cipher = text(p, "cipher"), password = text(p, "password");
  if (cipher.empty()) throw LinkError("no cipher");
  std::vector<std::pair<std::string, std::string>> q;
  if (p.contains("plugin")) {
    const std::string plugin = text(p, "plugin");
    std::string value = plugin == "obfs" ? "obfs-local" : plugin;
    const Json opts = p.value("plugin-opts", Json::object());
    if (opts.contains("mode")) value += std::string(plugin == "obfs" ? ";obfs=" : ";mode=") + text(opts, "mode");
    if (opts.contains("host")) value += std::string(plugin == "obfs" ? ";obfs-host=" : ";host=") + text(opts, "host");
    if (opts.contains("path")) value += ";path=" + text(opts, "path");
    if (opts.value("tls", false)) value += ";tls";
    if (opts.contains("mux")) value += std::string(";mux=") + (opts["mux"].get<bool>() ? "1" : "0");
    q.emplace_back("plugin", value);
  }
  if (p.value("udp", false)) q.emplace_back("udp", "1");
  // A 2022 cipher's user info is percent-encoded, its key being Base64 already.
  const std::string info = cipher.rfind("2022-", 0) == 0 ? percentEncode(cipher) + ":" + percentEncode(password) : base64Url(cipher + ":" + password);
  return withQuery("ss://" + info + "@" + hostPort(p) + (q.empty() ? "" : "/"), q, p);
}

// ssr://Base64(server:port:protocol:cipher:obfs:Base64(password)/?obfsparam=…&protoparam=…&remarks=…)
Json decodeSsr(std::string_view link) {
  const std::string inner = unbase64(link.substr(6), "link");
  const size_t slash = inner.find("/?");
  const std::string mainPart = inner.substr(0, slash);
  const auto parts = split(mainPart, ':');
  if (parts.size() < 6) throw LinkError("an ssr link needs server:port:protocol:cipher:obfs:password");
  const size_t n = parts.size();
  std::string server = parts[0];
  for (size_t i = 1; i + 5 < n; ++i) server += ":" + parts[i];  // an IPv6 server
  Json p = Json::object();
  std::map<std::string, std::string> params;
  if (slash != std::string::npos)
    for (const auto& pair : split(inner.substr(slash + 2), '&')) {
      const size_t eq = pair.find('=');
      if (eq != std::string::npos) params[pair.substr(0, eq)] = unbase64(pair.substr(eq + 1), "ssr parameters");
    }
  const uint16_t port = parsePort(parts[n - 5]);
  p["name"] = params.count("remarks") && !params["remarks"].empty() ? params["remarks"] : server + ":" + std::to_string(port);
  p["type"] = "ssr";
  p["server"] = server;
  p["port"] = port;
  p["cipher"] = parts[n - 3];
  p["password"] = unbase64(parts[n - 1], "password");
  p["protocol"] = parts[n - 4];
  p["obfs"] = parts[n - 2];
  if (params.count("protoparam")) p["protocol-param"] = params["protoparam"];
  if (params.count("obfsparam")) p["obfs-param"] = params["obfsparam"];
  return p;
}

std::string encodeSsr(const Json& p) {
  std::string inner = hostPort(p);
  if (inner.front() == '[') inner = text(p, "server") + inner.substr(inner.rfind(':'));
  inner += ":" + text(p, "protocol") + ":" + text(p, "cipher") + ":" + text(p, "obfs") + ":" + base64Url(text(p, "password"));
  inner += "/?remarks=" + base64Url(text(p, "name"));
  if (p.contains("protocol-param")) inner += "&protoparam=" + base64Url(text(p, "protocol-param"));
  if (p.contains("obfs-param")) inner += "&obfsparam=" + base64Url(text(p, "obfs-param"));
  return "ssr://" + base64Url(inner);
}

Json decodeVmess(std::string_view link) {
  const std::string inner = unbase64(link.substr(8), "link");
  // Read unordered: only looked up, and the sorted form parses faster.
  const nlohmann::json j = nlohmann::json::parse(inner, nullptr, false);
  if (!j.is_object()) throw LinkError("a vmess link must hold a JSON object");
  auto field = [&](const char* key) -> std::string {
    const auto it = j.find(key);
    if (it == j.end() || it->is_null()) return {};
    return it->is_string() ? it->get<std::string>() : it->dump();
  };
  Uri u;
  u.host = field("add");
  if (u.host.empty()) throw LinkError("no server");
  u.port = parsePort(field("port"));
  u.fragment = field("ps");
  Json p = base(u, "vmess");
  p["uuid"] = field("id");
  const std::string aid = field("aid"), scy = field("scy"), sni = field("sni"), net = field("net"), path = field("path");
  p["alterId"] = aid.empty() ? 0 : parseInt(aid, "alterId");
  p["cipher"] = scy.empty() ? "auto" : scy;
  if (field("tls") == "tls") p["tls"] = true;
  if (!sni.empty()) p["servername"] = sni;
  if (!net.empty() && net != "tcp") p["network"] = net;
  if (net == "ws") {
    Json opts = Json::object();
    if (!path.empty()) opts["path"] = path;
    if (const std::string host = field("host"); !host.empty()) opts["headers"] = {{"Host", host}};
    p["ws-opts"] = std::move(opts);
  } else if (net == "grpc") {
    p["grpc-opts"] = {{"grpc-service-name", path}};
  }
  if (const std::string alpn = field("alpn"); !alpn.empty()) p["alpn"] = split(alpn, ',');
  if (const std::string fp = field("fp"); !fp.empty()) p["client-fingerprint"] = fp;
  return p;
}

std::string encodeVmess(const Json& p) {
  const std::string hp = hostPort(p);
  Json j = {{"v", "2"}, {"ps", text(p, "name")}, {"add", text(p, "server")}, {"port", hp.substr(hp.rfind(':') + 1)},
            {"id", text(p, "uuid")}, {"aid", text(p, "alterId").empty() ? "0" : text(p, "alterId")},
            {"scy", text(p, "cipher").empty() ? "auto" : text(p, "cipher")}, {"net", p.value("network", "tcp")},
            {"type", "none"}, {"tls", p.value("tls", false) ? "tls" : ""}};
  if (p.contains("servername")) j["sni"] = text(p, "servername");
  if (p.contains("ws-opts")) {
    j["path"] = text(p["ws-opts"], "path");
    if (p["ws-opts"].contains("headers")) j["host"] = text(p["ws-opts"]["headers"], "Host");
  }
  if (p.contains("grpc-opts")) j["path"] = text(p["grpc-opts"], "grpc-service-name");
  if (p.contains("alpn")) j["alpn"] = join(p["alpn"], ',');
  if (p.contains("client-fingerprint")) j["fp"] = text(p, "client-fingerprint");
  return "vmess://" + base64Encode(j.dump());
}

Json decodeVless(const Uri& u) {
  if (u.user.empty()) throw LinkError("no uuid");
  Json p = base(u, "vless");
  p["uuid"] = percentDecode(u.user);
  const std::string security = u.param("security");
  if (security == "tls" || security == "reality") p["tls"] = true;
  if (u.has("sni")) p["servername"] = u.param("sni");
  if (u.has("flow")) p["flow"] = u.param("flow");
  if (security == "reality") {
    Json opts = {{"public-key", u.param("pbk")}};
    if (u.has("sid")) opts["short-id"] = u.param("sid");
    p["reality-opts"] = opts;
  }
  readTransport(u, p);
  return p;
}

std::string encodeVless(const Json& p) {
  std::vector<std::pair<std::string, std::string>> q = {{"encryption", "none"}};
  const bool reality = p.contains("reality-opts");
  q.emplace_back("security", reality ? "reality" : p.value("tls", false) ? "tls" : "none");
  if (p.contains("servername")) q.emplace_back("sni", text(p, "servername"));
  if (p.contains("flow")) q.emplace_back("flow", text(p, "flow"));
  if (reality) {
    q.emplace_back("pbk", text(p["reality-opts"], "public-key"));
    if (p["reality-opts"].contains("short-id")) q.emplace_back("sid", text(p["reality-opts"], "short-id"));
  }
  writeTransport(p, q);
  return withQuery("vless://" + percentEncode(text(p, "uuid")) + "@" + hostPort(p), q, p);
}

Json decodeTrojan(const Uri& u) {
  if (u.user.empty()) throw LinkError("no password");
  Json p = base(u, "trojan");
  p["password"] = percentDecode(u.user);
  if (u.has("sni") || u.has("peer")) p["sni"] = u.has("sni") ? u.param("sni") : u.param("peer");
  readTransport(u, p);
  return p;
}

std::string encodeTrojan(const Json& p) {
  std::vector<std::pair<std::string, std::string>> q;
  if (p.contains("sni")) q.emplace_back("sni", text(p, "sni"));
  writeTransport(p, q);
  return withQuery("trojan://" + percentEncode(text(p, "password")) + "@" + hostPort(p), q, p);
}

Json decodeHysteria2(const Uri& u) {
  Json p = base(u, "hysteria2");
  p["password"] = percentDecode(u.user);
  if (u.has("sni")) p["sni"] = u.param("sni");
  if (truthy(u.param("insecure"))) p["skip-cert-verify"] = true;
  if (u.has("obfs")) p["obfs"] = u.param("obfs");
  if (u.has("obfs-password")) p["obfs-password"] = u.param("obfs-password");
  if (u.has("pinSHA256")) p["fingerprint"] = u.param("pinSHA256");
  if (u.has("alpn")) p["alpn"] = split(u.param("alpn"), ',');
  return p;
}

std::string encodeHysteria2(const Json& p) {
  std::vector<std::pair<std::string, std::string>> q;
  if (p.contains("sni")) q.emplace_back("sni", text(p, "sni"));
  if (p.value("skip-cert-verify", false)) q.emplace_back("insecure", "1");
  if (p.contains("obfs")) q.emplace_back("obfs", text(p, "obfs"));
  if (p.contains("obfs-password")) q.emplace_back("obfs-password", text(p, "obfs-password"));
  if (p.contains("fingerprint")) q.emplace_back("pinSHA256", text(p, "fingerprint"));
  if (p.contains("alpn")) q.emplace_back("alpn", join(p["alpn"], ','));
  return withQuery("hysteria2://" + percentEncode(text(p, "password")) + "@" + hostPort(p) + (q.empty() ? "" : "/"), q, p);
}

Json decodeTuic(const Uri& u) {
  const std::string info = u.user;
  const size_t colon = info.find(':');
  if (info.empty()) throw LinkError("no uuid");
  Json p = base(u, "tuic");
  p["uuid"] = percentDecode(info.substr(0, colon));
  if (colon != std::string::npos) p["password"] = percentDecode(info.substr(colon + 1));
  if (u.has("congestion_control")) p["congestion-controller"] = u.param("congestion_control");
  if (u.has("udp_relay_mode")) p["udp-relay-mode"] = u.param("udp_relay_mode");
  if (u.has("alpn")) p["alpn"] = split(u.param("alpn"), ',');
  if (u.has("sni")) p["sni"] = u.param("sni");
  if (truthy(u.param("allow_insecure")) || truthy(u.param("insecure"))) p["skip-cert-verify"] = true;
  if (truthy(u.param("disable_sni"))) p["disable-sni"] = true;
  return p;
}

std::string encodeTuic(const Json& p) {
  std::vector<std::pair<std::string, std::string>> q;
  if (p.contains("congestion-controller")) q.emplace_back("congestion_control", text(p, "congestion-controller"));
  if (p.contains("udp-relay-mode")) q.emplace_back("udp_relay_mode", text(p, "udp-relay-mode"));
  if (p.contains("alpn")) q.emplace_back("alpn", join(p["alpn"], ','));
  if (p.contains("sni")) q.emplace_back("sni", text(p, "sni"));
  if (p.value("skip-cert-verify", false)) q.emplace_back("allow_insecure", "1");
  if (p.value("disable-sni", false)) q.emplace_back("disable_sni", "1");
  std::string user = percentEncode(text(p, "uuid"));
  if (p.contains("password")) user += ":" + percentEncode(text(p, "password"));
  return withQuery("tuic://" + user + "@" + hostPort(p), q, p);
}

Json decodeCredentials(const Uri& u, const char* type) {
  Json p = base(u, type);
  if (u.hasUser && !u.user.empty()) {
    // Split before decoding: an encoded ':' belongs to the name.
    std::string user = u.user, password;
    bool hasPassword = false;
    std::string decoded;
    if (u.user.find(':') == std::string::npos && base64DecodeLoose(u.user, decoded) && decoded.find(':') != std::string::npos) {
      const size_t colon = decoded.find(':');
      p["username"] = decoded.substr(0, colon);
      p["password"] = decoded.substr(colon + 1);
    } else {
      const size_t colon = user.find(':');
      if (colon != std::string::npos) {
        password = user.substr(colon + 1);
        user = user.substr(0, colon);
        hasPassword = true;
      }
      p["username"] = percentDecode(user);
      if (hasPassword) p["password"] = percentDecode(password);
    }
  }
  if (u.scheme == "https") p["tls"] = true;
  if (truthy(u.param("allowInsecure"))) p["skip-cert-verify"] = true;
  return p;
}

std::string encodeCredentials(const Json& p, const std::string& scheme) {
  std::string user;
  if (p.contains("username")) {
    user = percentEncode(text(p, "username"));
    if (p.contains("password")) user += ":" + percentEncode(text(p, "password"));
    user += "@";
  }
  std::vector<std::pair<std::string, std::string>> q;
  if (p.value("skip-cert-verify", false)) q.emplace_back("allowInsecure", "1");
  return withQuery(scheme + "://" + user + hostPort(p), q, p);
}

Json decodeWireguard(const Uri& u) {
  Json p = base(u, "wireguard");
  p["private-key"] = percentDecode(u.user);
  if (u.has("publickey")) p["public-key"] = u.param("publickey");
  if (u.has("presharedkey")) p["pre-shared-key"] = u.param("presharedkey");
  for (const auto& address : split(u.param("address"), ',')) {
    const std::string a(trimWhitespace(address));
    if (a.empty()) continue;
    const std::string bare = a.substr(0, a.find('/'));
    p[bare.find(':') != std::string::npos ? "ipv6" : "ip"] = bare;
  }
  if (u.has("mtu")) p["mtu"] = parseInt(u.param("mtu"), "mtu");
  if (u.has("reserved")) {
    Json list = Json::array();
    for (const auto& r : split(u.param("reserved"), ',')) list.push_back(parseInt(trimWhitespace(r), "reserved byte"));
    p["reserved"] = list;
  }
  p["udp"] = true;
  return p;
}

std::string encodeWireguard(const Json& p) {
  std::vector<std::pair<std::string, std::string>> q;
  if (p.contains("public-key")) q.emplace_back("publickey", text(p, "public-key"));
  if (p.contains("pre-shared-key")) q.emplace_back("presharedkey", text(p, "pre-shared-key"));
  std::string address;
  if (p.contains("ip")) address = text(p, "ip") + "/32";
  if (p.contains("ipv6")) address += (address.empty() ? "" : ",") + text(p, "ipv6") + "/128";
  if (!address.empty()) q.emplace_back("address", address);
  if (p.contains("mtu")) q.emplace_back("mtu", text(p, "mtu"));
  if (p.contains("reserved")) q.emplace_back("reserved", join(p["reserved"], ','));
  return withQuery("wireguard://" + percentEncode(text(p, "private-key")) + "@" + hostPort(p) + (q.empty() ? "" : "/"), q, p);
}

Json decodeLink(std::string_view link) {
  const size_t sep = link.find("://");
  const std::string scheme = lowerCopy(link.substr(0, sep));
  if (scheme == "ss") return decodeSs(link);
  if (scheme == "ssr") return decodeSsr(link);
  if (scheme == "vmess") return decodeVmess(link);
  const Uri u = parseUri(link);
  if (scheme == "vless") return decodeVless(u);
  if (scheme == "trojan") return decodeTrojan(u);
  if (scheme == "hysteria2" || scheme == "hy2") return decodeHysteria2(u);
  if (scheme == "tuic") return decodeTuic(u);
  if (scheme == "socks" || scheme == "socks5") return decodeCredentials(u, "socks5");
  if (scheme == "http" || scheme == "https") return decodeCredentials(u, "http");
  if (scheme == "wireguard" || scheme == "wg") return decodeWireguard(u);
  throw LinkError("unsupported link scheme \"" + scheme.substr(0, 32) + "\"");
}

bool isLink(std::string_view s) {
  const size_t sep = s.find("://");
  if (sep == std::string_view::npos || sep == 0 || sep > 16) return false;
  for (char c : s.substr(0, sep))
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

std::vector<Json> yamlProxies(std::string_view body) {
  Json root;
  try {
    root = yamlTextToJson(std::string(body));
  } catch (const ConfigError& e) {
    throw LinkError(std::string("not YAML: ") + e.what());
  }
  if (!root.is_object() || !root.contains("proxies") || !root["proxies"].is_array()) throw LinkError("no \"proxies\" list");
  std::vector<Json> out;
  for (auto& p : root["proxies"]) {
    if (!p.is_object() || !p.contains("name") || !p.contains("type")) throw LinkError("a proxy needs a name and a type");
    out.push_back(std::move(p));
  }
  return out;
}

}  // namespace

std::string percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out += char(hex(text[i + 1]) << 4 | hex(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string percentEncode(std::string_view text) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') out += char(c);
    else {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

bool base64DecodeLoose(std::string_view text, std::string& out) {
  // One pass: white space anywhere, either alphabet, "=" padding only at the end.
  out.resize(text.size() / 4 * 3 + 2);  // written through a pointer, cut to size at the end
  char* to = out.data();
  uint32_t acc = 0;
  int bits = 0;
  size_t symbols = 0;
  bool padding = false;
  for (const char c : text) {
    const int v = kBase64Values[uint8_t(c)];
    if (v == 64) continue;
    if (c == '=') {
      padding = true;
      continue;
    }
    if (v < 0 || padding) {
      out.clear();
      return false;
    }
    ++symbols;
    acc = acc << 6 | uint32_t(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      *to++ = char((acc >> bits) & 0xff);
    }
  }
  out.resize(size_t(to - out.data()));
  if (symbols == 0 || symbols % 4 == 1) {
    out.clear();
    return false;
  }
  return !out.empty();
}

namespace {

// Why a line is refused before it is read; empty when it may be read.
std::string lineRefusal(std::string_view line) {
  if (line.size() > kMaxLinkLine)
    return "line too long (" + std::to_string(line.size()) + " bytes, at most " + std::to_string(kMaxLinkLine) + ")";
  if (line.find('\0') != std::string_view::npos) return "line holds a NUL byte";
  return {};
}

// One trimmed line that isLink() holds: its proxy, or none with the reason in `error`.
std::optional<Json> decodeLinkLine(std::string_view line, std::string& error) {
  error = lineRefusal(line);
  if (!error.empty()) return std::nullopt;
  try {
    Json proxy = decodeLink(line);
    // A percent escape may decode to any bytes; proxies travel as JSON, which holds only UTF-8.
    try {
      (void)proxy.dump();
    } catch (const Json::type_error&) {
      error = "a decoded text is not valid UTF-8";
      return std::nullopt;
    }
    return proxy;
  } catch (const LinkError& e) {
    error = e.what();
  } catch (const std::exception& e) {
    error = std::string("malformed link: ") + e.what();
  }
  return std::nullopt;
}

}  // namespace

DecodedLine decodeShareLine(std::string_view line) {
  DecodedLine result;
  result.error = lineRefusal(line);
  if (!result.error.empty()) return result;
  line = trimWhitespace(line);
  if (line.empty()) return result;
  try {
    if (isLink(line)) {
      std::string error;
      if (std::optional<Json> proxy = decodeLinkLine(line, error)) result.proxies.push_back(std::move(*proxy));
      else result.error = error;
    } else {
      std::vector<std::string> errors;
      result.proxies = decodeSubscription(line, &errors);
      if (result.proxies.empty()) result.error = errors.empty() ? "not a share link" : errors.front();
    }
  } catch (const LinkError& e) {
    result.error = e.what();
  } catch (const std::exception& e) {
    result.error = std::string("malformed link: ") + e.what();
  }
  return result;
}

std::vector<Json> decodeSubscription(std::string_view body, std::vector<std::string>* errors) {
  std::vector<Json> out;
  auto fail = [&](size_t line, const std::string& why) {
    if (errors) errors->push_back("line " + std::to_string(line) + ": " + why);
  };
  if (body.size() > kMaxSubscriptionBody) {
    fail(1, "subscription too large");
    return out;
  }
  const std::string_view trimmed = trimWhitespace(body);
  if (trimmed.empty()) return out;
  if (!isLink(trimmed) && (trimmed.find("proxies:") != std::string_view::npos)) {
    try {
      return yamlProxies(trimmed);
    } catch (const LinkError& e) {
      fail(1, e.what());
      return out;
    }
  }
  std::string decoded;
  std::string_view lines = trimmed;
  if (!isLink(trimmed)) {
    if (!base64DecodeLoose(trimmed, decoded)) {
      fail(1, "neither share links nor Base64 of them");
      return out;
    }
    lines = decoded;
  }
  out.reserve(size_t(std::count(lines.begin(), lines.end(), '\n')) + 1);
  size_t number = 0, start = 0;
  while (start <= lines.size()) {
    size_t end = lines.find('\n', start);
    if (end == std::string_view::npos) end = lines.size();
    ++number;
    const std::string_view line = trimWhitespace(lines.substr(start, end - start));
    start = end + 1;
    if (line.empty()) continue;
    if (!isLink(line)) {
      fail(number, "not a share link");
      continue;
    }
    std::string error;
    if (std::optional<Json> proxy = decodeLinkLine(line, error)) out.push_back(std::move(*proxy));
    else fail(number, error);
  }
  return out;
}

std::string encodeShareLink(const Json& proxy, std::string* error) {
  try {
    if (!proxy.is_object()) throw LinkError("a proxy must be an object");
    const std::string type = text(proxy, "type");
    if (type == "ss") return encodeSs(proxy);
    if (type == "ssr") return encodeSsr(proxy);
    if (type == "vmess") return encodeVmess(proxy);
    if (type == "vless") return encodeVless(proxy);
    if (type == "trojan") return encodeTrojan(proxy);
    if (type == "hysteria2") return encodeHysteria2(proxy);
    if (type == "tuic") return encodeTuic(proxy);
    if (type == "socks5") return encodeCredentials(proxy, "socks5");
    if (type == "http") return encodeCredentials(proxy, proxy.value("tls", false) ? "https" : "http");
    if (type == "wireguard") return encodeWireguard(proxy);
    throw LinkError("no share link form for kind \"" + type + "\"");
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return {};
  }
}

}  // namespace ovplat::core
