#pragma once

// What makes a release file trusted, in plain C++ so that both the program (before it asks for
// the password) and the privileged installer (on its own copy) check it the same way: the
// release key's Ed25519 signature of the checksum list, and the file's SHA-256 as that list
// gives it.

#include <optional>
#include <string>
#include <string_view>

namespace ovplat {

// The raw 32-byte Ed25519 public key whose private half signs each release's checksum list.
std::string_view shippedReleaseKey();

// True when `signature` (64 bytes) is a valid Ed25519 signature of `message` under `rawPublicKey`.
bool verifyEd25519(std::string_view message, std::string_view signature, std::string_view rawPublicKey);

// The digest, lower-case, the list gives for `fileName`: a line "<64 hex digits> <space or
// *><name>", blanks around the line ignored. None when no line names the file.
std::optional<std::string> checksumInList(std::string_view list, std::string_view fileName);

// "X.Y.Z" or "X.Y.Z-label" (label of letters, digits and dots): the versions releases carry.
bool isReleaseVersion(std::string_view version);

// The privileged installer's exit code for a package it refused after its own checks: nothing
// was installed. Neither 126 nor 127, which pkexec uses for a refused prompt.
inline constexpr int kUpdateNotVerifiedExit = 3;

}  // namespace ovplat
