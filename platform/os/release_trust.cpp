/*
 * Provides the checks for a published release: an Ed25519 signature over a message, the lookup of
 * a file's digest in a checksum list, and the shape of a version string. The functions share no
 * mutable state and do not call one another, so combining them is up to the caller. Malformed
 * input gives false or no value.
 */
#include "platform/os/release_trust.h"

#include <openssl/evp.h>

#include <cctype>

namespace ovplat {

namespace {

// The release key's public half. Its private half never leaves the release machine.
constexpr unsigned char kShippedReleaseKey[32] = {0x77, 0xac, 0x64, 0x51, 0x18, 0x85, 0xdd, 0xec, 0xbe, 0xde, 0x52,
                                                  0xf4, 0x1b, 0xa0, 0xe8, 0xcd, 0xed, 0x21, 0xe0, 0x7e, 0x44, 0xa8,
                                                  0xe8, 0xe5, 0x84, 0xd7, 0x57, 0x64, 0x7f, 0x6d, 0x70, 0x07};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Returns a view into the caller's text, not a copy. Dropping '\r' lets lists with CRLF line ends
// parse.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool isDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

// The length is explicit because the key is raw bytes without a terminator. The array is static,
// so the view stays valid.
std::string_view shippedReleaseKey() {
  return {reinterpret_cast<const char*>(kShippedReleaseKey), sizeof kShippedReleaseKey};
}

bool verifyEd25519(std::string_view message, std::string_view signature, std::string_view rawPublicKey) {
  // The calls below pass fixed lengths of 64 and 32, so shorter buffers would be read past their
  // end without this check.
  if (signature.size() != 64 || rawPublicKey.size() != 32) return false;
  EVP_PKEY* key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                              reinterpret_cast<const unsigned char*>(rawPublicKey.data()), 32);
  if (!key) return false;
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  bool valid = false;
  // No digest is named because Ed25519 does its own hashing and takes the message in one call.
  // Only a result of 1 means a match; OpenSSL may return 0 or a negative value on failure.
  if (context && EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, key) == 1)
    valid = EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(signature.data()), 64,
                             reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
  EVP_MD_CTX_free(context);
  EVP_PKEY_free(key);
  return valid;
}

std::optional<std::string> checksumInList(std::string_view list, std::string_view fileName) {
  while (!list.empty()) {
    const size_t end = list.find('\n');
    const std::string_view line = trimmed(list.substr(0, end));
    list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
    // The layout is 64 digest characters, a space, a space or '*', then the name from index 66, so
    // 67 is the shortest line with a one-character name. Other lines are skipped.
    if (line.size() < 67 || line[64] != ' ' || (line[65] != ' ' && line[65] != '*')) continue;
    const std::string_view digest = line.substr(0, 64);
    bool hex = true;
    for (char c : digest) hex = hex && std::isxdigit(static_cast<unsigned char>(c));
    // The name must match in full, and the first matching line wins.
    if (!hex || line.substr(66) != fileName) continue;
    std::string lower(digest);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Lower case lets callers compare digests as plain strings.
    return lower;
  }
  return std::nullopt;
}

bool isReleaseVersion(std::string_view version) {
  std::string_view label;
  // Splits at the first dash: "1.2.3-rc.1" gives label "rc.1" and version "1.2.3". A second dash
  // lands in the label and is refused.
  if (const size_t dash = version.find('-'); dash != std::string_view::npos) {
    label = version.substr(dash + 1);
    version = version.substr(0, dash);
    if (label.empty()) return false;
    for (char c : label)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.') return false;
  }
  const size_t first = version.find('.');
  if (first == std::string_view::npos) return false;
  const size_t second = version.find('.', first + 1);
  if (second == std::string_view::npos) return false;
  return isDigits(version.substr(0, first)) && isDigits(version.substr(first + 1, second - first - 1)) &&
         isDigits(version.substr(second + 1));
}

}  // namespace ovplat
