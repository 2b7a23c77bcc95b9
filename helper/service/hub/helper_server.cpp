#include "helper/service/hub/helper_server.h"

#include <fcntl.h>

#include <future>

#include "helper/service/hub/helper_connection.h"
#include "helper/service/peer/peer_check.h"
#include "platform/os/helper_registration.h"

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

asio::awaitable<void> acceptLoop(asio::ip::tcp::acceptor& acceptor, PeerCheck& peerCheck, ServingContext& context,
                                 HelperLog& log) {
  auto executor = co_await asio::this_coro::executor;
  asio::steady_timer pause(executor);
  for (;;) {
    asio::ip::tcp::socket socket(asio::make_strand(acceptor.get_executor()));
    beast::error_code ec;
    co_await acceptor.async_accept(socket, asio::redirect_error(asio::use_awaitable, ec));
    if (!acceptor.is_open() || ec == asio::error::operation_aborted) break;
    if (ec) {
      log.appendLogLine("Helper could not accept a connection: " + errorText(ec));
      pause.expires_after(std::chrono::seconds(1));
      co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
      if (!acceptor.is_open()) break;
      continue;
    }
    setCloseOnExec(socket.native_handle());
    // Checked before the next connection is accepted; nothing of a refused one is read.
    beast::error_code remoteError, localError;
    auto remote = socket.remote_endpoint(remoteError);
    auto local = socket.local_endpoint(localError);
    bool admitted = false;
    if (!remoteError && !localError && remote.address().is_v4() && local.address().is_v4()) {
      admitted = peerCheck.admit(toEndpoint(remote), toEndpoint(local));
    } else {
      peerCheck.refuse();
    }
    if (!admitted) {
      socket.close(ec);
      continue;
    }
    std::make_shared<HelperConnection>(std::move(socket), context)->start();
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
  if (!ec) acceptor.listen(128, ec);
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
  PeerCheck peerCheck(ownerSid, parts.peers, parts.log);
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
