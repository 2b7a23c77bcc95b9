#include "helper/core/core_file.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/mman.h>
#include <sys/stat.h>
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

// Reads `fd` to its end through `buffer`, handing the length of each read to `consume`.
template <class Consume>
ovplat::Status readToEnd(int fd, void* buffer, size_t size, Consume consume) {
  for (;;) {
    ssize_t n = ::read(fd, buffer, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return ovplat::Error::fromErrno();
    }
    if (n == 0) return {};
    if (ovplat::Status consumed = consume(static_cast<size_t>(n)); !consumed) return consumed;
  }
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
  ovplat::Status read = readToEnd(fd, buffer, sizeof buffer, [&](size_t n) {
    EVP_DigestUpdate(context.get(), buffer, n);
    return ovplat::Status();
  });
  if (!read) return read.error();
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

ovplat::Status checkOnlyRootCanWrite(const std::filesystem::path& file, uid_t trustedOwner) {
  std::error_code ec;
  const std::filesystem::path resolved = std::filesystem::canonical(file, ec);
  if (ec) return ovplat::Error::fromOs(ec.value());
  // The file first, then each folder up to the root of the file system.
  for (std::filesystem::path at = resolved;; at = at.parent_path()) {
    struct stat info {};
    if (::lstat(at.c_str(), &info) != 0) return ovplat::Error::fromErrno();
    const bool trustedOwnerOwns = info.st_uid == 0 || info.st_uid == trustedOwner;
    // In a sticky folder (a shared /tmp) others may add entries but cannot rename or remove
    // ours, and the entry below is checked in its turn: the folder cannot be used to swap it.
    const bool stickyFolder = at != resolved && S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) != 0;
    if (!trustedOwnerOwns || (!stickyFolder && (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)) {
      const char* what = at == resolved ? "Core executable " : "Core executable folder ";
      return ovplat::Error(what + at.string() + " is writable by an account other than root");
    }
    if (at == at.parent_path()) break;
  }
  return {};
}

ovplat::Result<ovplat::UniqueFd> sealedCopyOf(int fd, const char* name) {
  // Kernels that can make memory files non-executable by default are asked for an executable
  // one; older kernels know no such flag and make every one executable.
  constexpr unsigned kExecutable = 0x0010U;  // MFD_EXEC
  ovplat::UniqueFd copy(::memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING | kExecutable));
  if (!copy.valid() && errno == EINVAL) copy = ovplat::UniqueFd(::memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!copy.valid()) return ovplat::Error::fromErrno();
  char buffer[65536];
  ovplat::Status copied = readToEnd(fd, buffer, sizeof buffer, [&](size_t n) -> ovplat::Status {
    for (size_t written = 0; written < n;) {
      ssize_t w = ::write(copy.get(), buffer + written, n - written);
      if (w < 0) {
        if (errno == EINTR) continue;
        return ovplat::Error::fromErrno();
      }
      written += static_cast<size_t>(w);
    }
    return {};
  });
  if (!copied) return copied.error();
  // The copy may run only where the file could have: it keeps the file's permission bits.
  struct stat info {};
  if (::fstat(fd, &info) != 0 || ::fchmod(copy.get(), info.st_mode & 0755) != 0) return ovplat::Error::fromErrno();
  if (::fcntl(copy.get(), F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL) != 0 ||
      ::lseek(copy.get(), 0, SEEK_SET) != 0) {
    return ovplat::Error::fromErrno();
  }
  return copy;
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
