#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/error.h"

namespace ovhelper {

// The refusal of a start for which no socket of the owner could be found.
inline constexpr std::string_view kNoOwnerPipe = "no pipe of the owner found";

// Whether `socket` is a socket that only `owner` (or root) could have put where it is: the
// entry itself a socket (no link) owned by `owner`, its folder a real folder owned by `owner`
// that no one else may write, and every folder above owned by root or `owner` and writable by
// no one else (a sticky folder, a shared /tmp, excepted: others cannot swap an entry of ours
// in it). The error says which part failed.
ovplat::Status checkOwnerSocket(const std::filesystem::path& socket, uid_t owner);

// The owner's socket for a pipe address, as an absolute path with its folders resolved: the
// first of `folders` that holds a socket of that name passing checkOwnerSocket. Fails with kNoOwnerPipe when none does; `refused` (when not
// null) then lists the candidates found and why each was refused.
ovplat::Result<std::string> findOwnerPipe(std::string_view address, uid_t owner, const std::vector<std::string>& folders,
                                          std::vector<std::string>* refused = nullptr);

}  // namespace ovhelper
