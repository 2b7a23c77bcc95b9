#pragma once

// XChaCha20-Poly1305 on OpenSSL's ChaCha20-Poly1305: HChaCha20 turns the key and the first 16
// bytes of the 24-byte nonce into a subkey, used with the nonce's last 8 bytes behind 4 zero
// bytes. OpenSSL 3.0 has no extended-nonce form of its own.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ovplat::core {

// `key` holds 32 bytes, `nonce` 16: the 32-byte subkey.
std::string hchacha20(std::string_view key, std::string_view nonce);

constexpr size_t kXChaChaNonce = 24;
// [plain][16-byte tag] under `key` (32 bytes) and `nonce` (24 bytes), no associated data.
std::string xchacha20Poly1305Seal(std::string_view key, std::string_view nonce, std::string_view plain);
// None when the tag does not match or `sealed` is shorter than a tag.
std::optional<std::string> xchacha20Poly1305Open(std::string_view key, std::string_view nonce, std::string_view sealed);

}  // namespace ovplat::core
