#include "helper/service/hub/helper_requests.h"

#include <arpa/inet.h>

#include <array>
#include <nlohmann/json.hpp>
#include <vector>

#include "helper/service/utf8.h"

namespace ovhelper {

namespace {

constexpr std::array<std::string_view, 3> kAllowedHosts = {"127.0.0.1", "localhost", "HarbexHelperService"};

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isUnreserved(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isSubDelim(char c) { return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos; }

int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

bool isValidUserInfo(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return false;
      i += 2;
    } else if (!isUnreserved(c) && !isSubDelim(c) && c != ':') {
      return false;
    }
  }
  return true;
}

bool isValidPort(std::string_view port) {
  if (port.size() > 5) return false;
  unsigned value = 0;
  for (char c : port) {
    if (!isDigit(c)) return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value <= 65535;
}

bool isValidIpLiteral(std::string_view inside) {
  if (!inside.empty() && (inside[0] == 'v' || inside[0] == 'V')) {
    // IPvFuture: "v" 1*HEXDIG "." 1*( unreserved / sub-delims / ":" )
    size_t dot = inside.find('.');
    if (dot == std::string_view::npos || dot < 2 || dot + 1 == inside.size()) return false;
    for (size_t i = 1; i < dot; ++i) {
      if (!isHex(inside[i])) return false;
    }
    for (char c : inside.substr(dot + 1)) {
      if (!isUnreserved(c) && !isSubDelim(c) && c != ':') return false;
    }
    return true;
  }
  std::string text(inside);
  in6_addr address{};
  return ::inet_pton(AF_INET6, text.c_str(), &address) == 1;
}

// The JSON members of a record, read through the parser's event interface so that duplicate
// and unknown members are seen (the document form keeps only the last of a duplicate).
class StringMembersReader final : public nlohmann::json_sax<nlohmann::json> {
public:
  explicit StringMembersReader(std::vector<std::string_view> names)
      : _names(std::move(names)), _values(_names.size()) {}

  std::optional<std::vector<std::string>> result() const {
    std::vector<std::string> values;
    for (const auto& value : _values) {
      if (!value) return std::nullopt;
      values.push_back(*value);
    }
    return values;
  }

  bool null() override { return false; }
  bool boolean(bool) override { return false; }
  bool number_integer(number_integer_t) override { return false; }
  bool number_unsigned(number_unsigned_t) override { return false; }
  bool number_float(number_float_t, const string_t&) override { return false; }
  bool binary(binary_t&) override { return false; }

  bool string(string_t& value) override {
    if (_depth != 1) return false;
    size_t index;
    if (_inArray) {
      index = _arrayIndex++;
    } else {
      if (!_key) return false;
      index = *std::exchange(_key, std::nullopt);
    }
    if (index >= _values.size() || _values[index]) return false;
    _values[index] = std::move(value);
    return true;
  }

  bool start_object(std::size_t) override {
    if (_depth != 0) return false;
    _depth = 1;
    return true;
  }

  bool key(string_t& name) override {
    for (size_t i = 0; i < _names.size(); ++i) {
      if (_names[i] == name) {
        if (_values[i]) return false;  // given twice
        _key = i;
        return true;
      }
    }
    return false;
  }

  bool end_object() override {
    _depth = 0;
    return true;
  }

  bool start_array(std::size_t) override {
    if (_depth != 0) return false;
    _depth = 1;
    _inArray = true;
    return true;
  }

  bool end_array() override {
    _depth = 0;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
  std::vector<std::string_view> _names;
  std::vector<std::optional<std::string>> _values;
  int _depth = 0;
  bool _inArray = false;
  size_t _arrayIndex = 0;
  std::optional<size_t> _key;
};

std::optional<std::vector<std::string>> decodeStringMembers(std::string_view body,
                                                            std::vector<std::string_view> names) {
  // The parser would skip a byte-order mark, and it takes a NUL byte for the end of the
  // input; JSON text holds neither (a NUL inside a string must be escaped).
  if (!isValidUtf8(body) || body.starts_with("\xEF\xBB\xBF") || body.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  StringMembersReader reader(std::move(names));
  bool ok = false;
  try {
    ok = nlohmann::json::sax_parse(body.begin(), body.end(), &reader, nlohmann::json::input_format_t::json, true);
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
  if (!ok) return std::nullopt;
  return reader.result();
}

}  // namespace

std::optional<StartParams> decodeStartParams(std::string_view body) {
  auto values = decodeStringMembers(body, {"address", "sessionId"});
  if (!values) return std::nullopt;
  return StartParams{std::move((*values)[0]), std::move((*values)[1])};
}

std::optional<StopParams> decodeStopParams(std::string_view body) {
  auto values = decodeStringMembers(body, {"sessionId"});
  if (!values) return std::nullopt;
  return StopParams{std::move((*values)[0])};
}

std::string formUrlDecode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      bytes += ' ';
    } else if (c == '%' && i + 2 < text.size() && isHex(text[i + 1]) && isHex(text[i + 2])) {
      bytes += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      bytes += c;
    }
  }
  return utf8Lossy(bytes);
}

std::optional<std::string> decodePingQuery(std::string_view query) {
  std::optional<std::string> digest;
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view segment = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (segment.empty()) continue;
    size_t eq = segment.find('=');
    std::string key = formUrlDecode(segment.substr(0, eq));
    std::string value = eq == std::string_view::npos ? std::string() : formUrlDecode(segment.substr(eq + 1));
    if (key != "coreSha256" || digest) return std::nullopt;
    digest = std::move(value);
  }
  return digest;
}

bool isVisibleAscii(std::string_view value) {
  for (char c : value) {
    auto b = static_cast<unsigned char>(c);
    if (b != '\t' && (b < 0x20 || b > 0x7e)) return false;
  }
  return true;
}

bool isAllowedHost(std::string_view authority) {
  if (authority.empty()) return false;
  std::string_view rest = authority;
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
    if (!isValidUserInfo(authority.substr(0, at))) return false;
    rest = authority.substr(at + 1);
  }
  std::string_view host;
  std::string_view port;
  bool hasPort = false;
  if (rest.starts_with('[')) {
    size_t close = rest.find(']');
    if (close == std::string_view::npos || !isValidIpLiteral(rest.substr(1, close - 1))) return false;
    host = rest.substr(0, close + 1);
    std::string_view after = rest.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return false;
      hasPort = true;
      port = after.substr(1);
    }
  } else {
    size_t colon = rest.find(':');
    host = rest.substr(0, colon);
    if (colon != std::string_view::npos) {
      hasPort = true;
      port = rest.substr(colon + 1);
    }
    for (char c : host) {
      if (!isUnreserved(c) && !isSubDelim(c)) return false;
    }
  }
  if (hasPort && !isValidPort(port)) return false;
  for (std::string_view allowed : kAllowedHosts) {
    if (equalsIgnoringAsciiCase(host, allowed)) return true;
  }
  return false;
}

bool isJsonMediaType(std::string_view value) {
  auto isTokenChar = [](char c) {
    return isAlpha(c) || isDigit(c) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
  };
  auto isToken = [&](std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
      if (!isTokenChar(c)) return false;
    }
    return true;
  };
  auto trim = [](std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
  };
  size_t semi = value.find(';');
  std::string_view essence = trim(value.substr(0, semi));
  size_t slash = essence.find('/');
  if (slash == std::string_view::npos) return false;
  std::string_view type = essence.substr(0, slash);
  std::string_view subtype = essence.substr(slash + 1);
  if (!isToken(type) || !isToken(subtype)) return false;
  if (!equalsIgnoringAsciiCase(type, "application") || !equalsIgnoringAsciiCase(subtype, "json")) return false;
  // Parameters: name=token or name="quoted string", separated by semicolons.
  std::string_view params = semi == std::string_view::npos ? std::string_view() : value.substr(semi + 1);
  while (!params.empty()) {
    params = trim(params);
    if (params.empty()) break;
    size_t eq = params.find('=');
    if (eq == std::string_view::npos || !isToken(params.substr(0, eq))) return false;
    params.remove_prefix(eq + 1);
    if (params.starts_with('"')) {
      size_t i = 1;
      for (; i < params.size() && params[i] != '"'; ++i) {
        if (params[i] == '\\') ++i;
      }
      if (i >= params.size()) return false;
      params.remove_prefix(i + 1);
      params = trim(params);
      if (!params.empty() && params[0] != ';') return false;
    } else {
      size_t next = params.find(';');
      if (!isToken(trim(params.substr(0, next)))) return false;
      params = next == std::string_view::npos ? std::string_view() : params.substr(next);
    }
    if (!params.empty()) params.remove_prefix(1);  // the ';'
  }
  return true;
}

}  // namespace ovhelper
