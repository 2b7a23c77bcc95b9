// The core's share-link decoder on arbitrary bytes: a line or a whole subscription body gives
// proxy maps or per-line errors, never a crash, and whatever it gives can be written as JSON.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/lib/outbound/share_link.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto line = ovplat::core::decodeShareLine(text);
  for (const auto& p : line.proxies) {
    (void)p.dump(-1, ' ', false, ovplat::core::Json::error_handler_t::replace);
    (void)ovplat::core::encodeShareLink(p);
  }
  std::vector<std::string> errors;
  for (const auto& p : ovplat::core::decodeSubscription(text, &errors)) (void)p.dump(-1, ' ', false, ovplat::core::Json::error_handler_t::replace);
  return 0;
}
