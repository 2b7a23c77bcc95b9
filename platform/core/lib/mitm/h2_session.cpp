#include "platform/core/lib/mitm/h2_session.h"

#include <nghttp2/nghttp2.h>

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>

#include "platform/core/lib/config/config.h"

namespace ovplat::core {

namespace asio = boost::asio;

namespace {

constexpr size_t kSendBatch = 64 * 1024;

}  // namespace

H2Session::H2Session(Stream& stream, asio::any_io_executor executor)
    : _stream(stream), _wake(executor, asio::steady_timer::time_point::max()) {}

H2Session::~H2Session() { nghttp2_session_del(_session); }

void H2Session::wake() { _wake.cancel(); }

asio::awaitable<void> H2Session::wait() {
  boost::system::error_code ignored;
  co_await _wake.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
}

asio::awaitable<void> H2Session::flush() {
  if (_writing) {
    _again = true;
    co_return;
  }
  _writing = true;
  std::string out;
  try {
    do {
      _again = false;
      out.clear();
      const uint8_t* data = nullptr;
      ssize_t n = 0;
      while (out.size() < kSendBatch && (n = nghttp2_session_mem_send(_session, &data)) > 0)
        out.append(reinterpret_cast<const char*>(data), size_t(n));
      if (n < 0) _gone = true;
      if (!out.empty()) co_await _stream.writeAll(asio::buffer(out));
      if (out.size() >= kSendBatch) _again = true;
    } while (_again && !_gone);
  } catch (const std::exception&) {
    _gone = true;
  }
  _writing = false;
  wake();
}

asio::awaitable<void> H2Session::pump() {
  co_await flush();
  std::vector<char> buffer(16 * 1024);
  while (!_gone) {
    size_t n = 0;
    try {
      n = co_await _stream.readSome(asio::buffer(buffer));
    } catch (const std::exception&) {
      break;
    }
    const ssize_t used = nghttp2_session_mem_recv(_session, reinterpret_cast<const uint8_t*>(buffer.data()), n);
    if (used < 0) break;
    co_await flush();
    if (!nghttp2_session_want_read(_session) && !nghttp2_session_want_write(_session)) break;
  }
  _gone = true;
  wake();
}

void H2Headers::add(std::string name, std::string value) {
  names.push_back(std::move(name));
  values.push_back(std::move(value));
}

void H2Headers::addMessageHeaders(const HeaderList& headers) {
  static const std::vector<std::string> kHopByHop = {"connection", "keep-alive", "proxy-connection", "transfer-encoding", "upgrade",
                                                     "te", "host"};
  for (const auto& [name, value] : headers) {
    std::string n = lowerCopy(name);
    if (n.empty() || n.front() == ':' || std::find(kHopByHop.begin(), kHopByHop.end(), n) != kHopByHop.end()) continue;
    add(std::move(n), value);
  }
}

std::vector<nghttp2_nv> H2Headers::block() {
  std::vector<nghttp2_nv> nva;
  for (size_t i = 0; i < names.size(); ++i)
    nva.push_back({reinterpret_cast<uint8_t*>(names[i].data()), reinterpret_cast<uint8_t*>(values[i].data()), names[i].size(),
                   values[i].size(), NGHTTP2_NV_FLAG_NONE});
  return nva;
}

}  // namespace ovplat::core
