#pragma once

// What both ends of an HTTP/2 connection (nghttp2) over a decrypted stream share: one reading
// loop that feeds the session, one writer that sends what the session queued, and a wake-up
// that every coroutine waiting on the connection's state shares. Everything runs on the
// connection's executor.

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>

#include <nghttp2/nghttp2.h>

#include <string>
#include <vector>

#include "platform/core/lib/mitm/capture.h"
#include "platform/core/lib/outbound/transport/stream.h"

namespace ovplat::core {

class H2Session {
public:
  H2Session(const H2Session&) = delete;
  H2Session& operator=(const H2Session&) = delete;

  // True once the peer left or the session ended.
  bool gone() const { return _gone; }

protected:
  H2Session(Stream& stream, boost::asio::any_io_executor executor);
  ~H2Session();

  // Reads the peer until it leaves or the session has nothing more to do; then wakes everyone.
  boost::asio::awaitable<void> pump();
  // Sends what the session has queued; a second caller leaves it to the one already sending.
  boost::asio::awaitable<void> flush();
  // Until the next wake().
  boost::asio::awaitable<void> wait();
  void wake();

  Stream& _stream;
  nghttp2_session* _session = nullptr;
  bool _gone = false;

private:
  boost::asio::steady_timer _wake;
  bool _writing = false, _again = false;
};

// A header block as nghttp2 takes it; the texts stay owned by `names` and `values`.
struct H2Headers {
  std::vector<std::string> names, values;
  void add(std::string name, std::string value);
  // Lower-cased, without the headers that belong to one HTTP/1.1 connection.
  void addMessageHeaders(const HeaderList& headers);
  std::vector<nghttp2_nv> block();
};

}  // namespace ovplat::core
