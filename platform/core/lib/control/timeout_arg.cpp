#include "platform/core/lib/control/timeout_arg.h"

#include <stdexcept>
#include <string>

#include "platform/core/lib/config/config.h"

namespace ovplat::core {

int64_t timeoutMilliseconds(const Json& value, std::string_view what) {
  const auto refuse = [&] {
    return std::invalid_argument("\"" + std::string(what) + "\" must be a whole number of milliseconds from 1 to " +
                                 std::to_string(kMaxTimeoutMs));
  };
  // Unsigned first: is_number_integer holds for them too, and one past int64's top must not wrap.
  if (value.is_number_unsigned()) {
    const uint64_t n = value.get<uint64_t>();
    if (n < 1 || n > uint64_t(kMaxTimeoutMs)) throw refuse();
    return int64_t(n);
  }
  if (value.is_number_integer()) {
    const int64_t n = value.get<int64_t>();
    if (n < 1 || n > kMaxTimeoutMs) throw refuse();
    return n;
  }
  throw refuse();
}

}  // namespace ovplat::core
