#pragma once

// The privileged half of the self-update, run as root through pkexec: it copies the package and
// the signed checksum list the program downloaded into a folder only root can write, checks that
// copy (the release key's signature of the list, the package's digest in it, its Package and
// Version fields) and installs that copy. Nothing the user can still change is opened by the
// install: a file swapped while the password prompt was open is refused.

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/systemd_service_manager.h"

namespace ovupdate {

inline constexpr std::string_view kPackageName = "ostrel-veltra";
inline constexpr int kUpdateUsageExit = 2;
inline constexpr int kUpdateInstallFailedExit = 1;

struct UpdateInstallEnvironment {
  // Root's own folder for the copies: created 0700 when missing, refused unless it is a real
  // folder of this process's user that nobody else can write.
  std::filesystem::path cacheFolder;
  std::string signingKey;  // raw Ed25519 public key, 32 bytes
  // Runs dpkg-deb and apt-get (by their full paths).
  ovplat::CommandRunner& commands;
  std::ostream& err;
};

// "OstrelVeltra-<version>-linux-amd64.deb", "-SHA256SUMS" and its ".sig".
std::string releasePackageFile(std::string_view version);
std::string releaseChecksumsFile(std::string_view version);
std::string releaseSignatureFile(std::string_view version);

// The command line "install <version> <folder>": the folder holds the three files of that
// version as the program downloaded them. 0: installed; ovplat::kUpdateNotVerifiedExit: the
// copy failed a check and nothing was installed; kUpdateInstallFailedExit: apt-get failed;
// kUpdateUsageExit: a wrong command line. The copies are removed in every case.
int runUpdateInstall(const std::vector<std::string>& arguments, const UpdateInstallEnvironment& env);

}  // namespace ovupdate
