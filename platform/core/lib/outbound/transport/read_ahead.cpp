#include "platform/core/lib/outbound/transport/read_ahead.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>

#include <algorithm>
#include <cstring>

namespace ovplat::core {

namespace asio = boost::asio;

asio::awaitable<bool> fillReadAhead(Stream& inner, std::vector<uint8_t>& in, size_t& start, size_t& end, size_t n) {
  if (end - start >= n) co_return true;
  if (start > 0) {
    std::memmove(in.data(), in.data() + start, end - start);
    end -= start;
    start = 0;
  }
  // At least 32 KiB at a time: one read takes a whole TLS record or several frames.
  if (in.size() < std::max<size_t>(n, 32768)) in.resize(std::max<size_t>(n, 32768));
  while (end < n) {
    try {
      end += co_await inner.readSome(asio::buffer(in.data() + end, in.size() - end));
    } catch (const boost::system::system_error& e) {
      if (e.code() == asio::error::eof) co_return false;
      throw;
    }
  }
  co_return true;
}

}  // namespace ovplat::core
