/*
 * Finds the program behind a TCP connection by joining two views of /proc. The socket tables turn
 * a pair of endpoints into an inode and a uid, and the descriptor links of the running processes
 * then tell who holds that inode. findProcess tries the IPv4 table before the IPv6 one and returns
 * as much as it could learn. Nothing is cached, so each call reads /proc afresh.
 */
#include "platform/core/lib/route/process.h"

#include <dirent.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace ovplat::core {

namespace {

namespace ip = boost::asio::ip;

// "0100007F:1F90" in /proc/net/tcp: the address as the kernel stores it (each 32-bit word
// printed in host order), then the port.
bool parseEndpoint(const std::string& text, bool v6, ip::address& address, uint16_t& port) {
  const size_t colon = text.find(':');
  const size_t words = v6 ? 4 : 1;
  // The address must fill exactly 8 hex digits, or 32 for IPv6; a missing colon gives npos and
  // fails the same test.
  if (colon != words * 8) return false;
  uint8_t bytes[16];
  for (size_t w = 0; w < words; ++w) {
    const uint32_t word = uint32_t(std::stoul(text.substr(w * 8, 8), nullptr, 16));
    // The word is copied as it lies in memory, which undoes the host-order printing: on a
    // little-endian machine 0100007F becomes the bytes 7F 00 00 01, so 127.0.0.1. The port needs
    // no such step: 1F90 is simply 8080.
    std::memcpy(bytes + w * 4, &word, 4);
  }
  port = uint16_t(std::stoul(text.substr(colon + 1), nullptr, 16));
  if (!v6) {
    ip::address_v4::bytes_type b;
    std::memcpy(b.data(), bytes, 4);
    address = ip::address_v4(b);
  } else {
    ip::address_v6::bytes_type b;
    std::memcpy(b.data(), bytes, 16);
    address = ip::address_v6(b);
  }
  return true;
}

// An IPv4 peer of an IPv6 socket appears as ::ffff:a.b.c.d; both sides of a comparison are brought
// to the IPv4 form, or equal ends would differ.
ip::address plain(const ip::address& a) {
  if (a.is_v6() && a.to_v6().is_v4_mapped()) return ip::make_address_v4(ip::v4_mapped, a.to_v6());
  return a;
}

// The socket's inode and owner from the table whose local end is `client` and remote end `local`.
bool findSocket(const char* table, bool v6, const ip::tcp::endpoint& client, const ip::tcp::endpoint& local,
                unsigned long& inode, uint32_t& uid) {
  std::ifstream in(table);
  std::string line;
  std::getline(in, line);  // the column titles
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, localText, remoteText, state, queues, timer, retransmits;
    uint32_t owner = 0;
    int timeout = 0;
    unsigned long node = 0;
    if (!(fields >> slot >> localText >> remoteText >> state >> queues >> timer >> retransmits >> owner >> timeout >> node)) continue;
    ip::address la, ra;
    uint16_t lp = 0, rp = 0;
    // std::stoul throws on text that is not hex, and such a row is skipped.
    try {
      if (!parseEndpoint(localText, v6, la, lp) || !parseEndpoint(remoteText, v6, ra, rp)) continue;
    } catch (const std::exception&) {
      continue;
    }
    if (lp == client.port() && rp == local.port() && plain(la) == plain(client.address()) && plain(ra) == plain(local.address())) {
      inode = node;
      uid = owner;
      return true;
    }
  }
  return false;
}

std::string readLink(const std::string& path) {
  char buffer[4096];
  // readlink adds no terminator, so the string is built from the returned length.
  const ssize_t n = readlink(path.c_str(), buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, size_t(n)) : std::string();
}

// The first process with a descriptor on socket `inode`; 0 when none is visible.
long processOf(unsigned long inode) {
  const std::string wanted = "socket:[" + std::to_string(inode) + "]";
  DIR* proc = opendir("/proc");
  if (!proc) return 0;
  long found = 0;
  while (dirent* entry = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    const std::string fdDir = std::string("/proc/") + entry->d_name + "/fd";
    DIR* fds = opendir(fdDir.c_str());
    if (!fds) continue;
    while (dirent* fd = readdir(fds)) {
      if (fd->d_name[0] == '.') continue;
      if (readLink(fdDir + "/" + fd->d_name) == wanted) {
        found = pid;
        break;
      }
    }
    closedir(fds);
    if (found) break;
  }
  closedir(proc);
  return found;
}

}  // namespace

std::optional<ProcessInfo> findProcess(const ip::tcp::endpoint& client, const ip::tcp::endpoint& local) {
  unsigned long inode = 0;
  uint32_t uid = 0;
  if (!findSocket("/proc/net/tcp", false, client, local, inode, uid) && !findSocket("/proc/net/tcp6", true, client, local, inode, uid))
    return std::nullopt;
  ProcessInfo info;
  info.uid = uid;
  // The kernel lists inode 0 for a socket that no process holds any more, such as one in
  // TIME_WAIT, so the scan is skipped and only the uid is returned.
  const long pid = inode ? processOf(inode) : 0;
  if (pid == 0) return info;
  const std::string base = "/proc/" + std::to_string(pid);
  info.path = readLink(base + "/exe");
  if (const size_t slash = info.path.rfind('/'); slash != std::string::npos) info.name = info.path.substr(slash + 1);
  if (info.name.empty()) {
    std::ifstream comm(base + "/comm");
    std::getline(comm, info.name);
  }
  return info;
}

}  // namespace ovplat::core
