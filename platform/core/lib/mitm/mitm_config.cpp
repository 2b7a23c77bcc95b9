#include "platform/core/lib/mitm/mitm_config.h"

#include <yaml-cpp/yaml.h>

#include <charconv>

#include "platform/core/lib/config.h"

namespace ovplat::core {

namespace {

std::string at(const YAML::Node& node) {
  const YAML::Mark m = node.Mark();
  return m.is_null() ? std::string() : " (line " + std::to_string(m.line + 1) + ")";
}

std::string lower(std::string s) {
  for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

HostPattern hostPattern(const std::string& entry, const YAML::Node& node) {
  HostPattern p;
  std::string text = lower(entry);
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
    return std::regex(text, std::regex::ECMAScript);
  } catch (const std::regex_error&) {
    throw ConfigError("mitm rewrite \"" + line + "\" has a bad pattern" + at(node));
  }
}

const std::vector<std::string> kUrlActions = {"reject", "reject-200", "reject-img", "reject-dict", "reject-array", "302", "307"};

}  // namespace

bool HostPattern::matches(const std::string& lowerHost, uint16_t p) const {
  if (p != port.value_or(443)) return false;
  return wildcardMatch(glob, lowerHost);
}

bool MitmConfig::intercepts(const std::string& host, uint16_t port) const {
  if (!enable || !decryptTls) return false;
  const std::string h = lower(host);
  for (const auto& p : exclude)
    if (wildcardMatch(p.glob, h) && (!p.port || *p.port == port)) return false;  // an exclusion covers every port
  for (const auto& p : decrypt)
    if (p.matches(h, port)) return true;
  return false;
}

bool MitmConfig::skipsVerify(const std::string& host) const {
  if (skipServerCertVerify) return true;
  const std::string h = lower(host);
  for (const auto& p : skipVerifyHosts)
    if (wildcardMatch(p.glob, h)) return true;
  return false;
}

std::optional<std::vector<std::string>> rewriteFields(const std::string& line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (true) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    if (i == line.size()) return out;
    std::string field;
    if (line[i] == '"') {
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
    } else {
      while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) field += line[i++];
    }
    out.push_back(std::move(field));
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
    r.line = line;
    r.response = (*f)[0] == "http-response";
    r.url = pattern((*f)[1], line, node["header-rewrite"]);
    size_t i = 2;
    if (f->size() > 4 && (*f)[2] == "request-head") {
      r.head = pattern((*f)[3], line, node["header-rewrite"]);
      i = 4;
    }
    r.action = (*f)[i];
    r.args.assign(f->begin() + long(i) + 1, f->end());
    static const std::vector<std::pair<std::string, size_t>> arity = {
        {"header-add", 2}, {"header-del", 1}, {"header-replace", 2}, {"header-replace-regex", 3}, {"header-text-replace", 2}};
    const auto known = std::find_if(arity.begin(), arity.end(), [&](const auto& a) { return a.first == r.action; });
    if (known == arity.end() || r.args.size() != known->second) {
      c.ignored.push_back("header-rewrite \"" + line + "\": action \"" + r.action + "\" is not carried out");
      continue;
    }
    if (r.action == "header-replace-regex") pattern(r.args[1], line, node["header-rewrite"]);
    if (r.action == "header-text-replace") pattern(r.args[0], line, node["header-rewrite"]);
    c.headerRewrites.push_back(std::move(r));
  }
  for (const char* key : {"body-rewrite", "map-local", "request-body-mock", "script"})
    for (const auto& line : lines(node, key)) c.ignored.push_back(std::string(key) + " \"" + line + "\" is not carried out yet");
  if (const YAML::Node l = node["limits"]; l && !l.IsNull()) {
    if (!l.IsMap()) throw ConfigError("mitm limits must be a mapping" + at(l));
    auto number = [&](const char* key, int64_t& into) {
      const YAML::Node v = l[key];
      if (!v || v.IsNull()) return;
      try {
        into = int64_t(v.as<double>());
      } catch (const YAML::Exception&) {
        throw ConfigError(std::string("mitm limits ") + key + " must be a number" + at(v));
      }
      if (into < 0) throw ConfigError(std::string("mitm limits ") + key + " must not be negative" + at(v));
    };
    number("max-body-size", c.limits.maxBodySize);
    number("body-buffer", c.limits.bodyBuffer);
    number("certificate-cache", c.limits.certificateCache);
    number("capture-entries", c.limits.captureEntries);
    number("capture-bytes", c.limits.captureBytes);
  }
  return c;
}

}  // namespace ovplat::core
