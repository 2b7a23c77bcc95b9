#pragma once

// The system proxy: GNOME's settings through gsettings, or KDE's through kwriteconfig, where
// the desktop has them; the state file "system_proxy.state" in the app's data folder in every
// case, so what was set can always be read back (and cleared after a crash).

#include <optional>
#include <string>
#include <vector>

#include "platform/native/desktop_paths.h"
#include "platform/os/systemd_service_manager.h"

namespace ovplat::native {

struct SystemProxyState {
  std::string backend;  // "gnome", the kwriteconfig tool used for KDE, or "file"
  uint32_t port = 0;
  std::vector<std::string> bypass;
  std::string pacFile;  // empty without a PAC script
  bool operator==(const SystemProxyState&) const = default;
};

class SystemProxy final {
public:
  SystemProxy(CommandRunner& commands, DesktopPaths paths) : _commands(commands), _paths(std::move(paths)) {}

  // Points the system at 127.0.0.1:<port> (HTTP, HTTPS and SOCKS), or at the PAC script when
  // one is given ("%mixed-port%" in it becomes <port>). True when every step succeeded.
  bool start(uint32_t port, const std::vector<std::string>& bypass, const std::optional<std::string>& pacScript);
  // Turns the system proxy off. True when every step succeeded.
  bool stop();
  // What the last start set, none after a stop.
  std::optional<SystemProxyState> read() const;

  std::string stateFile() const { return _paths.appData + "/system_proxy.state"; }
  std::string pacFile() const { return _paths.appData + "/system_proxy.pac"; }

private:
  std::string detectBackend();
  bool run(const std::vector<std::string>& argv);
  bool applyGnome(const SystemProxyState& state);
  bool applyKde(const SystemProxyState& state);

  CommandRunner& _commands;
  DesktopPaths _paths;
};

}  // namespace ovplat::native
