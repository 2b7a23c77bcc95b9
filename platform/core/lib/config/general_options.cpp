/*
 * General keys are copied from the YAML root into the options, and an absent key leaves its field
 * as it was. A value out of range or of unknown kind throws ConfigError, while a well-formed one
 * that cannot be acted on is dropped with a warning. The interface name must be read before its
 * mode, which may clear it.
 */
#include "platform/core/lib/config/general_options.h"

#include <yaml-cpp/yaml.h>

#include <netinet/in.h>
#include <netinet/tcp.h>

#include "platform/core/lib/ascii_text.h"
#include "platform/core/lib/config/config.h"
#include "platform/core/lib/config/yaml_read.h"
#include "platform/core/lib/relay/socket_mark.h"

namespace ovplat::core {

namespace {

using yaml_read::at;
using yaml_read::scalar;

}  // namespace

// Case is dropped first, so "New_Reno" becomes "reno"; other names are only lowered, as "BBR" to
// "bbr".
std::string kernelCongestionName(const std::string& name) {
  const std::string lower = lowerCopy(name);
  return lower == "new_reno" || lower == "newreno" ? "reno" : lower;
}

std::string congestionError(const std::string& kernelName) {
  return socketOptionError(IPPROTO_TCP, TCP_CONGESTION, kernelName.c_str(), unsigned(kernelName.size()));
}

void readGeneralOptions(const YAML::Node& root, GeneralOptions& g, TunConfig& tunConfig, std::vector<std::string>& warnings) {
  // A key written with no value is null and counts as absent: a bare "ipv6:" keeps the default
  // true.
  auto flag = [&](const char* key, bool& into) {
    if (const YAML::Node v = root[key]; v && !v.IsNull()) into = scalar<bool>(v, key);
  };
  auto seconds = [&](const char* key, int& into) {
    const YAML::Node v = root[key];
    if (!v || v.IsNull()) return;
    const int64_t n = scalar<int64_t>(v, key);
    // TCP takes at most 32767 s for either.
    if (n < 0 || n > 32767) throw ConfigError(std::string(key) + " must be 0 to 32767 seconds" + at(v));
    into = int(n);
  };
  flag("ipv6", g.ipv6);
  flag("unified-delay", g.unifiedDelay);
  flag("tcp-concurrent", g.tcpConcurrent);
  seconds("keep-alive-idle", g.keepAliveIdle);
  seconds("keep-alive-interval", g.keepAliveInterval);
  flag("disable-keep-alive", g.disableKeepAlive);
  if (const YAML::Node v = root["interface-name"]; v && !v.IsNull()) g.interfaceName = scalar<std::string>(v, "interface-name");
  // Without this key a named interface stays in force, just as with "custom".
  if (const YAML::Node v = root["interface-name-mode"]; v && !v.IsNull()) {
    const std::string mode = scalar<std::string>(v, "interface-name-mode");
    if (mode != "clear" && mode != "follow" && mode != "custom")
      throw ConfigError("interface-name-mode \"" + mode + "\" is not clear, follow or custom" + at(v));
    // Only "custom" binds to the named interface; the others leave the choice to the routes.
    if (mode != "custom" && !g.interfaceName.empty()) {
      // The warning quotes the name, so it has to be built before the name is cleared.
      warnings.push_back("interface-name \"" + g.interfaceName + "\" is left out: interface-name-mode is " + mode);
      g.interfaceName.clear();
    }
  }
  if (const YAML::Node v = root["routing-mark"]; v && !v.IsNull()) {
    // Read as signed 64-bit so that -1 and 4294967296 reach the range check instead of wrapping in
    // the 32-bit field.
    const int64_t mark = scalar<int64_t>(v, "routing-mark");
    if (mark < 0 || mark > 0xffffffffLL) throw ConfigError("routing-mark must be 0 to 4294967295" + at(v));
    g.routingMark = uint32_t(mark);
  }
  if (const YAML::Node v = root["global-ua"]; v && !v.IsNull()) {
    g.globalUa = scalar<std::string>(v, "global-ua");
    // A line break would end the User-Agent header and start another. The null character needs its
    // own search, because the literal given to find_first_of ends at its first null.
    if (g.globalUa.find_first_of("\r\n") != std::string::npos || g.globalUa.find('\0') != std::string::npos)
      throw ConfigError("global-ua must be one line" + at(v));
  }
  // Captured TCP arrives on the kernel's stack: its controller is the kernel's, when it has it.
  if (const YAML::Node tun = root["tun"]; tun && tun.IsMap())
    if (const YAML::Node cc = tun["congestion-controller"]; cc && !cc.IsNull()) {
      const std::string name = scalar<std::string>(cc, "tun congestion-controller");
      const std::string kernel = kernelCongestionName(name);
      // An empty name asks for nothing: the kernel is not tried, no warning is given and the TUN
      // setting stays as it was.
      if (kernel.empty()) {
      } else if (const std::string why = congestionError(kernel); !why.empty()) {
        warnings.push_back("tun congestion-controller \"" + name + "\" is left out: the kernel does not give it (" + why +
                           "); captured TCP keeps the system's");
      } else {
        // The kernel's spelling is what is kept, so "newreno" is stored as "reno"; the warning
        // above quotes the name as written.
        tunConfig.congestion = kernel;
      }
    }
}

}  // namespace ovplat::core
