// Writes the helper service's systemd unit for its installed path, as the service manager
// writes it when it registers the helper: argv[1] is the helper's installed path, argv[2] the
// unit file to write.

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/os/helper_registration.h"
#include "platform/os/systemd_service_manager.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: helper_unit_text <installed helper path> <unit file>\n", stderr);
    return 2;
  }
  const std::string name(ovplat::kHelperServiceName);
  const ovplat::ServiceConfig config{name, name, {argv[1]}};
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << ovplat::SystemdServiceManager::unitText(config);
  return out.good() ? 0 : 1;
}
