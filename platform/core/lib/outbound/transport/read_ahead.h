#pragma once

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/core/lib/outbound/transport/layers.h"

namespace ovplat::core {

// A framing layer's bytes read ahead of what it has decoded: [start, end) of `in` are unread.
// Reads from `inner` until at least `n` are held, moving the unread bytes to the front first;
// false when the inner stream ends before that.
boost::asio::awaitable<bool> fillReadAhead(Stream& inner, std::vector<uint8_t>& in, size_t& start, size_t& end, size_t n);

}  // namespace ovplat::core
