#pragma once

// Small system queries: the Wi-Fi network name, font families, the kernel's major version, a
// registry value and charset transcoding.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/error.h"
#include "platform/os/registry_store.h"
#include "platform/os/systemd_service_manager.h"

namespace ovplat::native {

// The SSID of the active Wi-Fi connection through NetworkManager's nmcli; none without nmcli
// or without an active Wi-Fi connection; an error when nmcli fails.
Result<std::optional<std::string>> currentWifiSsid(CommandRunner& commands);
// The SSID on the active line of `nmcli -t -f ACTIVE,SSID device wifi` output.
std::optional<std::string> parseActiveSsid(const std::string& nmcliOutput);

// Installed font families through fontconfig's fc-list, sorted, each once.
Result<std::vector<std::string>> systemFontFamilies(CommandRunner& commands);

// The kernel's major version (6 for 6.1.0-13-amd64).
uint32_t osMajorVersion();

// A DWORD under HKEY_LOCAL_MACHINE from the registry store; none when the key or the value is
// absent or unreadable.
std::optional<uint32_t> readLocalMachineDword(Registry& registry, const std::string& keyPath, const std::string& name);

// `bytes` in the charset named `label`, as UTF-8; none for an unknown charset or, unless
// `lossy`, for bytes that do not decode.
std::optional<std::string> transcodeToUtf8(const std::string& bytes, const std::string& label, bool lossy);

}  // namespace ovplat::native
