#include "helper/service/windows/command_line.h"

#include "helper/service/utf8.h"
#include "helper/service/windows/service_main.h"
#include "platform/os/helper_registration.h"

namespace ovhelper {

namespace {

ovplat::Status runCommand(const std::vector<std::string>& args, const CommandEnvironment& env) {
  if (args.empty()) return ovplat::Error("the helper service was registered without an owner; reinstall it");
  const std::string& command = args[0];
  if (args.size() == 2 && command == "--owner-sid") {
    if (!isValidSid(args[1])) return ovplat::Error("--owner-sid is not a SID");
    setServiceOwnerSid(args[1]);
    if (ovplat::Status dispatched = env.dispatcher.run(ovplat::kHelperServiceName, env.serviceMain); !dispatched) {
      return dispatched.error().context("IO error in winapi call");
    }
    return {};
  }
  if (args.size() == 3 && command == "install" && args[1] == "--owner-pid") {
    auto pid = parseProcessId(args[2]);
    if (!pid) return ovplat::Error("--owner-pid is not a process ID");
    return installHelperService(env.install, *pid);
  }
  if (args.size() == 1 && command == "uninstall") {
    if (ovplat::Status opened = openServiceManager(env.install.services); !opened) return opened;
    return uninstallHelperService(env.install);
  }
  if (command == "install") return ovplat::Error("install takes exactly --owner-pid <pid>");
  return ovplat::Error("unknown helper command: " + utf8Lossy(command));
}

}  // namespace

bool isValidSid(std::string_view value) {
  if (!isValidUtf8(value) || !value.starts_with("S-1-")) return false;
  std::string_view rest = value.substr(4);
  int groups = 0;
  for (;;) {
    size_t dash = rest.find('-');
    std::string_view group = rest.substr(0, dash);
    if (group.empty() || ++groups > 16) return false;
    for (char c : group) {
      if (c < '0' || c > '9') return false;
    }
    if (dash == std::string_view::npos) return true;
    rest.remove_prefix(dash + 1);
  }
}

std::optional<std::uint32_t> parseProcessId(std::string_view value) {
  if (!isValidUtf8(value)) return std::nullopt;
  if (value.starts_with('+')) value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  std::uint64_t number = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + static_cast<std::uint64_t>(c - '0');
    if (number > 0xffffffffULL) return std::nullopt;
  }
  if (number == 0) return std::nullopt;
  return static_cast<std::uint32_t>(number);
}

void printFailure(std::ostream& out, const ovplat::Error& failure) {
  out << "Error: " << failure.text() << "\n";
  const auto& causes = failure.causes();
  if (causes.empty()) return;
  out << "\nCaused by:\n";
  for (size_t i = 0; i < causes.size(); ++i) {
    out << "    ";
    if (causes.size() > 1) out << i << ": ";
    out << causes[i] << "\n";
  }
}

int helperMain(const std::vector<std::string>& arguments, const CommandEnvironment& env, std::ostream& err) {
  ovplat::Status status = runCommand(arguments, env);
  if (status) return 0;
  printFailure(err, status.error());
  err.flush();
  return 1;
}

}  // namespace ovhelper
