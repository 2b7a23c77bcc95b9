#pragma once

#include <cstdint>
#include <string_view>

namespace ovplat {

// What the helper service and its clients agree on across processes.
inline constexpr std::string_view kHelperServiceName = "OstrelVeltraHelperService";
// The volatile registry key under HKEY_LOCAL_MACHINE where the running helper publishes its
// port. FileRegistry::system() keeps it at
// /run/ostrel-veltra/registry/HKEY_LOCAL_MACHINE/SYSTEM/CurrentControlSet/Services/
// OstrelVeltraHelperService/Runtime/Port.
inline constexpr std::string_view kHelperRuntimeKey =
    "SYSTEM\\CurrentControlSet\\Services\\OstrelVeltraHelperService\\Runtime";
inline constexpr std::string_view kHelperPortValue = "Port";
// The port a client tries when no helper has published one.
inline constexpr std::uint16_t kHelperDefaultPort = 47890;

}  // namespace ovplat
