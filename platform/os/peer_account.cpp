#include "platform/os/peer_account.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/os/account_sid.h"
#include "platform/os/atomic_file.h"

namespace ovplat {

namespace {

std::optional<std::uint32_t> parseHex32(std::string_view text) {
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The kernel prints each 32-bit word of an address as a native integer of its raw network
// bytes, so copying the words back into memory restores the bytes on any byte order.
bool parseEndpoint(std::string_view field, bool ipv6, std::array<std::uint8_t, 16>& address,
                   std::uint16_t& port) {
  size_t colon = field.find(':');
  if (colon == std::string_view::npos) return false;
  std::string_view hex = field.substr(0, colon);
  auto portValue = parseHex32(field.substr(colon + 1));
  if (!portValue || *portValue > 0xffff) return false;
  port = static_cast<std::uint16_t>(*portValue);
  address.fill(0);
  if (!ipv6) {
    if (hex.size() != 8) return false;
    auto word = parseHex32(hex);
    if (!word) return false;
    address[10] = 0xff;
    address[11] = 0xff;
    std::memcpy(address.data() + 12, &*word, 4);
    return true;
  }
  if (hex.size() != 32) return false;
  for (size_t i = 0; i < 4; ++i) {
    auto word = parseHex32(hex.substr(i * 8, 8));
    if (!word) return false;
    std::memcpy(address.data() + i * 4, &*word, 4);
  }
  return true;
}

std::array<std::uint8_t, 16> mappedAddress(std::uint32_t hostOrder) {
  std::array<std::uint8_t, 16> bytes{};
  bytes[10] = 0xff;
  bytes[11] = 0xff;
  bytes[12] = static_cast<std::uint8_t>(hostOrder >> 24);
  bytes[13] = static_cast<std::uint8_t>(hostOrder >> 16);
  bytes[14] = static_cast<std::uint8_t>(hostOrder >> 8);
  bytes[15] = static_cast<std::uint8_t>(hostOrder);
  return bytes;
}

}  // namespace

Result<std::vector<TcpSocketRow>> parseTcpTable(std::string_view text, bool ipv6) {
  std::vector<TcpSocketRow> rows;
  bool header = true;
  while (!text.empty()) {
    size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
    if (header) {
      header = false;
      continue;
    }
    // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode
    std::string_view fields[10];
    size_t count = 0;
    while (count < 10) {
      size_t start = line.find_first_not_of(' ');
      if (start == std::string_view::npos) break;
      line.remove_prefix(start);
      size_t end = line.find(' ');
      fields[count++] = line.substr(0, end);
      line = end == std::string_view::npos ? std::string_view() : line.substr(end);
    }
    if (count == 0) continue;
    if (count < 10) return Error::fromOs(EIO);
    TcpSocketRow row;
    if (!parseEndpoint(fields[1], ipv6, row.localAddress, row.localPort) ||
        !parseEndpoint(fields[2], ipv6, row.remoteAddress, row.remotePort)) {
      return Error::fromOs(EIO);
    }
    auto [end, ec] = std::from_chars(fields[9].data(), fields[9].data() + fields[9].size(), row.inode);
    if (ec != std::errc() || end != fields[9].data() + fields[9].size()) return Error::fromOs(EIO);
    rows.push_back(row);
  }
  return rows;
}

std::vector<pid_t> processesHoldingSocket(unsigned long inode, const std::filesystem::path& procRoot) {
  std::vector<pid_t> holders;
  const std::string target = "socket:[" + std::to_string(inode) + "]";
  DIR* proc = ::opendir(procRoot.c_str());
  if (!proc) return holders;
  while (dirent* entry = ::readdir(proc)) {
    pid_t pid = 0;
    std::string_view name = entry->d_name;
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (ec != std::errc() || end != name.data() + name.size() || pid <= 0) continue;
    std::string fdDir = (procRoot / name / "fd").string();
    DIR* fds = ::opendir(fdDir.c_str());
    if (!fds) continue;  // gone, or not ours to read
    char link[64];
    while (dirent* fd = ::readdir(fds)) {
      if (fd->d_name[0] == '.') continue;
      ssize_t n = ::readlinkat(::dirfd(fds), fd->d_name, link, sizeof link);
      if (n > 0 && std::string_view(link, static_cast<size_t>(n)) == target) {
        holders.push_back(pid);
        break;
      }
    }
    ::closedir(fds);
  }
  ::closedir(proc);
  return holders;
}

ProcPeerAccountLookup::ProcPeerAccountLookup(std::filesystem::path procRoot) : _procRoot(std::move(procRoot)) {}

Result<std::string> ProcPeerAccountLookup::accountSidOfPeer(const Ipv4Endpoint& client, const Ipv4Endpoint& server) {
  const auto clientAddress = mappedAddress(client.address);
  const auto serverAddress = mappedAddress(server.address);
  std::optional<unsigned long> inode;
  for (bool ipv6 : {false, true}) {
    auto text = readWholeFile(_procRoot / "net" / (ipv6 ? "tcp6" : "tcp"));
    if (!text) {
      // A kernel without IPv6 has no tcp6 table; that leaves only the IPv4 one.
      if (ipv6 && text.error().osCode() == ENOENT) break;
      return text.error();
    }
    auto rows = parseTcpTable(text.value(), ipv6);
    if (!rows) return rows.error();
    for (const TcpSocketRow& row : rows.value()) {
      if (row.localAddress == clientAddress && row.localPort == client.port &&
          row.remoteAddress == serverAddress && row.remotePort == server.port) {
        inode = row.inode;
        break;
      }
    }
    if (inode) break;
  }
  if (!inode) return Error("no socket of this machine has the connection's client end");
  if (*inode == 0) return Error("the connection's client socket is no longer open");

  std::vector<pid_t> holders = processesHoldingSocket(*inode, _procRoot);
  if (holders.empty()) return Error("no process holds the connection's client socket");
  std::optional<std::string> account;
  for (pid_t pid : holders) {
    auto sid = accountSidOfProcess(pid, _procRoot);
    if (!sid) return sid.error();
    if (account && *account != sid.value()) {
      return Error("the connection's client socket is shared by several accounts");
    }
    account = sid.value();
  }
  return *account;
}

}  // namespace ovplat
