#pragma once

// The server end of a named pipe: a listening AF_UNIX stream socket (mode 0600, in a 0700
// folder) served by one thread. It admits one client at a time and only a client of its own
// effective uid (SO_PEERCRED); others are closed at once. Frames travel with a 4-byte
// little-endian length before their bytes.

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/error.h"

namespace ovplat::native {

// Frames above this are refused: the connection drops with an error.
inline constexpr uint32_t kMaxPipeFrame = 256u * 1024 * 1024;
// The read buffer's capacity kept once drained, in bytes: room for the usual small frames.
inline constexpr size_t kKeptInbox = 256u * 1024;

struct PipeEvent {
  enum class Kind : uint32_t { connected = 0, message = 1, disconnected = 2, failed = 3 };
  Kind kind = Kind::connected;
  std::optional<uint32_t> peerPid;
  std::string bytes;
  std::optional<std::string> message;
};

class PipeServer final {
public:
  using Listener = std::function<void(const PipeEvent&)>;

  // Binds and listens at the socket path (an existing socket there is replaced).
  static Result<std::unique_ptr<PipeServer>> bind(const std::string& socketPath);
  ~PipeServer();

  // Events go to the listener from the server's thread; those that came before the first
  // listener are delivered to it first, in order.
  void setListener(Listener listener);
  // Queues one frame for the connected client; fails when no client is connected.
  Status send(std::string frame);
  // Stops the thread, drops the client and removes the socket. Idempotent.
  void close();

  const std::string& path() const { return _path; }

private:
  PipeServer(int listenFd, int wakeFd, std::string path);
  void loop();
  void emit(PipeEvent event);
  void dropClient(std::optional<std::string> error);
  bool readClient();
  bool flushClient();
  void wake();

  int _listenFd;
  int _wakeFd;
  std::string _path;
  std::thread _thread;

  std::mutex _mutex;  // guards what follows
  bool _stopping = false;
  int _clientFd = -1;
  std::deque<std::string> _outgoing;  // framed, the front partly written by _written bytes
  size_t _written = 0;
  Listener _listener;
  std::vector<PipeEvent> _pending;

  std::string _inbox;  // server thread only
};

}  // namespace ovplat::native
