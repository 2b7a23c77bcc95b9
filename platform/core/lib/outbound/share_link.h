#pragma once

// Share links: the URI forms that proxies travel in, decoded to and encoded from the core's
// proxy maps (the keys of a "proxies" entry). ss:// (SIP002 and the legacy Base64 form),
// ssr://, vmess:// (Base64 JSON), vless://, trojan://, hysteria2:// and hy2://, tuic://,
// socks:// (socks5://), http:// and https://, wireguard:// (wg://). A line that is none of
// these may be a Base64 subscription body of such lines, or Clash YAML with "proxies".

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/lib/control/methods.h"

namespace ovplat::core {

// Longest line taken; longer ones are refused before any decoding.
inline constexpr size_t kMaxLinkLine = 64 * 1024;
// Longest subscription body taken as a whole.
inline constexpr size_t kMaxSubscriptionBody = 32 * 1024 * 1024;

struct DecodedLine {
  std::vector<Json> proxies;
  std::string error;  // why the line gave nothing; empty for a blank line or success
};

DecodedLine decodeShareLine(std::string_view line);
// A whole subscription body: Clash YAML, Base64 of lines, or plain lines. The proxies of every
// line in order; each failed line's error in `errors` as "line N: why".
std::vector<Json> decodeSubscription(std::string_view body, std::vector<std::string>* errors = nullptr);

// The link of one proxy map; empty with `error` set when its kind or fields have no link form.
std::string encodeShareLink(const Json& proxy, std::string* error = nullptr);

std::string percentDecode(std::string_view text);
std::string percentEncode(std::string_view text);
// Standard or URL-safe alphabet, padding optional, white space skipped. False on bad input.
bool base64DecodeLoose(std::string_view text, std::string& out);

}  // namespace ovplat::core
