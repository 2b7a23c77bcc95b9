/*
 * Waits for network changes on a thread of its own and hands the listener a newly read state once
 * a burst of changes has settled. A source separates waiting from reading: one implementation uses
 * rtnetlink, the other is driven by publish. The source must open before the thread starts, and
 * stopping sets a flag, interrupts the source and joins the thread, in that order.
 */
#include "platform/native/network_watcher.h"

#include <linux/if.h>
#include <linux/if_arp.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace ovplat::native {

namespace {

// These are link kind names as the kernel reports them; a link without a kind has an empty string
// and does not match.
bool isVpnKind(const std::string& kind) {
  return kind == "tun" || kind == "wireguard" || kind == "vti" || kind == "vti6" || kind == "xfrm" || kind == "ppp";
}

bool isWireless(const std::string& name) {
  const std::string base = "/sys/class/net/" + name;
  // Either sysfs entry is enough, since which of them exists depends on the kernel and driver.
  return ::access((base + "/wireless").c_str(), F_OK) == 0 || ::access((base + "/phy80211").c_str(), F_OK) == 0;
}

// NLMSG_OK without its mixed-sign comparison: `left` stays signed, since NLMSG_NEXT can take it
// below zero on a short last message.
bool messageFits(const nlmsghdr* h, int left) {
  return left >= int(sizeof(nlmsghdr)) && h->nlmsg_len >= sizeof(nlmsghdr) && h->nlmsg_len <= unsigned(left);
}

}  // namespace

NetlinkNetworkSource::NetlinkNetworkSource() = default;

NetlinkNetworkSource::~NetlinkNetworkSource() {
  // NetworkWatcher joins its thread before it destroys the source, so its loop is no longer
  // polling these descriptors.
  if (_fd >= 0) ::close(_fd);
  if (_wakeFd >= 0) ::close(_wakeFd);
}

Status NetlinkNetworkSource::open() {
  _fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
  if (_fd < 0) return Error::fromErrno().context("cannot open a netlink socket");
  sockaddr_nl addr{};
  addr.nl_family = AF_NETLINK;
  // Subscribes to links and addresses only; a change of routes alone does not wake the wait.
  addr.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
  if (::bind(_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    return Error::fromErrno().context("cannot listen to network changes");
  _wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (_wakeFd < 0) return Error::fromErrno();
  return {};
}

void NetlinkNetworkSource::interrupt() {
  const uint64_t one = 1;
  // The counter is not read back, so the descriptor stays readable and later waits return false at
  // once: an interrupt is final.
  if (_wakeFd >= 0) [[maybe_unused]] ssize_t n = ::write(_wakeFd, &one, sizeof one);
}

bool NetlinkNetworkSource::waitForChange(std::chrono::milliseconds timeout) {
  pollfd fds[2] = {{_fd, POLLIN, 0}, {_wakeFd, POLLIN, 0}};
  const int ready = ::poll(fds, 2, timeout.count() < 0 ? -1 : int(timeout.count()));
  // Timeout, poll failure and interrupt all give false, and an interrupt wins over a change that
  // is waiting too.
  if (ready <= 0 || (fds[1].revents & POLLIN)) return false;
  bool changed = false;
  alignas(nlmsghdr) char buffer[16384];
  // Empties the socket, so that messages already queued count as one change.
  for (;;) {
    const ssize_t n = ::recv(_fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0) {
      // ENOBUFS: the kernel dropped events; something changed all the same.
      if (errno == ENOBUFS) changed = true;
      if (errno == EINTR) continue;
      break;
    }
    int left = int(n);
    for (auto* h = reinterpret_cast<nlmsghdr*>(buffer); messageFits(h, left); h = NLMSG_NEXT(h, left)) {
      const auto t = h->nlmsg_type;
      if (t == RTM_NEWLINK || t == RTM_DELLINK || t == RTM_NEWADDR || t == RTM_DELADDR) changed = true;
    }
  }
  return changed;
}

Result<NetworkState> NetlinkNetworkSource::current() {
  // A separate socket keeps the replies apart from the notifications on _fd. It blocks, because
  // the answer is waited for.
  const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (fd < 0) return Error::fromErrno().context("cannot open a netlink socket");
  struct {
    nlmsghdr header;
    ifinfomsg info;
  } request{};
  request.header.nlmsg_len = sizeof request;
  request.header.nlmsg_type = RTM_GETLINK;
  // The dump answers with a series of messages that can span several recv calls and ends with
  // NLMSG_DONE.
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request.header.nlmsg_seq = 1;
  request.info.ifi_family = AF_UNSPEC;
  if (::send(fd, &request, sizeof request, 0) < 0) {
    Error e = Error::fromErrno().context("cannot list the network links");
    ::close(fd);
    return e;
  }
  NetworkState state;
  std::vector<char> buffer(32768);
  bool done = false;
  while (!done) {
    const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      Error e = Error::fromErrno().context("cannot list the network links");
      ::close(fd);
      return e;
    }
    if (got == 0) break;
    int left = int(got);
    for (auto* h = reinterpret_cast<nlmsghdr*>(buffer.data()); messageFits(h, left); h = NLMSG_NEXT(h, left)) {
      if (h->nlmsg_type == NLMSG_DONE || h->nlmsg_type == NLMSG_ERROR) {
        done = true;
        break;
      }
      if (h->nlmsg_type != RTM_NEWLINK) continue;
      auto* info = static_cast<ifinfomsg*>(NLMSG_DATA(h));
      std::string name;
      std::string kind;
      int length = int(IFLA_PAYLOAD(h));
      // RTA_NEXT lowers length as it advances, and RTA_OK stops the walk when the rest cannot hold
      // an attribute.
      for (auto* a = IFLA_RTA(info); RTA_OK(a, length); a = RTA_NEXT(a, length)) {
        if (a->rta_type == IFLA_IFNAME) {
          // strnlen drops the closing zero byte and stays within the payload if there is none.
          name.assign(static_cast<const char*>(RTA_DATA(a)), strnlen(static_cast<const char*>(RTA_DATA(a)), RTA_PAYLOAD(a)));
        } else if (a->rta_type == IFLA_LINKINFO) {
          // IFLA_LINKINFO holds a nested attribute list, walked in the same way with its own
          // remaining length.
          int inner = int(RTA_PAYLOAD(a));
          for (auto* b = static_cast<rtattr*>(RTA_DATA(a)); RTA_OK(b, inner); b = RTA_NEXT(b, inner))
            if (b->rta_type == IFLA_INFO_KIND)
              kind.assign(static_cast<const char*>(RTA_DATA(b)), strnlen(static_cast<const char*>(RTA_DATA(b)), RTA_PAYLOAD(b)));
        }
      }
      const bool up = info->ifi_flags & IFF_UP;
      // IFF_UP is the administrative setting and IFF_LOWER_UP the carrier; a wireless card that is
      // on but not connected normally has only the first.
      const bool carrier = info->ifi_flags & IFF_LOWER_UP;
      // The type tests also catch tunnels whose kind is not listed. Flags add up over the links,
      // so a connected wireless card and an active WireGuard link set both wifi and vpn.
      if (up && (isVpnKind(kind) || info->ifi_type == ARPHRD_PPP || info->ifi_type == ARPHRD_NONE)) state.vpn = true;
      if (up && carrier && info->ifi_type == ARPHRD_ETHER && isWireless(name)) state.wifi = true;
    }
  }
  ::close(fd);
  return state;
}

bool FakeNetworkSource::waitForChange(std::chrono::milliseconds timeout) {
  std::unique_lock lock(_mutex);
  // A burst is published whole, so the watcher's settling wait returns at once.
  if (timeout.count() < 0) _cv.wait(lock, [this] { return _queued > 0 || _interrupted; });
  if (_interrupted || _queued == 0) return false;
  // Queued changes count as one: after publish(3, state) the first wait gives true and the
  // settling wait false.
  _queued = 0;
  return true;
}

Result<NetworkState> FakeNetworkSource::current() {
  std::lock_guard lock(_mutex);
  ++_reads;
  return _state;
}

void FakeNetworkSource::interrupt() {
  std::lock_guard lock(_mutex);
  _interrupted = true;
  _cv.notify_all();
}

void FakeNetworkSource::publish(int changes, NetworkState state) {
  std::lock_guard lock(_mutex);
  _queued += changes;
  _state = state;
  _cv.notify_all();
}

NetworkWatcher::NetworkWatcher(std::unique_ptr<NetworkSource> source, std::chrono::milliseconds debounce, Listener listener)
    : _source(std::move(source)), _debounce(debounce), _listener(std::move(listener)) {}

NetworkWatcher::~NetworkWatcher() { stop(); }

Status NetworkWatcher::start() {
  // Opening on the caller's thread lets a failure be returned before a thread exists.
  if (auto opened = _source->open(); !opened) return opened;
  _thread = std::thread([this] { loop(); });
  return {};
}

void NetworkWatcher::stop() {
  // The flag comes first, so the loop finds it set when the interrupt wakes it. A repeated call
  // finds no thread to join. The listener must not call this, as it runs on the thread being
  // joined.
  _stopping = true;
  _source->interrupt();
  if (_thread.joinable()) _thread.join();
}

void NetworkWatcher::loop() {
  while (!_stopping) {
    // False from an endless wait means an interrupt or a failed poll, so the flag is tested again.
    if (!_source->waitForChange(std::chrono::milliseconds(-1))) continue;
    // Settle: a link coming up brings several messages (link, addresses, routes).
    while (!_stopping && _source->waitForChange(_debounce)) {
    }
    // Each change restarts the settling time: with a debounce of 500 ms and changes at 0, 300 and
    // 700 ms, this point is reached at about 1200 ms.
    if (_stopping) return;
    // Runs on the watcher's thread and passes the Result on as it is, so the listener also
    // receives a failed read.
    _listener(_source->current());
  }
}

}  // namespace ovplat::native
