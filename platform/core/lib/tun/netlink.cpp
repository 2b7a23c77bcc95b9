#include "platform/core/lib/tun/netlink.h"

#include <arpa/inet.h>
#include <linux/fib_rules.h>
#include <linux/if_addr.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace ovplat::core::tun {

namespace {

// A request under construction: the header, the family's fixed part, then attributes.
class Message {
public:
  Message(uint16_t type, uint16_t flags, const void* fixed, size_t fixedSize) {
    _bytes.resize(NLMSG_LENGTH(fixedSize));
    auto* h = header();
    h->nlmsg_type = type;
    h->nlmsg_flags = uint16_t(flags | NLM_F_REQUEST | NLM_F_ACK);
    std::memcpy(NLMSG_DATA(h), fixed, fixedSize);
    h->nlmsg_len = uint32_t(_bytes.size());
  }
  void add(uint16_t type, const void* data, size_t size) {
    const size_t at = NLMSG_ALIGN(_bytes.size());
    _bytes.resize(at + RTA_SPACE(size));
    auto* rta = reinterpret_cast<rtattr*>(_bytes.data() + at);
    rta->rta_type = type;
    rta->rta_len = uint16_t(RTA_LENGTH(size));
    std::memcpy(RTA_DATA(rta), data, size);
    header()->nlmsg_len = uint32_t(_bytes.size());
  }
  void add32(uint16_t type, uint32_t v) { add(type, &v, sizeof v); }
  void addText(uint16_t type, const std::string& s) { add(type, s.c_str(), s.size() + 1); }
  nlmsghdr* header() { return reinterpret_cast<nlmsghdr*>(_bytes.data()); }
  size_t size() const { return _bytes.size(); }

private:
  std::vector<uint8_t> _bytes;
};

std::vector<uint8_t> addressBytes(int family, const std::string& text) {
  std::vector<uint8_t> out(family == 4 ? 4 : 16);
  if (inet_pton(family == 4 ? AF_INET : AF_INET6, text.c_str(), out.data()) != 1)
    throw NetlinkError("\"" + text + "\" is no IPv" + std::to_string(family) + " address", EINVAL);
  return out;
}

// NLMSG_OK without its mixed-sign comparison: `left` stays signed, since NLMSG_NEXT can take it
// below zero on a short last message.
bool messageFits(const nlmsghdr* h, int left) {
  return left >= int(sizeof(nlmsghdr)) && h->nlmsg_len >= sizeof(nlmsghdr) && h->nlmsg_len <= unsigned(left);
}

}  // namespace

Netlink::Netlink() {
  _fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (_fd < 0) throw NetlinkError(std::string("cannot open a netlink socket: ") + std::strerror(errno), errno);
  sockaddr_nl local{};
  local.nl_family = AF_NETLINK;
  if (::bind(_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) < 0) {
    const int e = errno;
    ::close(_fd);
    throw NetlinkError(std::string("cannot bind a netlink socket: ") + std::strerror(e), e);
  }
}

Netlink::~Netlink() {
  if (_fd >= 0) ::close(_fd);
}

int Netlink::request(void* message, size_t size) {
  auto* h = static_cast<nlmsghdr*>(message);
  h->nlmsg_seq = _sequence++;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(_fd, message, size, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0) return errno;
  alignas(nlmsghdr) char buffer[8192];
  while (true) {
    const ssize_t n = ::recv(_fd, buffer, sizeof buffer, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    int remaining = int(n);
    for (auto* r = reinterpret_cast<nlmsghdr*>(buffer); messageFits(r, remaining); r = NLMSG_NEXT(r, remaining)) {
      if (r->nlmsg_seq != h->nlmsg_seq) continue;
      if (r->nlmsg_type == NLMSG_ERROR) return -static_cast<nlmsgerr*>(NLMSG_DATA(r))->error;
    }
  }
}

int Netlink::linkIndex(const std::string& name) { return int(if_nametoindex(name.c_str())); }

void Netlink::setLink(int index, bool up, std::optional<unsigned> mtu) {
  ifinfomsg info{};
  info.ifi_family = AF_UNSPEC;
  info.ifi_index = index;
  info.ifi_change = IFF_UP;
  info.ifi_flags = up ? IFF_UP : 0;
  Message m(RTM_NEWLINK, 0, &info, sizeof info);
  if (mtu) m.add32(IFLA_MTU, *mtu);
  if (const int e = request(m.header(), m.size()))
    throw NetlinkError("cannot set link " + std::to_string(index) + (up ? " up" : " down") + ": " + std::strerror(e), e);
}

void Netlink::addAddress4(int index, uint32_t address, unsigned prefix) {
  ifaddrmsg a{};
  a.ifa_family = AF_INET;
  a.ifa_prefixlen = uint8_t(prefix);
  a.ifa_index = uint32_t(index);
  Message m(RTM_NEWADDR, NLM_F_CREATE | NLM_F_REPLACE, &a, sizeof a);
  const uint32_t network = htonl(address);
  m.add(IFA_LOCAL, &network, 4);
  m.add(IFA_ADDRESS, &network, 4);
  if (const int e = request(m.header(), m.size()))
    throw NetlinkError("cannot address link " + std::to_string(index) + ": " + std::strerror(e), e);
}

void Netlink::addAddress6(int index, const std::array<uint8_t, 16>& address, unsigned prefix) {
  ifaddrmsg a{};
  a.ifa_family = AF_INET6;
  a.ifa_prefixlen = uint8_t(prefix);
  a.ifa_flags = IFA_F_NODAD;
  a.ifa_index = uint32_t(index);
  Message m(RTM_NEWADDR, NLM_F_CREATE | NLM_F_REPLACE, &a, sizeof a);
  m.add(IFA_LOCAL, address.data(), 16);
  m.add(IFA_ADDRESS, address.data(), 16);
  if (const int e = request(m.header(), m.size()))
    throw NetlinkError("cannot give link " + std::to_string(index) + " its IPv6 address: " + std::strerror(e), e);
}

bool Netlink::route_(const RouteSpec& r, bool add) {
  rtmsg rt{};
  rt.rtm_family = uint8_t(r.family == 4 ? AF_INET : AF_INET6);
  rt.rtm_dst_len = uint8_t(r.prefix);
  rt.rtm_table = uint8_t(r.table < 256 ? r.table : uint32_t(RT_TABLE_UNSPEC));
  rt.rtm_protocol = RTPROT_STATIC;
  rt.rtm_scope = r.kind == RouteSpec::unicast ? RT_SCOPE_LINK : RT_SCOPE_UNIVERSE;
  rt.rtm_type = r.kind == RouteSpec::unicast ? RTN_UNICAST : r.kind == RouteSpec::throwAway ? RTN_THROW : RTN_UNREACHABLE;
  Message m(add ? RTM_NEWROUTE : RTM_DELROUTE, add ? NLM_F_CREATE | NLM_F_EXCL : 0, &rt, sizeof rt);
  m.add32(RTA_TABLE, r.table);
  if (r.prefix > 0) {
    const auto bytes = addressBytes(r.family, r.destination);
    m.add(RTA_DST, bytes.data(), bytes.size());
  }
  if (r.kind == RouteSpec::unicast) m.add32(RTA_OIF, uint32_t(r.outputIndex));
  const int e = request(m.header(), m.size());
  if (!e || (!add && e == ESRCH)) return !e;
  throw NetlinkError(std::string("cannot ") + (add ? "add" : "delete") + " route " + describe(r) + ": " + std::strerror(e), e);
}

bool Netlink::rule_(const RuleSpec& r, bool add) {
  fib_rule_hdr h{};
  h.family = uint8_t(r.family == 4 ? AF_INET : AF_INET6);
  h.action = FR_ACT_TO_TBL;
  h.table = uint8_t(r.table < 256 ? r.table : uint32_t(RT_TABLE_UNSPEC));
  if (r.invert) h.flags |= FIB_RULE_INVERT;
  Message m(add ? RTM_NEWRULE : RTM_DELRULE, add ? NLM_F_CREATE | NLM_F_EXCL : 0, &h, sizeof h);
  m.add32(FRA_PRIORITY, r.priority);
  m.add32(FRA_TABLE, r.table);
  if (r.fwmark) {
    m.add32(FRA_FWMARK, *r.fwmark);
    m.add32(FRA_FWMASK, 0xffffffffU);
  }
  if (!r.inputInterface.empty()) m.addText(FRA_IFNAME, r.inputInterface);
  if (r.uids) {
    fib_rule_uid_range range{r.uids->first, r.uids->second};
    m.add(FRA_UID_RANGE, &range, sizeof range);
  }
  if (r.sourcePort) {
    fib_rule_port_range range{*r.sourcePort, *r.sourcePort};
    m.add(FRA_SPORT_RANGE, &range, sizeof range);
  }
  if (r.destinationPort) {
    fib_rule_port_range range{*r.destinationPort, *r.destinationPort};
    m.add(FRA_DPORT_RANGE, &range, sizeof range);
  }
  if (r.suppressPrefixLength) m.add32(FRA_SUPPRESS_PREFIXLEN, *r.suppressPrefixLength);
  const int e = request(m.header(), m.size());
  if (!e || (!add && e == ENOENT)) return !e;
  throw NetlinkError(std::string("cannot ") + (add ? "add" : "delete") + " rule " + describe(r) + ": " + std::strerror(e), e);
}

std::string describe(const RouteSpec& r) {
  std::string out = r.kind == RouteSpec::throwAway ? "throw " : r.kind == RouteSpec::unreachable ? "unreachable " : "";
  out += (r.prefix == 0 ? std::string(r.family == 4 ? "0.0.0.0" : "::") : r.destination) + "/" + std::to_string(r.prefix);
  if (r.kind == RouteSpec::unicast) out += " dev #" + std::to_string(r.outputIndex);
  return out + " table " + std::to_string(r.table);
}

std::string describe(const RuleSpec& r) {
  std::string out = "IPv" + std::to_string(r.family) + " " + std::to_string(r.priority) + ":" + (r.invert ? " not" : "");
  if (r.fwmark) out += " fwmark " + std::to_string(*r.fwmark);
  if (!r.inputInterface.empty()) out += " iif " + r.inputInterface;
  if (r.uids) out += " uidrange " + std::to_string(r.uids->first) + "-" + std::to_string(r.uids->second);
  if (r.sourcePort) out += " sport " + std::to_string(*r.sourcePort);
  if (r.destinationPort) out += " dport " + std::to_string(*r.destinationPort);
  out += " lookup " + std::to_string(r.table);
  if (r.suppressPrefixLength) out += " suppress_prefixlength " + std::to_string(*r.suppressPrefixLength);
  return out;
}

}  // namespace ovplat::core::tun
