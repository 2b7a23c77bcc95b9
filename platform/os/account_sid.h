#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/os/error.h"

namespace ovplat {

// An account on this system is a user id. Wherever the service protocol carries an account
// SID, the uid is written in the SID form of the Unix-user authority: "S-1-22-1-" followed by
// the uid in decimal (root is "S-1-22-1-0"). This is the only place that mapping is made.
inline constexpr std::string_view kUnixUserSidPrefix = "S-1-22-1-";
std::string sidOfUid(uid_t uid);
std::optional<uid_t> uidOfSid(std::string_view sid);

// The effective uid of a process, from <procRoot>/<pid>/status: the identity its access checks
// use, as a token's user is on other systems.
Result<uid_t> effectiveUidOfProcess(pid_t pid, const std::filesystem::path& procRoot = "/proc");

// The account SID of a process: sidOfUid of its effective uid.
Result<std::string> accountSidOfProcess(pid_t pid, const std::filesystem::path& procRoot = "/proc");

}  // namespace ovplat
