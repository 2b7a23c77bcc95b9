#pragma once

// Network-change events: the system's link and address changes, debounced, each burst
// answered with the current state of Wi-Fi and VPN connections.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/os/error.h"

namespace ovplat::native {

struct NetworkState {
  bool wifi = false;  // a wireless link is up with a carrier
  bool vpn = false;   // a tunnel link (tun, WireGuard, PPP, IPsec) is up
  bool operator==(const NetworkState&) const = default;
};

// The system side. waitForChange blocks until links or addresses changed (true) or the
// time-out passed or interrupt was called (false); several changes come back as one.
class NetworkSource {
public:
  virtual ~NetworkSource() = default;
  virtual Status open() = 0;
  virtual bool waitForChange(std::chrono::milliseconds timeout) = 0;
  virtual Result<NetworkState> current() = 0;
  virtual void interrupt() = 0;
};

// rtnetlink: link and IPv4/IPv6 address groups for the events, a link dump for the state.
class NetlinkNetworkSource final : public NetworkSource {
public:
  NetlinkNetworkSource();
  ~NetlinkNetworkSource() override;
  Status open() override;
  bool waitForChange(std::chrono::milliseconds timeout) override;
  Result<NetworkState> current() override;
  void interrupt() override;

private:
  int _fd = -1;
  int _wakeFd = -1;
};

// A source driven by a test: changes are published in batches; current() answers `state`.
class FakeNetworkSource final : public NetworkSource {
public:
  Status open() override { return {}; }
  bool waitForChange(std::chrono::milliseconds timeout) override;
  Result<NetworkState> current() override;
  void interrupt() override;
  // Publishes `changes` changes at once with the state they lead to.
  void publish(int changes, NetworkState state);
  // How often the watcher read the state.
  int reads() const { return _reads; }

private:
  std::mutex _mutex;
  std::condition_variable _cv;
  int _queued = 0;
  bool _interrupted = false;
  NetworkState _state;
  std::atomic<int> _reads{0};
};

// One thread that waits for changes, lets a burst settle for `debounce` and then reports the
// state once.
class NetworkWatcher final {
public:
  using Listener = std::function<void(Result<NetworkState>)>;
  NetworkWatcher(std::unique_ptr<NetworkSource> source, std::chrono::milliseconds debounce, Listener listener);
  ~NetworkWatcher();
  Status start();
  void stop();

private:
  void loop();
  std::unique_ptr<NetworkSource> _source;
  std::chrono::milliseconds _debounce;
  Listener _listener;
  std::atomic<bool> _stopping{false};
  std::thread _thread;
};

}  // namespace ovplat::native
