/*
 * Takes share links apart and puts them together for the upstream kinds. Reading goes from
 * parseUri to a Uri, then through base, which starts the proxy map, to helpers that add
 * credentials or transport keys. Writing goes the other way: the helpers collect query pairs from
 * the map, and withQuery encodes them and appends the name. Values are percent-encoded only when
 * the link is assembled, so the collected pairs must be plain text. Bad input is reported by
 * throwing LinkError.
 */
#include "platform/core/lib/outbound/link_parts.h"
#include "platform/core/lib/ascii_text.h"

#include <charconv>

#include "platform/core/lib/base64.h"
#include "platform/core/lib/outbound/share_link.h"

namespace ovplat::core::links {

namespace {

// Takes the brackets off an IPv6 host, which hostPort puts back when writing. Both forms require a
// port: "[::1]:443" gives "::1" and 443, while "[::1]" throws.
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

}  // namespace

// Keeps empty pieces: "a,,b" gives three, and an empty text gives one empty piece.
std::vector<std::string> split(std::string_view s, char by) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    const size_t at = s.find(by, start);
    // After the last separator `at` is npos, and substr cuts the oversized count to what is left.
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

// The whole text must be digits from 1 to 65535: "443x", "+443" and "0" are refused. The error
// quotes at most 16 characters of the text.
uint16_t parsePort(std::string_view text) {
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535)
    throw LinkError("bad port \"" + std::string(text.substr(0, 16)) + "\"");
  return uint16_t(value);
}

// As strict as parsePort about trailing characters, but takes negative numbers and zero.
int64_t parseInt(std::string_view text, const char* what) {
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size())
    throw LinkError(std::string("bad ") + what + " \"" + std::string(text.substr(0, 16)) + "\"");
  return value;
}

// The URL alphabet without padding, as '+', '/' and '=' have meanings of their own in a link.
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
      // Split before decoding, so an encoded '&' or '=' stays in its value. A key without '=' gets
      // an empty value, which has() and param() callers see as plain text.
      u.query.emplace_back(percentDecode(pair.substr(0, eq)), eq == std::string::npos ? "" : percentDecode(pair.substr(eq + 1)));
    }
    rest = rest.substr(0, q);
  }
  // Cut before the user part is looked for, so a '/' in a password has to be percent-encoded in
  // the link.
  if (const size_t slash = rest.find('/'); slash != std::string_view::npos) {
    u.path = std::string(rest.substr(slash));
    rest = rest.substr(0, slash);
  }
  if (const size_t at = rest.rfind('@'); at != std::string_view::npos) {
    // Left encoded: decodeCredentials must tell a separating ':' from an encoded one.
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
  // A link without a fragment is named after its address, such as "example.com:443".
  p["name"] = u.fragment.empty() ? u.host + ":" + std::to_string(u.port) : u.fragment;
  p["type"] = type;
  p["server"] = u.host;
  p["port"] = u.port;
  return p;
}

bool truthy(const std::string& v) { return v == "1" || lowerCopy(v) == "true"; }

// Plain "tcp" adds no "network" key, while a network unknown here is kept by name without options.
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
  // Both spellings of the flag are read; writeTransport writes only "allowInsecure".
  if (truthy(u.param("allowInsecure")) || truthy(u.param("insecure"))) p["skip-cert-verify"] = true;
}

// The counterpart of readTransport; it appends to `q`, so pairs the caller put there stay in
// front.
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

// Numbers and booleans come back as their JSON text, so a password given as 12345 becomes "12345";
// a missing or null key gives an empty string.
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
  // Stays 0 for a missing port or one of another type, which the range check then refuses. The
  // 64-bit value is checked before any narrowing, so 65537 cannot pass as 1.
  int64_t value = 0;
  if (port != p.end() && port->is_number_integer()) value = port->get<int64_t>();
  else if (port != p.end() && port->is_string()) value = parseInt(port->get<std::string>(), "port");
  if (value <= 0 || value > 65535) throw LinkError("bad port");
  const bool v6 = server.find(':') != std::string::npos;
  return (v6 ? "[" + server + "]" : server) + ":" + std::to_string(value);
}

// The first pair gets '?', the others '&'. The '#' is written even when the name is empty.
std::string withQuery(std::string link, const std::vector<std::pair<std::string, std::string>>& q, const Json& p) {
  for (size_t i = 0; i < q.size(); ++i) link += (i == 0 ? "?" : "&") + percentEncode(q[i].first) + "=" + percentEncode(q[i].second);
  return link + "#" + percentEncode(text(p, "name"));
}

Json decodeCredentials(const Uri& u, const char* type) {
  Json p = base(u, type);
  if (u.hasUser && !u.user.empty()) {
    // Split before decoding: an encoded ':' belongs to the name.
    std::string user = u.user, password;
    bool hasPassword = false;
    std::string decoded;
    // Two forms are accepted: "dXNlcjpwYXNz" decodes to "user:pass" and is split there. A plain
    // name may happen to be valid Base64 too, so the decoded text counts only if it has a colon.
    if (u.user.find(':') == std::string::npos && base64DecodeLoose(u.user, decoded) && decoded.find(':') != std::string::npos) {
      const size_t colon = decoded.find(':');
      p["username"] = decoded.substr(0, colon);
      p["password"] = decoded.substr(colon + 1);
    } else {
      const size_t colon = user.find(':');
      if (colon != std::string::npos) {
        password = user.substr(colon + 1);
        user = user.substr(0, colon);
        // Keeps "name:" (an empty password) apart from "name" (no password key).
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

// A password is written only along with a username.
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

}  // namespace ovplat::core::links
