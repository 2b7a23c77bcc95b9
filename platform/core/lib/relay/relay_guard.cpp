#include "platform/core/lib/relay/relay_guard.h"

#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/stat.h>

#include <cstring>

#include "platform/native/desktop_paths.h"
#include "platform/os/helper_registration.h"
#include "platform/os/registry_store.h"

namespace ovplat::core {

namespace asio = boost::asio;

namespace {

// An IPv4 address stands for itself in its v4-mapped IPv6 form too.
asio::ip::address plain(const asio::ip::address& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
  }
  return address;
}

// An address of one of this machine's interfaces.
bool isInterfaceAddress(const asio::ip::address& wanted) {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return false;
  bool found = false;
  for (const ifaddrs* at = list; at && !found; at = at->ifa_next) {
    if (!at->ifa_addr) continue;
    if (at->ifa_addr->sa_family == AF_INET && wanted.is_v4()) {
      const auto& v4 = reinterpret_cast<const sockaddr_in&>(*at->ifa_addr);
      found = ntohl(v4.sin_addr.s_addr) == wanted.to_v4().to_uint();
    } else if (at->ifa_addr->sa_family == AF_INET6 && wanted.is_v6()) {
      const auto& v6 = reinterpret_cast<const sockaddr_in6&>(*at->ifa_addr);
      found = std::memcmp(v6.sin6_addr.s6_addr, wanted.to_v6().to_bytes().data(), 16) == 0;
    }
  }
  ::freeifaddrs(list);
  return found;
}

std::string endpointText(const asio::ip::tcp::endpoint& endpoint) {
  const std::string host = endpoint.address().is_v6() ? "[" + endpoint.address().to_string() + "]" : endpoint.address().to_string();
  return host + ":" + std::to_string(endpoint.port());
}

}  // namespace

bool isLoopbackOrUnspecified(const asio::ip::address& address) {
  const asio::ip::address a = plain(address);
  return a.is_loopback() || a.is_unspecified();
}

std::optional<uint16_t> publishedHelperPort() {
  const auto paths = native::DesktopPaths::fromEnvironment();
  FileRegistry registry(paths.registryVolatileRoot, paths.registryPersistentRoot);
  // Read again only when the value's file is another or changed: the registry replaces a value
  // whole (a new file, so a new inode), and a key's volatile folder is the one read first.
  const auto volatileFolder = registry.keyFolder(kHelperRuntimeKey, true);
  const auto persistentFolder = registry.keyFolder(kHelperRuntimeKey, false);
  if (!volatileFolder || !persistentFolder) return std::nullopt;
  struct stat folder {};
  const bool isVolatile = ::stat(volatileFolder->c_str(), &folder) == 0 && S_ISDIR(folder.st_mode);
  const std::string file = ((isVolatile ? *volatileFolder : *persistentFolder) / std::string(kHelperPortValue)).string();
  struct stat info {};
  const bool present = ::stat(file.c_str(), &info) == 0;
  struct Seen {
    std::string file;
    bool present = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    std::optional<uint16_t> port;
  };
  static std::mutex mutex;
  static std::optional<Seen> seen;
  std::lock_guard lock(mutex);
  if (seen && seen->file == file && seen->present == present &&
      (!present || (seen->device == info.st_dev && seen->inode == info.st_ino && seen->size == info.st_size &&
                    seen->modified.tv_sec == info.st_mtim.tv_sec && seen->modified.tv_nsec == info.st_mtim.tv_nsec)))
    return seen->port;
  std::optional<uint16_t> port;
  const auto value = registry.readDword(kHelperRuntimeKey, kHelperPortValue);
  if (value && value.value() && *value.value() != 0 && *value.value() <= 65535) port = static_cast<uint16_t>(*value.value());
  seen = Seen{file, present, info.st_dev, info.st_ino, info.st_size, info.st_mtim, port};
  return port;
}

RelayGuard& RelayGuard::instance() {
  static RelayGuard guard;
  return guard;
}

RelayGuard::RelayGuard()
    : _helperPort(&publishedHelperPort),
      _isLocal([](const asio::ip::address& a) { return isLoopbackOrUnspecified(a) || isInterfaceAddress(a); }) {}

RelayGuard::OwnPort::OwnPort(std::function<uint16_t()> port, RelayGuard& guard) : _guard(guard) {
  std::lock_guard lock(_guard._mutex);
  _entry = _guard._ownPorts.insert(_guard._ownPorts.end(), std::move(port));
}

RelayGuard::OwnPort::~OwnPort() {
  std::lock_guard lock(_guard._mutex);
  _guard._ownPorts.erase(_entry);
}

void RelayGuard::setHelperPortLookup(std::function<std::optional<uint16_t>()> lookup) {
  std::lock_guard lock(_mutex);
  _helperPort = std::move(lookup);
}

void RelayGuard::setLocalAddressCheck(std::function<bool(const asio::ip::address&)> check) {
  std::lock_guard lock(_mutex);
  _isLocal = std::move(check);
}

std::optional<std::string> RelayGuard::refusal(const asio::ip::tcp::endpoint& endpoint) const {
  std::lock_guard lock(_mutex);
  const uint16_t port = endpoint.port();
  bool ownPort = false;
  for (const auto& own : _ownPorts) ownPort = ownPort || (own() == port && port != 0);
  // A v4-mapped address reaches what its IPv4 address does.
  if (ownPort && _isLocal(plain(endpoint.address()))) {
    return endpointText(endpoint) + " is the core's own port, never relayed to";
  }
  // The helper listens on loopback only; only loopback and unspecified addresses reach it.
  if (isLoopbackOrUnspecified(endpoint.address()) && _helperPort) {
    if (const auto helper = _helperPort(); helper && *helper == port) {
      return endpointText(endpoint) + " is the helper service's port, never relayed to";
    }
  }
  return std::nullopt;
}

}  // namespace ovplat::core
