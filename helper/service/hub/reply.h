#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/os/error.h"

namespace ovhelper {

// The header that marks replies of this protocol's version.
inline constexpr std::string_view kProtocolHeader = "x-harbex-helper-protocol";
inline constexpr std::string_view kProtocolVersion = "8";
inline constexpr std::string_view kJsonType = "application/json";
inline constexpr std::string_view kTextType = "text/plain; charset=utf-8";

// One reply of the helper. Header names are lower-case. The server adds the body's length and
// the date; closeConnection asks it to close the connection after this reply ("connection:
// close" on HTTP/1.1, GOAWAY on HTTP/2).
struct Reply {
  unsigned status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool closeConnection = false;

  std::optional<std::string> header(std::string_view name) const;
  bool operator==(const Reply&) const = default;
};

// A JSON string with the standard escapes; ill-formed UTF-8 is replaced by U+FFFD.
std::string jsonString(std::string_view text);

Reply jsonReply(unsigned status, std::string serialisedObject);
// A JSON reply whose body is the error object {"code","message","details":{"osError"}}, the
// details only when there is an OS error number.
Reply errorReply(unsigned status, std::string_view code, std::string_view message,
                 std::optional<std::int32_t> osError = std::nullopt);
Reply textReply(unsigned status, std::string text);
// The replies of the route "ping": 200 with the helper's path, or 409 with the error's text;
// both carry the protocol header.
Reply pingReply(const ovplat::Result<std::filesystem::path>& pathOrError);

}  // namespace ovhelper
