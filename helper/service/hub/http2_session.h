#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "helper/service/hub/helper_routes.h"

struct nghttp2_session;

namespace ovhelper {

// The server side of one cleartext HTTP/2 connection (prior knowledge), independent of the
// transport: bytes in through receive, bytes out through takeOutput. Requests go through the
// helper's routes; a dispatch that blocks goes to the dispatcher, which answers later with
// respond. Not thread-safe: one connection's strand drives it.
class Http2Session final {
public:
  using Dispatcher = std::function<void(std::int32_t streamId, Dispatch dispatch)>;

  static constexpr std::size_t kMaxHeaderBytes = 16384;
  static constexpr std::uint32_t kMaxConcurrentStreams = 100;

  Http2Session(const HelperRoutes& routes, Dispatcher dispatcher);
  ~Http2Session();
  Http2Session(const Http2Session&) = delete;
  Http2Session& operator=(const Http2Session&) = delete;

  // Feeds received bytes (the client preface included); false on a connection error, after
  // which the connection closes once takeOutput has been sent.
  bool receive(std::string_view bytes);
  // Everything ready to send now.
  std::string takeOutput();
  // Answers a stream; ignored when the stream has gone.
  void respond(std::int32_t streamId, const Reply& reply);
  // Sends GOAWAY: streams already begun are finished, no new ones are taken.
  void goAway();
  // False once the connection has nothing more to do.
  bool wantsIo() const;
  std::size_t openStreams() const { return _streams.size(); }

private:
  struct Stream {
    RequestHead head;
    std::size_t headerBytes = 0;
    bool headDone = false;
    bool awaitingBody = false;
    RouteId bodyRoute = RouteId::Logs;
    std::string body;
    bool responded = false;
    std::string response;
    std::size_t responseOffset = 0;
  };

  friend struct Http2SessionCallbacks;

  void headComplete(std::int32_t streamId, Stream& stream, bool endStream);
  void bodyComplete(std::int32_t streamId, Stream& stream);
  void decided(std::int32_t streamId, std::variant<Reply, Dispatch> decision);

  const HelperRoutes& _routes;
  Dispatcher _dispatcher;
  nghttp2_session* _session = nullptr;
  std::map<std::int32_t, Stream> _streams;
  bool _failed = false;
};

// The date in the form of HTTP's Date header.
std::string httpDate();

}  // namespace ovhelper
