#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "helper/service/hub/asio.h"
#include "helper/service/hub/helper_log.h"
#include "helper/service/hub/helper_routes.h"
#include "helper/service/shutdown_signal.h"
#include "platform/os/peer_account.h"
#include "platform/os/registry_store.h"
#include "platform/os/service_host.h"

namespace ovhelper {

// The helper's multi-threaded asynchronous runtime: serving threads running an io_context,
// and a fixed pool of long-lived threads for blocking work (cores are launched from them, and
// a core's parent-death signal is tied to the thread that launched it).
class HelperRuntime final {
public:
  static constexpr std::size_t kBlockingThreads = 8;

  // Zero serving threads means one per processor. Throws std::system_error when threads
  // cannot be started.
  explicit HelperRuntime(std::size_t servingThreads = 0, std::size_t blockingThreads = kBlockingThreads);
  ~HelperRuntime();
  HelperRuntime(const HelperRuntime&) = delete;
  HelperRuntime& operator=(const HelperRuntime&) = delete;

  asio::io_context& io() { return _io; }
  asio::thread_pool& blocking() { return _blocking; }

private:
  asio::io_context _io;
  asio::executor_work_guard<asio::io_context::executor_type> _work;
  asio::thread_pool _blocking;
  std::vector<std::thread> _threads;
};

struct HelperServerParts {
  ovplat::Registry& registry;
  ovplat::PeerAccountLookup& peers;
  CoreOperations& core;
  HelperLog& log;
  // Called once the port is published and running reported.
  std::function<void(std::uint16_t port)> onServing = {};
};

// Connections the system holds for the accept loop (clamped to net.core.somaxconn). A full
// queue drops new connection attempts, the owner's among them, for a second at least, so the
// queue is deep enough to hold a flood of thousands of connections from other accounts while
// the loop refuses them.
inline constexpr int kListenBacklog = 4096;

// Connections taken from the queue and checked together at most.
inline constexpr std::size_t kAcceptBatch = 1024;

// Connections served at once at most; the peer check runs on every one before it counts.
inline constexpr std::size_t kMaxLiveConnections = 256;

// Serves the helper protocol on 127.0.0.1 at a port the system picks, published as `Port` in
// the volatile Runtime key, to clients of the owner's account only, until `shutdown` fires;
// then drains the connections, deletes the key and ends the managed core. Blocks the caller.
ovplat::Status runHelperServer(HelperRuntime& runtime, const std::string& ownerSid, ovplat::ServiceStatusHandle& status,
                               const ShutdownSignal::Receiver& shutdown, const HelperServerParts& parts);

// Deletes the Runtime key; a failure is ignored.
void deleteRuntimeKey(ovplat::Registry& registry);

}  // namespace ovhelper
