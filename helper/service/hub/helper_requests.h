#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ovhelper {

// The largest request body the helper reads.
inline constexpr std::size_t kMaxRequestBody = 4096;

struct StartParams {
  std::string address;
  std::string sessionId;
  bool operator==(const StartParams&) const = default;
};

struct StopParams {
  std::string sessionId;
  bool operator==(const StopParams&) const = default;
};

// Bodies: one JSON value and trailing whitespace only, well-formed UTF-8, either an object
// holding exactly the record's members once each (in any order, all strings) or an array of
// the member values in field order.
std::optional<StartParams> decodeStartParams(std::string_view body);
std::optional<StopParams> decodeStopParams(std::string_view body);

// The value of the ping query's one key `coreSha256`; none when the query holds any other key,
// holds it twice or not at all.
std::optional<std::string> decodePingQuery(std::string_view query);

// Form-URL decoding: "+" is a space, "%" and two hex digits a byte (any other "%" stays), the
// result read as UTF-8 with ill-formed sequences replaced.
std::string formUrlDecode(std::string_view text);

// Whether a header value holds only visible ASCII, space and horizontal tab.
bool isVisibleAscii(std::string_view value);

// Whether a `host` value is a valid URI authority (RFC 3986, no percent escapes outside the
// user information, at most one port colon) whose host names one of the helper's allowed
// hosts, ASCII case ignored; the port plays no part.
bool isAllowedHost(std::string_view host);

// Whether a `content-type` value is the media type application/json, with any parameters.
bool isJsonMediaType(std::string_view value);

}  // namespace ovhelper
