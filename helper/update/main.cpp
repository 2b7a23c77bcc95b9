// OstrelVeltraUpdateInstall: installs a downloaded update of the program as root (through pkexec
// and the package's own polkit action), after checking root's own copy of it.
#include <iostream>

#include "helper/update/update_install.h"
#include "platform/os/release_trust.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  ovplat::ForkExecCommandRunner commands;
  const ovupdate::UpdateInstallEnvironment env{"/var/cache/ostrel-veltra", std::string(ovplat::shippedReleaseKey()),
                                               commands, std::cerr};
  return ovupdate::runUpdateInstall(arguments, env);
}
