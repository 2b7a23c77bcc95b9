#pragma once

// Files in the age format (version 1) for X25519 recipients: the binary form and the ASCII
// armour. Plain C++ on OpenSSL.

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ovage {

// A malformed key or file, a key that opens none of the file's stanzas, or a damaged file.
class AgeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using Key32 = std::array<std::uint8_t, 32>;

// An X25519 identity, read from its "AGE-SECRET-KEY-1…" text (Bech32, checksum checked).
class Identity {
 public:
  static Identity parse(std::string_view text);
  // The recipient that files for this identity are encrypted to.
  Key32 recipientKey() const;
  // Its "age1…" text.
  std::string recipient() const;
  const Key32& secret() const { return _secret; }

 private:
  explicit Identity(const Key32& secret) : _secret(secret) {}
  Key32 _secret;
};

// True when the bytes begin (after blanks) with the armour's first line.
bool isArmored(std::string_view file);

// The plain text of an age file (binary or armoured) that one of its X25519 stanzas opens for
// `identity`. Throws AgeError.
std::string decrypt(std::string_view file, const Identity& identity);

// An age file of `plain` for one X25519 recipient, armoured when asked. Throws AgeError when
// the system's random source or a cipher fails.
std::string encrypt(std::string_view plain, const Key32& recipient, bool armored);

}  // namespace ovage
