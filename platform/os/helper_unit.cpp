#include "platform/os/helper_unit.h"

#include "platform/os/account_sid.h"
#include "platform/os/helper_registration.h"
#include "platform/os/systemd_service_manager.h"

namespace ovplat {

std::string packagedHelperUnitText(const std::filesystem::path& helper) {
  // Stands for the instance; the installed path holds no angle brackets.
  constexpr std::string_view uid = "<uid>";
  const std::string name(kHelperServiceName);
  const ServiceConfig config{name, name, {helper.string(), "--owner-sid", std::string(kUnixUserSidPrefix) + std::string(uid)}};
  return SystemdServiceManager::templateUnitText(config, uid);
}

}  // namespace ovplat
