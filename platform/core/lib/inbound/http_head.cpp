#include "platform/core/lib/inbound/http_head.h"
#include "platform/core/lib/ascii_text.h"

#include "platform/core/lib/config/config.h"

namespace ovplat::core {

namespace {

bool tokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool token(std::string_view s) {
  if (s.empty()) return false;
  for (const char c : s)
    if (!tokenChar(c)) return false;
  return true;
}

bool digits(std::string_view s) {
  if (s.empty()) return false;
  for (const char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::optional<std::string> RequestHead::header(std::string_view lowerName) const {
  for (const auto& [name, value] : headers)
    if (lowerCopy(name) == lowerName) return value;
  return std::nullopt;
}

std::optional<RequestHead> parseRequestHead(std::string_view head, std::string& error) {
  auto refuse = [&](std::string why) -> std::optional<RequestHead> {
    error = std::move(why);
    return std::nullopt;
  };
  for (size_t i = 0; i < head.size(); ++i) {
    if (head[i] == '\r' && (i + 1 == head.size() || head[i + 1] != '\n')) return refuse("a bare CR in the head");
    if (head[i] == '\n' && (i == 0 || head[i - 1] != '\r')) return refuse("a bare LF in the head");
  }
  if (head.size() < 2 || head.substr(head.size() - 2) != "\r\n") return refuse("the head does not end its line");
  RequestHead out;
  size_t pos = head.find("\r\n");
  const std::string_view line = head.substr(0, pos);
  const size_t sp1 = line.find(' ');
  const size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
  if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos) return refuse("a malformed request line");
  out.method = std::string(line.substr(0, sp1));
  out.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
  out.version = std::string(line.substr(sp2 + 1));
  if (!token(out.method)) return refuse("a malformed method");
  if (out.target.empty()) return refuse("an empty request target");
  for (const char c : out.target)
    if (uint8_t(c) <= 0x20 || c == 0x7f) return refuse("control bytes in the request target");
  if (out.version != "HTTP/1.1" && out.version != "HTTP/1.0") return refuse("an unsupported version");
  for (pos += 2; pos < head.size();) {
    const size_t next = head.find("\r\n", pos);
    const std::string_view header = head.substr(pos, next - pos);
    pos = next + 2;
    if (header.empty()) return refuse("an empty header line");
    if (header.front() == ' ' || header.front() == '\t') return refuse("a folded header line");
    const size_t colon = header.find(':');
    if (colon == std::string_view::npos || !token(header.substr(0, colon))) return refuse("a malformed header name");
    const std::string_view value = trimBlanks(header.substr(colon + 1));
    for (const char c : value)
      if ((uint8_t(c) < 0x20 && c != '\t') || c == 0x7f) return refuse("control bytes in a header value");
    out.headers.emplace_back(std::string(header.substr(0, colon)), std::string(value));
  }
  // The body's framing: exactly one reading of it.
  std::optional<std::string> length;
  std::string codings;
  bool chunkedLast = false;  // the coding read last was chunked
  for (const auto& [name, value] : out.headers) {
    const std::string lower = lowerCopy(name);
    if (lower == "content-length") {
      // "5, 5" is one length written twice; anything else that differs is two.
      for (size_t at = 0; at <= value.size();) {
        const size_t comma = std::min(value.find(',', at), value.size());
        const std::string_view one = trimBlanks(std::string_view(value).substr(at, comma - at));
        if (!digits(one)) return refuse("a malformed Content-Length");
        if (length && *length != one) return refuse("differing Content-Lengths");
        length = std::string(one);
        at = comma + 1;
      }
    } else if (lower == "transfer-encoding") {
      codings += codings.empty() ? value : "," + value;
    }
  }
  if (!codings.empty()) {
    if (length) return refuse("Content-Length beside Transfer-Encoding");
    if (out.version == "HTTP/1.0") return refuse("Transfer-Encoding in an HTTP/1.0 request");
    // Chunked once, and last: else the body's end is the connection's.
    for (size_t at = 0; at <= codings.size();) {
      const size_t comma = std::min(codings.find(',', at), codings.size());
      const bool chunked = lowerCopy(trimBlanks(std::string_view(codings).substr(at, comma - at))) == "chunked";
      if (chunkedLast) return refuse("a coding after chunked");
      chunkedLast = chunked;
      at = comma + 1;
    }
    if (!chunkedLast) return refuse("a Transfer-Encoding that does not end in chunked");
  }
  return out;
}

bool validHostName(std::string_view host) {
  return !host.empty() && host.size() <= 253 && host.find('\0') == std::string_view::npos;
}

}  // namespace ovplat::core
