#include "platform/core/lib/mitm/mitm_config.h"
#include "platform/core/lib/ascii_text.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <charconv>

#include "platform/core/lib/config/config.h"
#include "platform/core/lib/mitm/json_program.h"
#include "platform/core/lib/mitm/regex_calls.h"

namespace ovplat::core {

namespace {

std::string at(const YAML::Node& node) {
  const YAML::Mark m = node.Mark();
  return m.is_null() ? std::string() : " (line " + std::to_string(m.line + 1) + ")";
}

HostPattern hostPattern(const std::string& entry, const YAML::Node& node) {
  HostPattern p;
  std::string text = lowerCopy(entry);
  const size_t colon = text.rfind(':');
  // "host:port"; an IPv6 literal needs brackets to carry a port.
  if (colon != std::string::npos && text.find(':') == colon) {
    unsigned value = 0;
    const std::string_view digits = std::string_view(text).substr(colon + 1);
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size() || value == 0 || value > 65535)
      throw ConfigError("mitm hostname \"" + entry + "\" has a bad port" + at(node));
    p.port = uint16_t(value);
    text.resize(colon);
  }
  if (text.size() > 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  if (text.empty()) throw ConfigError("mitm hostname \"" + entry + "\" names no host" + at(node));
  p.glob = text;
  return p;
}

bool flag(const YAML::Node& node, const char* key, bool fallback) {
  const YAML::Node v = node[key];
  if (!v || v.IsNull()) return fallback;
  try {
    return v.as<bool>();
  } catch (const YAML::Exception&) {
    throw ConfigError(std::string("mitm ") + key + " must be a boolean" + at(v));
  }
}

std::vector<std::string> lines(const YAML::Node& node, const char* key) {
  std::vector<std::string> out;
  const YAML::Node v = node[key];
  if (!v || v.IsNull()) return out;
  if (!v.IsSequence()) throw ConfigError(std::string("mitm ") + key + " must be a list" + at(v));
  for (const auto& item : v) {
    if (!item.IsScalar()) throw ConfigError(std::string("mitm ") + key + " entries must be texts" + at(item));
    out.push_back(item.as<std::string>());
  }
  return out;
}

std::regex pattern(const std::string& text, const std::string& line, const YAML::Node& node) {
  try {
    return regexOf(text);
  } catch (const std::regex_error&) {
    throw ConfigError("mitm rewrite \"" + line + "\" has a bad pattern" + at(node));
  }
}

const std::vector<std::string> kUrlActions = {"reject", "reject-200", "reject-img", "reject-dict", "reject-array", "302", "307"};

// "request-head P" and "response-head P" from `fields` at `i`, in that order, each at most once.
HeadConditions headConditions(const std::vector<std::string>& f, size_t& i, const std::string& line, const YAML::Node& node) {
  HeadConditions c;
  if (i + 1 < f.size() && f[i] == "request-head") {
    c.request = pattern(f[i + 1], line, node);
    i += 2;
  }
  if (i + 1 < f.size() && f[i] == "response-head") {
    c.response = pattern(f[i + 1], line, node);
    i += 2;
  }
  return c;
}

// The start every directed rewrite line shares: "http-request" or "http-response", the URL
// pattern, then the optional head conditions. Answers the index of the first field after them.
template <class Rewrite>
size_t readDirectedStart(Rewrite& r, const std::vector<std::string>& f, const std::string& line, const YAML::Node& node) {
  r.line = line;
  r.response = f[0] == "http-response";
  r.url = pattern(f[1], line, node);
  size_t i = 2;
  r.heads = headConditions(f, i, line, node);
  return i;
}

// A file name among the stored module resources: one plain name, never a path.
bool plainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// KEY=VALUE pieces separated by commas outside quotes, brackets, parentheses and braces; a VALUE
// in double quotes loses them (\" inside stands for a quote). None when a quote is left open.
std::optional<std::vector<std::pair<std::string, std::string>>> scriptParams(const std::string& text) {
  std::vector<std::string> pieces(1);
  bool quoted = false, bracket = false;
  int depth = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    std::string& piece = pieces.back();
    if (quoted) {
      if (c == '\\' && i + 1 < text.size() && text[i + 1] == '"') {
        piece += "\\\"";
        ++i;
        continue;
      }
      if (c == '"') quoted = false;
      piece += c;
      continue;
    }
    if (c == '\\' && i + 1 < text.size()) {
      piece += c;
      piece += text[++i];
      continue;
    }
    if (c == '"') quoted = true;
    else if (bracket) bracket = c != ']';
    else if (c == '[') bracket = true;
    else if (c == '(' || c == '{') ++depth;
    else if ((c == ')' || c == '}') && depth > 0) --depth;
    else if (c == ',' && depth == 0) {
      pieces.emplace_back();
      continue;
    }
    piece += c;
  }
  if (quoted) return std::nullopt;
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& piece : pieces) {
    const size_t eq = piece.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    std::string value(trimWhitespace(std::string_view(piece).substr(eq + 1)));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
      for (size_t at; (at = value.find("\\\"")) != std::string::npos;) value.erase(at, 1);
    }
    const std::string key = lowerCopy(trimWhitespace(std::string_view(piece).substr(0, eq)));
    const auto same = std::find_if(out.begin(), out.end(), [&](const auto& kv) { return kv.first == key; });
    if (same != out.end()) same->second = value;
    else out.emplace_back(key, value);
  }
  return out;
}

// A map-local or request-body-mock line: the URL pattern, optionally "request-head" and its
// pattern, then KEY="VALUE" fields. None (with why) for a line that cannot be carried out.
std::optional<LocalData> localData(const std::string& key, const std::string& line, const YAML::Node& node, std::string& why) {
  const auto f = rewriteFields(line);
  if (!f || f->empty()) throw ConfigError("mitm " + key + " \"" + line + "\" is malformed" + at(node));
  LocalData d;
  d.line = line;
  d.url = pattern((*f)[0], line, node);
  size_t i = 1;
  if (i + 1 < f->size() && (*f)[i] == "request-head") {
    d.head = pattern((*f)[i + 1], line, node);
    i += 2;
  }
  d.dataType = "file";
  for (; i < f->size(); ++i) {
    const std::string& field = (*f)[i];
    const size_t eq = field.find('=');
    if (eq == std::string::npos || eq == 0) throw ConfigError("mitm " + key + " \"" + line + "\" is malformed" + at(node));
    const std::string name = lowerCopy(field.substr(0, eq)), value = field.substr(eq + 1);
    if (name == "data-type") d.dataType = lowerCopy(value);
    else if (name == "data") d.data = value;
    else if (name == "status-code") {
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), d.status);
      if (ec != std::errc() || end != value.data() + value.size() || d.status < 100 || d.status > 999)
        throw ConfigError("mitm " + key + " \"" + line + "\" has a bad status-code" + at(node));
    } else if (name == "header") {
      size_t from = 0;
      while (from <= value.size()) {
        const size_t bar = std::min(value.find('|', from), value.size());
        const std::string one = value.substr(from, bar - from);
        const size_t colon = one.find(':');
        if (colon != std::string::npos && colon > 0) {
          std::string v = one.substr(colon + 1);
          while (!v.empty() && v.front() == ' ') v.erase(0, 1);
          d.headers.emplace_back(one.substr(0, colon), v);
        }
        from = bar + 1;
      }
    }
  }
  if (d.dataType != "file" && d.dataType != "text" && d.dataType != "base64" && d.dataType != "tiny-gif") {
    why = "data-type \"" + d.dataType + "\" is not carried out";
    return std::nullopt;
  }
  if (d.dataType == "file" && !plainFileName(d.data)) {
    why = "data \"" + d.data + "\" is not a stored resource's name";
    return std::nullopt;
  }
  return d;
}

// "NAME = type=...,pattern=...,script-path=...,...". None (with why) for a script the core does
// not run on exchanges.
std::optional<ScriptRule> scriptRule(const std::string& line, const YAML::Node& node, std::string& why) {
  const size_t eq = line.find('=');
  const auto params = eq == std::string::npos ? std::nullopt : scriptParams(line.substr(eq + 1));
  if (!params) throw ConfigError("mitm script \"" + line + "\" is malformed" + at(node));
  auto param = [&](const char* k) -> std::optional<std::string> {
    for (const auto& [name, value] : *params)
      if (name == k) return value;
    return std::nullopt;
  };
  ScriptRule s;
  s.line = line;
  s.name = trimWhitespace(std::string_view(line).substr(0, eq));
  const std::string type = lowerCopy(param("type").value_or("generic"));
  if (type == "cron") {
    const std::string expression = param("cronexp").value_or("");
    s.cron = CronSchedule::parse(expression);
    if (!s.cron) {
      why = "cronexp \"" + expression + "\" is not a schedule";
      return std::nullopt;
    }
  } else if (type == "event") {
    s.event = param("event-name").value_or("");
    if (s.event != "network-changed" && s.event != "engine-started" && s.event != "profile-reloaded") {
      why = "event-name \"" + s.event + "\" is not an event the core raises";
      return std::nullopt;
    }
  } else if (type != "http-request" && type != "http-response") {
    why = "scripts of type \"" + type + "\" are not run";
    return std::nullopt;
  }
  s.response = type == "http-response";
  if (s.onExchanges()) {
    const auto url = param("pattern");
    if (!url) throw ConfigError("mitm script \"" + line + "\" has no pattern" + at(node));
    s.url = pattern(*url, line, node);
  }
  if (const auto h = param("request-head")) s.heads.request = pattern(*h, line, node);
  if (const auto h = param("response-head")) s.heads.response = pattern(*h, line, node);
  s.path = param("script-path").value_or("");
  if (!plainFileName(s.path)) {
    why = "script-path \"" + s.path + "\" is not a stored resource's name";
    return std::nullopt;
  }
  s.requiresBody = lowerCopy(param("requires-body").value_or("false")) == "true";
  s.binaryBody = lowerCopy(param("binary-body-mode").value_or("false")) == "true";
  auto integer = [&](const char* k) -> std::optional<int64_t> {
    const auto v = param(k);
    if (!v) return std::nullopt;
    int64_t n = 0;
    const auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), n);
    if (ec != std::errc() || end != v->data() + v->size() || n < 0)
      throw ConfigError(std::string("mitm script \"") + line + "\" has a bad " + k + at(node));
    return n;
  };
  s.maxSize = integer("max-size");
  if (const auto t = integer("timeout"); t && *t > 0) {
    if (*t > kMaxTimeoutMs / 1000)
      throw ConfigError(std::string("mitm script \"") + line + "\": timeout must be at most " + std::to_string(kMaxTimeoutMs / 1000) + " seconds" + at(node));
    s.timeoutMs = *t * 1000;
  }
  if (const auto a = param("argument-json")) {
    s.argument = *a;
    s.argumentJson = true;
  } else if (const auto b = param("argument")) {
    s.argument = *b;
  }
  return s;
}

std::string firstWord(const std::string& line) {
  size_t i = 0;
  return nextRewriteField(line, i).value_or("");
}

// "http-request-jq PATTERN [request-head P] [response-head P] PROGRAM": the program is the rest
// of the line as written, jq text rather than fields.
BodyRewrite jsonRewrite(const std::string& line, const YAML::Node& node) {
  BodyRewrite r;
  r.line = line;
  size_t i = 0;
  r.response = nextRewriteField(line, i) == "http-response-jq";
  const auto url = nextRewriteField(line, i);
  if (!url || url->empty()) throw ConfigError("mitm body-rewrite \"" + line + "\" is malformed" + at(node));
  r.url = pattern(*url, line, node);
  for (const char* key : {"request-head", "response-head"}) {
    size_t next = i;
    if (nextRewriteField(line, next) != key) continue;
    const auto head = nextRewriteField(line, next);
    if (!head) break;
    (std::string_view(key) == "request-head" ? r.heads.request : r.heads.response) = pattern(*head, line, node);
    i = next;
  }
  r.program = unquotedProgram(line.substr(i));
  if (r.program.empty()) throw ConfigError("mitm body-rewrite \"" + line + "\" has no JSON program" + at(node));
  return r;
}

}  // namespace

bool HostPattern::matches(const std::string& lowerHost, uint16_t p) const {
  if (p != port.value_or(443)) return false;
  return wildcardMatch(glob, lowerHost);
}

bool MitmConfig::intercepts(const std::string& host, uint16_t port) const {
  if (!enable || !decryptTls) return false;
  const std::string h = lowerCopy(host);
  for (const auto& p : exclude)
    if (wildcardMatch(p.glob, h) && (!p.port || *p.port == port)) return false;  // an exclusion covers every port
  for (const auto& p : decrypt)
    if (p.matches(h, port)) return true;
  return false;
}

bool MitmConfig::skipsVerify(const std::string& host) const {
  if (skipServerCertVerify) return true;
  const std::string h = lowerCopy(host);
  for (const auto& p : skipVerifyHosts)
    if (wildcardMatch(p.glob, h)) return true;
  return false;
}

std::optional<std::string> nextRewriteField(const std::string& line, size_t& i) {
  while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
  std::string field;
  while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) {
    if (line[i] != '"') {
      field += line[i++];
      continue;
    }
    ++i;
    bool closed = false;
    while (i < line.size()) {
      if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '"') {
        field += '"';
        i += 2;
      } else if (line[i] == '"') {
        ++i;
        closed = true;
        break;
      } else {
        field += line[i++];
      }
    }
    if (!closed) return std::nullopt;
  }
  return field;
}

std::optional<std::vector<std::string>> rewriteFields(const std::string& line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (true) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    if (i == line.size()) return out;
    auto field = nextRewriteField(line, i);
    if (!field) return std::nullopt;
    out.push_back(std::move(*field));
  }
}

MitmConfig readMitmConfig(const YAML::Node& node) {
  MitmConfig c;
  if (node.IsNull()) return c;
  if (!node.IsMap()) throw ConfigError("mitm must be a mapping" + at(node));
  c.enable = flag(node, "enable", false);
  c.skipServerCertVerify = flag(node, "skip-server-cert-verify", false);
  c.autoQuicBlock = flag(node, "auto-quic-block", true);
  c.h2 = flag(node, "h2", false);
  c.decryptTls = flag(node, "decrypt-tls", false);
  if (const YAML::Node f = node["ca-fingerprint"]; f && !f.IsNull()) {
    if (!f.IsScalar()) throw ConfigError("mitm ca-fingerprint must be a text" + at(f));
    c.caFingerprint = f.as<std::string>();
  }
  for (const auto& entry : lines(node, "hostname")) {
    if (entry.empty()) continue;
    if (entry.front() == '-') c.exclude.push_back(hostPattern(entry.substr(1), node["hostname"]));
    else c.decrypt.push_back(hostPattern(entry, node["hostname"]));
  }
  for (const auto& entry : lines(node, "skip-server-cert-verify-hostname"))
    if (!entry.empty()) c.skipVerifyHosts.push_back(hostPattern(entry, node));
  for (const auto& line : lines(node, "url-rewrite")) {
    const auto f = rewriteFields(line);
    if (!f || f->size() < 2) throw ConfigError("mitm url-rewrite \"" + line + "\" is malformed" + at(node["url-rewrite"]));
    UrlRewrite r;
    r.line = line;
    r.url = pattern((*f)[0], line, node["url-rewrite"]);
    std::vector<std::string> rest(f->begin() + 1, f->end());
    if (rest.size() >= 3 && rest[1] == "url-and-header") {
      r.head = pattern(rest[0], line, node["url-rewrite"]);
      r.action = rest[2];
      if (rest.size() > 3) r.replacement = rest[3];
    } else if (rest.size() == 2 && (rest[1] == "302" || rest[1] == "307")) {
      r.replacement = rest[0];
      r.action = rest[1];
    } else {
      r.action = rest[0];
    }
    if (std::find(kUrlActions.begin(), kUrlActions.end(), r.action) == kUrlActions.end() ||
        ((r.action == "302" || r.action == "307") && r.replacement.empty())) {
      c.ignored.push_back("url-rewrite \"" + line + "\": action \"" + r.action + "\" is not carried out");
      continue;
    }
    c.urlRewrites.push_back(std::move(r));
  }
  for (const auto& line : lines(node, "header-rewrite")) {
    const auto f = rewriteFields(line);
    if (!f || f->size() < 3 || ((*f)[0] != "http-request" && (*f)[0] != "http-response"))
      throw ConfigError("mitm header-rewrite \"" + line + "\" is malformed" + at(node["header-rewrite"]));
    HeaderRewrite r;
    const size_t i = readDirectedStart(r, *f, line, node["header-rewrite"]);
    if (i == f->size()) throw ConfigError("mitm header-rewrite \"" + line + "\" is malformed" + at(node["header-rewrite"]));
    r.action = (*f)[i];
    r.args.assign(f->begin() + long(i) + 1, f->end());
    static const std::vector<std::pair<std::string, size_t>> arity = {
        {"header-add", 2}, {"header-del", 1}, {"header-replace", 2}, {"header-replace-regex", 3}, {"header-text-replace", 2}};
    const auto known = std::find_if(arity.begin(), arity.end(), [&](const auto& a) { return a.first == r.action; });
    if (known == arity.end() || r.args.size() != known->second) {
      c.ignored.push_back("header-rewrite \"" + line + "\": action \"" + r.action + "\" is not carried out");
      continue;
    }
    if (r.action == "header-replace-regex") r.valuePattern = pattern(r.args[1], line, node["header-rewrite"]);
    if (r.action == "header-text-replace") r.valuePattern = pattern(r.args[0], line, node["header-rewrite"]);
    c.headerRewrites.push_back(std::move(r));
  }
  for (const auto& line : lines(node, "body-rewrite")) {
    const auto f = rewriteFields(line);
    if (const auto kind = firstWord(line); kind == "http-request-jq" || kind == "http-response-jq") {
      c.bodyRewrites.push_back(jsonRewrite(line, node["body-rewrite"]));
      continue;
    }
    if (!f || f->size() < 4 || ((*f)[0] != "http-request" && (*f)[0] != "http-response"))
      throw ConfigError("mitm body-rewrite \"" + line + "\" is malformed" + at(node["body-rewrite"]));
    BodyRewrite r;
    size_t i = readDirectedStart(r, *f, line, node["body-rewrite"]);
    if (i == f->size() || (f->size() - i) % 2 != 0)
      throw ConfigError("mitm body-rewrite \"" + line + "\" needs pattern and replacement pairs" + at(node["body-rewrite"]));
    for (; i < f->size(); i += 2) r.replacements.emplace_back(pattern((*f)[i], line, node["body-rewrite"]), (*f)[i + 1]);
    c.bodyRewrites.push_back(std::move(r));
  }
  for (const auto& [key, into] : {std::pair{"map-local", &c.mapLocals}, std::pair{"request-body-mock", &c.requestBodyMocks}})
    for (const auto& line : lines(node, key)) {
      std::string why;
      if (auto d = localData(key, line, node[key], why)) into->push_back(std::move(*d));
      else c.ignored.push_back(std::string(key) + " \"" + line + "\": " + why);
    }
  for (const auto& line : lines(node, "script")) {
    std::string why;
    if (auto s = scriptRule(line, node["script"], why)) c.scripts.push_back(std::move(*s));
    else c.ignored.push_back("script \"" + line + "\": " + why);
  }
  if (const YAML::Node l = node["limits"]; l && !l.IsNull()) {
    if (!l.IsMap()) throw ConfigError("mitm limits must be a mapping" + at(l));
    auto number = [&](const char* key, int64_t& into) {
      const YAML::Node v = l[key];
      if (!v || v.IsNull()) return;
      double value = 0;
      try {
        value = v.as<double>();
      } catch (const YAML::Exception&) {
        throw ConfigError(std::string("mitm limits ") + key + " must be a number" + at(v));
      }
      if (value < 0) throw ConfigError(std::string("mitm limits ") + key + " must not be negative" + at(v));
      // Below 2^62: converted without overflow, with room for the sums made of it.
      if (!(value < 0x1p62)) throw ConfigError(std::string("mitm limits ") + key + " is out of range" + at(v));
      into = int64_t(value);
    };
    number("max-body-size", c.limits.maxBodySize);
    number("body-buffer", c.limits.bodyBuffer);
    number("certificate-cache", c.limits.certificateCache);
    number("script-concurrency", c.limits.scriptConcurrency);
    number("script-memory", c.limits.scriptMemory);
    number("capture-entries", c.limits.captureEntries);
    number("capture-bytes", c.limits.captureBytes);
  }
  return c;
}

}  // namespace ovplat::core
