#include "helper/core/core_file.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace ovhelper {

namespace {

constexpr std::string_view kCoreAddressPrefix = "\\\\.\\pipe\\HarbexCore_";

bool isLowerHex32(std::string_view text) {
  if (text.size() != 32) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

ovplat::Result<std::filesystem::path> helperCorePath(const std::filesystem::path& helperExecutable) {
  std::filesystem::path folder = helperExecutable.parent_path();
  if (folder.empty() || helperExecutable.filename().empty()) {
    return ovplat::Error("helper executable has no parent directory");
  }
  return folder / kCoreFileName;
}

ovplat::Result<std::string> sha256OfFile(int fd) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
    return ovplat::Error::fromOs(ENOMEM);
  }
  unsigned char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return ovplat::Error::fromErrno();
    }
    if (n == 0) break;
    EVP_DigestUpdate(context.get(), buffer, static_cast<size_t>(n));
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  EVP_DigestFinal_ex(context.get(), digest, &length);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0xf];
  }
  return hex;
}

bool isValidCoreAddress(std::string_view address) {
  return address.starts_with(kCoreAddressPrefix) && isLowerHex32(address.substr(kCoreAddressPrefix.size()));
}

bool isValidSessionId(std::string_view sessionId) { return isLowerHex32(sessionId); }

std::string exitStatusText(const ovplat::ExitStatus& status) {
  if (status.signaled) return "signal: " + std::to_string(status.code);
  return "exit code: " + std::to_string(status.code);
}

}  // namespace ovhelper
