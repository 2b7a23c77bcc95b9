#include "platform/core/lib/outbound/share_link.h"
#include "platform/core/lib/ascii_text.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <stdexcept>

#include "platform/core/lib/base64.h"
#include "platform/core/lib/config/config.h"
#include "platform/core/lib/outbound/kind.h"
#include "platform/core/lib/outbound/link_parts.h"

namespace ovplat::core {

namespace {

using links::LinkError;
using links::parseUri;
using links::text;
using links::Uri;

Json decodeLink(std::string_view link) {
  const size_t sep = link.find("://");
  const std::string scheme = lowerCopy(link.substr(0, sep));
  // A kind with a form of its own reads the whole link; the others read it as a URI.
  const UpstreamKind* kind = kindOfScheme(scheme);
  if (kind && kind->readLinkText) return kind->readLinkText(link);
  const Uri u = parseUri(link);
  if (kind && kind->readLink) return kind->readLink(u);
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
    if (const UpstreamKind* kind = findKind(type); kind && kind->writeLink) return kind->writeLink(proxy);
    throw LinkError("no share link form for kind \"" + type + "\"");
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return {};
  }
}

}  // namespace ovplat::core
