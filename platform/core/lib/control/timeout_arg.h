#pragma once

// Time-outs that calls and options give the core in milliseconds, read with checked
// conversions: JSON numbers of any kind (a float past int64's range, an unsigned one past its
// top) never reach the timers unchecked.

#include <cstdint>
#include <string_view>

#include "platform/core/lib/control/methods.h"

namespace ovplat::core {

// `value` as a whole number of milliseconds from 1 to kMaxTimeoutMs (an hour). Throws
// std::invalid_argument with a text naming `what` and the bounds for anything else.
int64_t timeoutMilliseconds(const Json& value, std::string_view what);

}  // namespace ovplat::core
