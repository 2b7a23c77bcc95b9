#pragma once

// Autostart and URL schemes as XDG desktop entries: "<configHome>/autostart/<name>.desktop"
// starts the program with the session; "<dataHome>/applications/ostrel-veltra-<scheme>.desktop"
// handles x-scheme-handler/<scheme>, made the default through xdg-mime where it is installed,
// else written into "<configHome>/mimeapps.list".

#include <string>

#include "platform/native/desktop_paths.h"
#include "platform/os/systemd_service_manager.h"

namespace ovplat::native {

class DesktopIntegration final {
public:
  DesktopIntegration(CommandRunner& commands, DesktopPaths paths) : _commands(commands), _paths(std::move(paths)) {}

  // An autostart entry of that name that starts this executable and is not hidden.
  bool isAutostartEnabled(const std::string& entryName, const std::string& executable) const;
  // Writes (enabled) or removes the entry; `displayName` is its Name. True on success.
  bool setAutostart(const std::string& entryName, const std::string& displayName, const std::string& executable, bool enabled);
  // Writes the handler entry and makes it the scheme's default. False for a malformed scheme
  // or when a file cannot be written.
  bool registerUrlScheme(const std::string& scheme, const std::string& executable);

  std::string autostartFile(const std::string& entryName) const;
  std::string schemeHandlerFile(const std::string& scheme) const;

private:
  bool setDefaultHandler(const std::string& mimeType, const std::string& desktopFileName);
  CommandRunner& _commands;
  DesktopPaths _paths;
};

}  // namespace ovplat::native
