#pragma once

// The head of an HTTP/1.x request from a client of the mixed port, read strictly: a head that
// two readers could frame differently (a request smuggled past the rules) is refused.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ovplat::core {

struct RequestHead {
  std::string method, target, version;
  std::vector<std::pair<std::string, std::string>> headers;  // names as written, values without the spaces around
  // The first value of the header `lowerName`; none when absent.
  std::optional<std::string> header(std::string_view lowerName) const;
};

// `head` runs up to and including the CRLF of its last header line (without the blank line).
// Refused, with the reason in `error`: a bare CR or LF, a request line that is not three parts
// apart by single spaces, a target with spaces or control bytes, a version other than HTTP/1.0
// or 1.1, a header name that is empty or not a token (space before the colon), a folded line,
// control bytes in a value, Content-Length beside Transfer-Encoding, Content-Lengths that
// differ or are not digits, and a Transfer-Encoding whose last coding is not chunked.
std::optional<RequestHead> parseRequestHead(std::string_view head, std::string& error);

// A destination name a client may ask for: 1 to 253 bytes, with no NUL byte.
bool validHostName(std::string_view host);

}  // namespace ovplat::core
