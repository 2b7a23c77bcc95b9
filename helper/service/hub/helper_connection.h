#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "helper/service/hub/asio.h"
#include "helper/service/hub/helper_routes.h"

namespace ovhelper {

class Http2Session;
class ConnectionSet;

// What every connection of one server shares.
struct ServingContext {
  const HelperRoutes& routes;
  asio::thread_pool& blocking;
  ConnectionSet& connections;
};

// One accepted, admitted connection: HTTP/1.1 with keep-alive, or HTTP/2 when it opens with
// the client preface. It lives on a strand of its own.
class HelperConnection final : public std::enable_shared_from_this<HelperConnection> {
public:
  // Limits of the HTTP/1.1 side; a request the parser cannot take is answered 400 and the
  // connection closed.
  static constexpr std::size_t kMaxHeaderBytes = 16384;
  static constexpr auto kIdleTimeout = std::chrono::seconds(60);
  static constexpr auto kTransferTimeout = std::chrono::seconds(30);

  // `socket` must run on a strand.
  HelperConnection(asio::ip::tcp::socket socket, ServingContext& context);
  ~HelperConnection();

  void start();
  // Closes at once when idle, else once the request in hand has been answered. Thread-safe.
  void requestClose();

private:
  asio::awaitable<void> run();
  asio::awaitable<void> serveHttp1();
  asio::awaitable<void> serveHttp2();
  asio::awaitable<void> flushHttp2();
  asio::awaitable<void> runStream(std::int32_t streamId, Dispatch dispatch);
  asio::awaitable<Reply> runDispatch(const Dispatch& dispatch);
  // headOnly: the reply to a HEAD request, sent without its body.
  asio::awaitable<bool> writeHttp1(const Reply& reply, unsigned version, bool keepAlive, bool headOnly);
  void closeSocket();

  ServingContext& _context;
  beast::tcp_stream _stream;
  beast::flat_buffer _buffer;
  std::optional<std::uint64_t> _id;
  bool _idle = true;      // waiting for a request, not serving one
  bool _closing = false;  // asked to close
  bool _closed = false;
  std::unique_ptr<Http2Session> _http2;
  bool _writing = false;
  bool _readDone = false;
};

// The live connections of a server, so that its shutdown can close them and wait for them.
class ConnectionSet final {
public:
  // None once closing has begun: the connection must close at once.
  std::optional<std::uint64_t> add(std::weak_ptr<HelperConnection> connection);
  void remove(std::uint64_t id);
  // Asks every connection to close, and every later one to close at once.
  void closeAll();
  void waitUntilEmpty();
  std::size_t size() const;

private:
  mutable std::mutex _mutex;
  std::condition_variable _emptied;
  std::unordered_map<std::uint64_t, std::weak_ptr<HelperConnection>> _live;
  std::uint64_t _next = 1;
  bool _closing = false;
};

}  // namespace ovhelper
