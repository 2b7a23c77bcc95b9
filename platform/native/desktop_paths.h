#pragma once

// The per-user folders the system operations write to, read once from the environment so
// tests can point them at a temporary home.

#include <string>
#include <vector>

namespace ovplat::native {

struct DesktopPaths {
  std::string configHome;              // $XDG_CONFIG_HOME, else ~/.config
  std::string dataHome;                // $XDG_DATA_HOME, else ~/.local/share
  std::vector<std::string> dataDirs;   // $XDG_DATA_DIRS, else /usr/local/share and /usr/share
  std::string appData;                 // the app's data folder: $OV_DATA_HOME, $OV_APP_ROOT/data, else <dataHome>/OstrelVeltra
  std::string registryVolatileRoot;    // the registry store; below $OV_HELPER_TEST_ROOT in tests
  std::string registryPersistentRoot;

  static DesktopPaths fromEnvironment();
};

// A desktop entry's Exec argument: quoted where the entry format needs it, then escaped as
// the entry's string value.
std::string quoteExecArgument(const std::string& argument);
// The first argument of an Exec value, unquoted and unescaped; empty when malformed.
std::string firstExecArgument(const std::string& exec);
// The value of `key` in the [Desktop Entry] group of an entry's text; empty when absent.
std::string desktopEntryValue(const std::string& text, const std::string& key);

}  // namespace ovplat::native
