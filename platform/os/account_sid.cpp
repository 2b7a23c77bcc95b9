#include "platform/os/account_sid.h"

#include <cerrno>
#include <charconv>

#include "platform/os/atomic_file.h"

namespace ovplat {

std::string sidOfUid(uid_t uid) { return std::string(kUnixUserSidPrefix) + std::to_string(uid); }

std::optional<uid_t> uidOfSid(std::string_view sid) {
  if (!sid.starts_with(kUnixUserSidPrefix)) return std::nullopt;
  std::string_view digits = sid.substr(kUnixUserSidPrefix.size());
  if (digits.empty()) return std::nullopt;
  uid_t uid = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), uid);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return uid;
}

Result<uid_t> effectiveUidOfProcess(pid_t pid, const std::filesystem::path& procRoot) {
  if (pid <= 0) return Error::fromOs(EINVAL);
  auto status = readWholeFile(procRoot / std::to_string(pid) / "status");
  if (!status) return status.error();
  std::string_view text = status.value();
  // "Uid:\t<real>\t<effective>\t<saved>\t<filesystem>"
  size_t at = text.find("\nUid:");
  if (at == std::string_view::npos) return Error::fromOs(EIO);
  std::string_view rest = text.substr(at + 5);
  rest = rest.substr(0, rest.find('\n'));
  uid_t fields[2] = {0, 0};
  for (uid_t& field : fields) {
    size_t start = rest.find_first_not_of(" \t");
    if (start == std::string_view::npos) return Error::fromOs(EIO);
    rest.remove_prefix(start);
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), field);
    if (ec != std::errc()) return Error::fromOs(EIO);
    rest.remove_prefix(static_cast<size_t>(end - rest.data()));
  }
  return fields[1];
}

Result<std::string> accountSidOfProcess(pid_t pid, const std::filesystem::path& procRoot) {
  auto uid = effectiveUidOfProcess(pid, procRoot);
  if (!uid) return uid.error();
  return sidOfUid(uid.value());
}

}  // namespace ovplat
