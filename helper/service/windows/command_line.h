#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "helper/service/windows/service_install.h"
#include "platform/os/service_host.h"

namespace ovhelper {

struct CommandEnvironment {
  InstallEnvironment install;
  ovplat::ServiceDispatcher& dispatcher;
  // The service main the dispatcher runs for the service form.
  ovplat::ServiceMain serviceMain;
};

// "S-1-" and at most 16 dash-separated groups of ASCII digits.
bool isValidSid(std::string_view value);
// A decimal number of at most 32 bits, optionally after one "+", and not 0.
std::optional<std::uint32_t> parseProcessId(std::string_view value);

// Writes "Error: " and the failure's text, then its causes under "Caused by:".
void printFailure(std::ostream& out, const ovplat::Error& failure);

// The program's entry: `arguments` without the program's path. Returns the exit code; prints
// nothing on success and the failure on `err` otherwise.
int helperMain(const std::vector<std::string>& arguments, const CommandEnvironment& env, std::ostream& err);

}  // namespace ovhelper
