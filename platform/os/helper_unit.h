#pragma once

#include <filesystem>
#include <string>

namespace ovplat {

// The helper's unit as the package installs it for every user of the system: a template,
// OstrelVeltraHelperService@.service, whose instance is the owning user's uid, so that
// OstrelVeltraHelperService@1000.service serves the account S-1-22-1-1000. The package enables
// no instance: an administrator enables one, or the program's own install registers
// OstrelVeltraHelperService.service for the user who asks. One helper serves at a time (the
// instance lock refuses a second).
std::string packagedHelperUnitText(const std::filesystem::path& helper);

}  // namespace ovplat
