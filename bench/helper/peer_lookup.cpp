// The peer check's lookup of a connection's account, as the accept loop does it: /proc tables
// and descriptors against one sock_diag query, and a batch answered by one filtered dump, with
// many other sockets open on the machine (state::range(0)).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "platform/os/peer_account.h"

namespace {

using ovplat::Ipv4Endpoint;

// A listener with `count` accepted loopback connections; the first is the one looked up.
struct Connections {
  explicit Connections(int count) {
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 4096);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    server = {INADDR_LOOPBACK, ntohs(address.sin_port)};
    for (int i = 0; i < count; ++i) {
      int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) break;
      sockaddr_in local{};
      length = sizeof local;
      ::getsockname(client, reinterpret_cast<sockaddr*>(&local), &length);
      fds.push_back(client);
      fds.push_back(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
      ends.push_back({{ntohl(local.sin_addr.s_addr), ntohs(local.sin_port)}, server});
    }
  }
  ~Connections() {
    for (int fd : fds) ::close(fd);
    ::close(listener);
  }
  int listener = -1;
  Ipv4Endpoint server;
  std::vector<int> fds;
  std::vector<ovplat::PeerAccountLookup::Connection> ends;
};

void BM_ProcLookup(benchmark::State& state) {
  Connections connections(static_cast<int>(state.range(0)));
  ovplat::ProcPeerAccountLookup lookup;
  for (auto _ : state) {
    auto account = lookup.accountSidOfPeer(connections.ends[0].client, connections.server);
    if (!account) state.SkipWithError(account.error().text().c_str());
    benchmark::DoNotOptimize(account);
  }
}
BENCHMARK(BM_ProcLookup)->Arg(1)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_SockDiagLookup(benchmark::State& state) {
  Connections connections(static_cast<int>(state.range(0)));
  ovplat::SockDiagPeerAccountLookup lookup;
  for (auto _ : state) {
    auto account = lookup.accountSidOfPeer(connections.ends[0].client, connections.server);
    if (!account) state.SkipWithError(account.error().text().c_str());
    benchmark::DoNotOptimize(account);
  }
}
BENCHMARK(BM_SockDiagLookup)->Arg(1)->Arg(2000)->Unit(benchmark::kMicrosecond);

// A batch of 1,000 pending connections, with range(0) connections open in all.
void BM_SockDiagBatchOf1000(benchmark::State& state) {
  Connections connections(static_cast<int>(state.range(0)));
  std::vector<ovplat::PeerAccountLookup::Connection> batch(connections.ends.begin(), connections.ends.begin() + 1000);
  ovplat::SockDiagPeerAccountLookup lookup;
  for (auto _ : state) {
    auto accounts = lookup.accountSidsOfPeers(batch);
    if (!accounts[0]) state.SkipWithError(accounts[0].error().text().c_str());
    benchmark::DoNotOptimize(accounts);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 1000);
}
BENCHMARK(BM_SockDiagBatchOf1000)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
