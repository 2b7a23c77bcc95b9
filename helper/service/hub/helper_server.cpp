#include "helper/service/hub/helper_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <future>
#include <optional>
#include <vector>

#include "helper/service/hub/helper_connection.h"
#include "helper/service/peer/peer_check.h"
#include "platform/os/helper_registration.h"
#include "platform/os/process_launcher.h"

namespace ovhelper {

namespace {

std::string errorText(const beast::error_code& ec) {
  if (ec.category() == asio::error::get_system_category()) return ovplat::osErrorText(ec.value());
  return ec.message();
}

void setCloseOnExec(int fd) {
  int flags = ::fcntl(fd, F_GETFD);
  if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

ovplat::Ipv4Endpoint toEndpoint(const asio::ip::tcp::endpoint& endpoint) {
  return {endpoint.address().to_v4().to_uint(), endpoint.port()};
}

// Deletes the Runtime key when the server's run ends, however it ends.
class RuntimeKeyGuard final {
public:
  explicit RuntimeKeyGuard(ovplat::Registry& registry) : _registry(registry) {}
  ~RuntimeKeyGuard() { deleteRuntimeKey(_registry); }
  RuntimeKeyGuard(const RuntimeKeyGuard&) = delete;
  RuntimeKeyGuard& operator=(const RuntimeKeyGuard&) = delete;

private:
  ovplat::Registry& _registry;
};

// An accepted connection not yet checked: its descriptor and the client's end, or none when
// the client's end is not IPv4.
struct Pending {
  ovplat::UniqueFd fd;
  std::optional<ovplat::Ipv4Endpoint> client;
};

// Serves the owner's connections of a batch first, then closes every refused one at once.
void admitBatch(std::vector<Pending>& batch, const ovplat::Ipv4Endpoint& server, PeerCheck& peerCheck,
                ServingContext& context, const asio::any_io_executor& executor) {
  std::vector<ovplat::PeerAccountLookup::Connection> ends;
  std::vector<std::size_t> checked;  // indexes into batch of the connections in `ends`
  std::vector<bool> admitted(batch.size(), false);
  for (std::size_t i = 0; i < batch.size(); ++i) {
    if (batch[i].client) {
      ends.push_back({*batch[i].client, server});
      checked.push_back(i);
    } else {
      peerCheck.refuse();
    }
  }
  if (ends.size() == 1) {
    admitted[checked[0]] = peerCheck.admit(ends[0].client, ends[0].server);
  } else if (!ends.empty()) {
    std::vector<bool> verdicts = peerCheck.admit(ends);
    for (std::size_t k = 0; k < checked.size(); ++k) admitted[checked[k]] = verdicts[k];
  }
  for (std::size_t i = 0; i < batch.size(); ++i) {
    // At the bound, a new connection waits for no one: it is closed like a refused one.
    if (!admitted[i] || context.connections.size() >= kMaxLiveConnections) {
      admitted[i] = false;
      continue;
    }
    asio::ip::tcp::socket socket(asio::make_strand(executor));
    beast::error_code ec;
    socket.assign(asio::ip::tcp::v4(), batch[i].fd.get(), ec);
    if (ec) continue;
    batch[i].fd.release();
    std::make_shared<HelperConnection>(std::move(socket), context)->start();
  }
  for (std::size_t i = 0; i < batch.size(); ++i) {
    if (admitted[i] || !batch[i].fd.valid()) continue;
    // Reset at once: a flood of refused connections leaves no closing sockets behind.
    const linger reset{1, 0};
    ::setsockopt(batch[i].fd.get(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    batch[i].fd.reset();
  }
}

// The accept loop takes what waits in the queue, up to a batch, and checks the batch at once:
// one socket table query answers for all of it, and nothing of any of them is read before.
// Under a flood, a check per connection would leave the owner's connection behind thousands
// of others.
asio::awaitable<void> acceptLoop(asio::ip::tcp::acceptor& acceptor, PeerCheck& peerCheck, ServingContext& context,
                                 HelperLog& log) {
  auto executor = co_await asio::this_coro::executor;
  asio::steady_timer pause(executor);
  beast::error_code ec;
  const auto bound = acceptor.local_endpoint(ec);
  const ovplat::Ipv4Endpoint server = toEndpoint(bound);
  for (;;) {
    co_await acceptor.async_wait(asio::ip::tcp::acceptor::wait_read, asio::redirect_error(asio::use_awaitable, ec));
    if (!acceptor.is_open() || ec == asio::error::operation_aborted) break;
    std::vector<Pending> batch;
    std::optional<int> failure;
    while (batch.size() < kAcceptBatch) {
      sockaddr_storage address{};
      socklen_t length = sizeof address;
      int fd = ::accept4(acceptor.native_handle(), reinterpret_cast<sockaddr*>(&address), &length,
                         SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) failure = errno;
        break;
      }
      Pending pending{ovplat::UniqueFd(fd), std::nullopt};
      if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        pending.client = ovplat::Ipv4Endpoint{ntohl(v4.sin_addr.s_addr), ntohs(v4.sin_port)};
      }
      batch.push_back(std::move(pending));
    }
    if (!batch.empty()) admitBatch(batch, server, peerCheck, context, acceptor.get_executor());
    if (failure) {
      log.appendLogLine("Helper could not accept a connection: " + ovplat::osErrorText(*failure));
      pause.expires_after(std::chrono::seconds(1));
      co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
      if (!acceptor.is_open()) break;
    }
  }
}

}  // namespace

HelperRuntime::HelperRuntime(std::size_t servingThreads, std::size_t blockingThreads)
    : _work(asio::make_work_guard(_io)), _blocking(blockingThreads) {
  if (servingThreads == 0) servingThreads = std::max(1u, std::thread::hardware_concurrency());
  try {
    for (std::size_t i = 0; i < servingThreads; ++i) _threads.emplace_back([this] { _io.run(); });
  } catch (...) {
    _work.reset();
    _io.stop();
    for (auto& thread : _threads) thread.join();
    _blocking.join();
    throw;
  }
}

HelperRuntime::~HelperRuntime() {
  _work.reset();
  _io.stop();
  for (auto& thread : _threads) thread.join();
  _blocking.join();
}

void deleteRuntimeKey(ovplat::Registry& registry) {
  ovplat::Status ignored = registry.deleteKey(ovplat::kHelperRuntimeKey);
  (void)ignored;
}

ovplat::Status runHelperServer(HelperRuntime& runtime, const std::string& ownerSid, ovplat::ServiceStatusHandle& status,
                               const ShutdownSignal::Receiver& shutdown, const HelperServerParts& parts) {
  asio::io_context& io = runtime.io();
  auto acceptStrand = asio::make_strand(io);
  asio::ip::tcp::acceptor acceptor(acceptStrand);
  beast::error_code ec;
  const asio::ip::tcp::endpoint loopback(asio::ip::address_v4::loopback(), 0);
  acceptor.open(loopback.protocol(), ec);
  if (!ec) {
    setCloseOnExec(acceptor.native_handle());
    acceptor.non_blocking(true, ec);
  }
  if (!ec) acceptor.bind(loopback, ec);
  if (!ec) acceptor.listen(kListenBacklog, ec);
  if (ec) return ovplat::Error("bind helper server: " + errorText(ec));
  auto bound = acceptor.local_endpoint(ec);
  if (ec) return ovplat::Error("read helper server port: " + errorText(ec));
  const std::uint16_t port = bound.port();

  ovplat::Status published = parts.registry.createKey(ovplat::kHelperRuntimeKey, true);
  if (published) published = parts.registry.setDword(ovplat::kHelperRuntimeKey, ovplat::kHelperPortValue, port);
  if (!published) return ovplat::Error("publish helper server port: " + published.error().text());
  RuntimeKeyGuard keyGuard(parts.registry);

  ovplat::ServiceStatus running;
  running.state = ovplat::ServiceState::Running;
  running.controlsAccepted = ovplat::kAcceptStop;
  if (ovplat::Status reported = status.report(running); !reported) {
    return reported.error().context("report helper service running");
  }

  HelperRoutes routes(parts.core, parts.log);
  PeerCheck peerCheck(ownerSid, parts.peers, parts.log, &parts.core);
  ConnectionSet connections;
  ServingContext context{routes, runtime.blocking(), connections};
  std::promise<void> acceptEnded;
  asio::co_spawn(acceptStrand, acceptLoop(acceptor, peerCheck, context, parts.log),
                 [&acceptEnded](std::exception_ptr) { acceptEnded.set_value(); });
  if (parts.onServing) parts.onServing(port);

  shutdown.wait();

  ovplat::ServiceStatus stopping;
  stopping.state = ovplat::ServiceState::StopPending;
  stopping.checkpoint = 1;
  stopping.waitHintMs = 10000;
  ovplat::Status ignored = status.report(stopping);
  (void)ignored;

  asio::post(acceptStrand, [&acceptor] {
    beast::error_code closeError;
    acceptor.close(closeError);
  });
  acceptEnded.get_future().wait();
  connections.closeAll();
  connections.waitUntilEmpty();
  deleteRuntimeKey(parts.registry);

  if (ovplat::Status terminated = parts.core.terminateForShutdown(); !terminated) {
    parts.log.appendLogLine("Helper could not stop the managed Core on shutdown: " + terminated.error().text());
  }
  return {};
}

}  // namespace ovhelper
