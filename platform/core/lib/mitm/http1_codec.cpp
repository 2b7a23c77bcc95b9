#include "platform/core/lib/mitm/http1_codec.h"
#include "platform/core/lib/ascii_text.h"

#include <algorithm>
#include <charconv>

namespace ovplat::core::http1 {

bool sameName(std::string_view a, std::string_view b) { return a.size() == b.size() && lowerCopy(a) == lowerCopy(b); }

Message parseHead(const std::string& head, int faultStatus) {
  Message m;
  size_t pos = head.find("\r\n");
  m.first = head.substr(0, pos);
  pos += 2;
  while (pos + 2 <= head.size()) {
    const size_t next = head.find("\r\n", pos);
    if (next == pos) break;
    const std::string_view line = std::string_view(head).substr(pos, next - pos);
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) throw HttpFault(faultStatus, "a malformed header line");
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    m.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    pos = next + 2;
  }
  return m;
}

std::string headText(const Message& m) {
  std::string out = m.first + "\r\n";
  for (const auto& [name, value] : m.headers) out += name + ": " + value + "\r\n";
  return out + "\r\n";
}

void removeHeader(HeaderList& headers, std::string_view name) {
  std::erase_if(headers, [&](const auto& h) { return sameName(h.first, name); });
}

bool hasToken(const HeaderList& headers, std::string_view name, std::string_view token) {
  for (const auto& [n, v] : headers)
    if (sameName(n, name) && lowerCopy(v).find(token) != std::string::npos) return true;
  return false;
}

Body requestBody(const HeaderList& headers) {
  if (hasToken(headers, "transfer-encoding", "chunked")) return {Framing::chunked, 0};
  const std::string length = headerValue(headers, "content-length");
  if (length.empty()) return {};
  uint64_t n = 0;
  const auto [end, ec] = std::from_chars(length.data(), length.data() + length.size(), n);
  if (ec != std::errc() || end != length.data() + length.size()) throw HttpFault(400, "a bad Content-Length");
  return {Framing::length, n};
}

Body responseBody(const std::string& method, int status, const HeaderList& headers) {
  if (method == "HEAD" || status == 204 || status == 304 || (status >= 100 && status < 200)) return {};
  if (hasToken(headers, "transfer-encoding", "chunked")) return {Framing::chunked, 0};
  if (!headerValue(headers, "content-length").empty()) {
    Body b = requestBody(headers);
    return b;
  }
  return {Framing::close, 0};
}

const char* reasonOf(int status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 413: return "Content Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "";
  }
}

void setHeader(HeaderList& headers, const std::string& name, const std::string& value) {
  removeHeader(headers, name);
  headers.emplace_back(name, value);
}

HeaderList withFraming(HeaderList headers, const HeaderList& carried) {
  removeHeader(headers, "content-length");
  removeHeader(headers, "transfer-encoding");
  for (const auto& h : carried)
    if (sameName(h.first, "content-length") || sameName(h.first, "transfer-encoding")) headers.push_back(h);
  return headers;
}

asio::awaitable<std::string> nextPiece(Reader& from, BodyCursor& c) {
  if (c.done) co_return std::string();
  const Framing framing = c.body.framing;
  if (framing == Framing::none) {
    c.done = true;
    co_return std::string();
  }
  if (framing == Framing::length || framing == Framing::close) {
    if (!c.started) {
      c.started = true;
      c.left = c.body.length;
    }
    if (framing == Framing::length && c.left == 0) {
      c.done = true;
      co_return std::string();
    }
    std::string piece = co_await from.some(framing == Framing::close ? kChunk : size_t(std::min<uint64_t>(c.left, kChunk)));
    if (piece.empty()) {
      if (framing == Framing::length) throw HttpFault(502, "the stream ended inside a body");
      c.done = true;
    }
    if (framing == Framing::length) c.left -= piece.size();
    co_return piece;
  }
  if (c.left == 0) {
    if (c.afterChunk) {
      const std::string crlf = co_await from.line();
      if (!crlf.empty()) throw HttpFault(400, "a chunk is longer than its size");
    }
    const std::string sizeLine = co_await from.line();
    const std::string sizeText = sizeLine.substr(0, sizeLine.find(';'));
    uint64_t size = 0;
    const auto [end, ec] = std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), size, 16);
    if (sizeText.empty() || ec != std::errc()) throw HttpFault(400, "a malformed chunk size");
    if (size == 0) {
      // Trailers are read and dropped; the chunked body ends with a blank line.
      while (true) {
        const std::string trailer = co_await from.line();
        if (trailer.empty()) break;
      }
      c.done = true;
      co_return std::string();
    }
    c.left = size;
    c.afterChunk = true;
  }
  std::string piece = co_await from.some(size_t(std::min<uint64_t>(c.left, kChunk)));
  if (piece.empty()) throw HttpFault(502, "the stream ended inside a chunk");
  c.left -= piece.size();
  co_return piece;
}

}  // namespace ovplat::core::http1
