/*
 * Installs a downloaded package after copying it, its checksum list and the list's signature into
 * a folder that other users cannot write. runUpdateInstall drives the steps in a fixed order:
 * prepare the folder, copy the three files, check the copies, run apt-get on the copied package,
 * remove the copies. The checks and the install work on the copies, so a later change to the
 * download has no effect on them. The helper steps return an empty optional for success or a
 * Refusal, and the first Refusal ends the run with its exit code.
 */
#include "helper/update/update_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/os/release_trust.h"

namespace ovupdate {

namespace {

constexpr const char* kDpkgDeb = "/usr/bin/dpkg-deb";
constexpr const char* kAptGet = "/usr/bin/apt-get";
// 1 GiB, or 1,073,741,824 bytes; a file of exactly the limit still passes.
constexpr off_t kMaxPackageBytes = off_t(1) << 30;
constexpr off_t kMaxListBytes = 65536;
constexpr off_t kMaxSignatureBytes = 4096;

// A refusal: the reason, for the user, on the error stream.
struct Refusal {
  // kUpdateNotVerifiedExit when the download cannot be read or fails a check,
  // kUpdateInstallFailedExit when the cache folder or a write into it fails.
  int exitCode;
  // Written without a closing full stop, which `refuse` adds.
  std::string reason;
};

// Owns one descriptor and closes it on every return path. Copying is deleted because two owners
// would close the same number twice, and the second close could hit an unrelated file.
class Fd {
 public:
  explicit Fd(int fd) : _fd(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (_fd >= 0) ::close(_fd);
  }
  int get() const { return _fd; }

 private:
  int _fd;
};

// Creates the folder or accepts an existing one, then judges both alike by what is really there.
// Group or other write permission is refused, read permission is not: mode 0755 passes, 0775
// fails.
std::optional<Refusal> prepareCacheFolder(const std::filesystem::path& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return Refusal{kUpdateInstallFailedExit, "cannot create " + folder.string() + ": " + std::strerror(errno)};
  struct stat info {};
  // lstat describes a symbolic link itself rather than its target, so a link to a folder fails the
  // S_ISDIR test below.
  if (::lstat(folder.c_str(), &info) != 0)
    return Refusal{kUpdateInstallFailedExit, "cannot read " + folder.string() + ": " + std::strerror(errno)};
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return Refusal{kUpdateInstallFailedExit,
                   folder.string() + " is not a folder of this user that only it can write; remove it and try again"};
  return std::nullopt;
}

// Copies the regular file `from` (never through a link at its last step) to `to`, made anew with
// mode 0600; at most `maxBytes`.
std::optional<Refusal> copyIn(const std::filesystem::path& from, const std::filesystem::path& to, off_t maxBytes) {
  // O_NOFOLLOW makes a link at the last step fail with ELOOP, which gets its own message.
  // O_NONBLOCK keeps the open of a FIFO without a writer from hanging; the file type is checked
  // right after.
  Fd source(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (source.get() < 0 && errno == ELOOP)
    return Refusal{ovplat::kUpdateNotVerifiedExit, from.string() + " is not a regular file"};
  if (source.get() < 0)
    return Refusal{ovplat::kUpdateNotVerifiedExit, "cannot open " + from.string() + ": " + std::strerror(errno)};
  struct stat info {};
  // Asks the open descriptor, not the path, so the file that is checked is the one that is read
  // even if the name is replaced meanwhile.
  if (::fstat(source.get(), &info) != 0 || !S_ISREG(info.st_mode))
    return Refusal{ovplat::kUpdateNotVerifiedExit, from.string() + " is not a regular file"};
  if (info.st_size > maxBytes) return Refusal{ovplat::kUpdateNotVerifiedExit, from.string() + " is too large"};
  ::unlink(to.c_str());
  // The unlink above clears a copy left by an earlier run. O_EXCL then insists on a new file, so
  // nothing that already exists under this name is written through. A failure later on leaves a
  // partial file, which the caller removes.
  Fd target(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (target.get() < 0)
    return Refusal{kUpdateInstallFailedExit, "cannot create " + to.string() + ": " + std::strerror(errno)};
  std::array<char, 65536> buffer{};
  off_t copied = 0;
  for (;;) {
    const ssize_t got = ::read(source.get(), buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Refusal{ovplat::kUpdateNotVerifiedExit, "cannot read " + from.string() + ": " + std::strerror(errno)};
    if (got == 0) break;
    copied += got;
    // A file that grows while it is copied is read no further than the limit.
    if (copied > maxBytes) return Refusal{ovplat::kUpdateNotVerifiedExit, from.string() + " is too large"};
    // write may take fewer bytes than offered, so the rest of the block is offered again until all
    // `got` bytes are out.
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(target.get(), buffer.data() + done, size_t(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return Refusal{kUpdateInstallFailedExit, "cannot write " + to.string() + ": " + std::strerror(errno)};
      done += put;
    }
  }
  if (::fsync(target.get()) != 0)
    return Refusal{kUpdateInstallFailedExit, "cannot write " + to.string() + ": " + std::strerror(errno)};
  return std::nullopt;
}

// Has no size limit of its own: it is used on copies that copyIn has already capped. An empty file
// gives an empty string, while a failed open or read gives nullopt.
std::optional<std::string> readWhole(const std::filesystem::path& path) {
  Fd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (file.get() < 0) return std::nullopt;
  std::string text;
  std::array<char, 8192> buffer{};
  for (;;) {
    const ssize_t got = ::read(file.get(), buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) return text;
    text.append(buffer.data(), size_t(got));
  }
}

// Hashes the file block by block, so a large package is never held in memory whole. Returns 64
// lower-case hex digits, or nullopt if the file cannot be read or OpenSSL fails.
std::optional<std::string> sha256Hex(const std::filesystem::path& path) {
  Fd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (file.get() < 0) return std::nullopt;
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  if (!context || EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1) {
    EVP_MD_CTX_free(context);
    return std::nullopt;
  }
  std::array<char, 65536> buffer{};
  bool ok = true;
  for (;;) {
    const ssize_t got = ::read(file.get(), buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // Only a clean end of file counts; after a read error the digest would cover just part of
      // the file.
      ok = got == 0;
      break;
    }
    ok = EVP_DigestUpdate(context, buffer.data(), size_t(got)) == 1;
    if (!ok) break;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  ok = ok && EVP_DigestFinal_ex(context, digest, &size) == 1;
  EVP_MD_CTX_free(context);
  if (!ok) return std::nullopt;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    // High half first: the byte 0xaf becomes "af".
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0xf];
  }
  return hex;
}

// The value of `field` in dpkg-deb's "Field: value" lines.
std::string controlField(std::string_view output, std::string_view field) {
  // The colon and space belong to the prefix, so "Version" does not match a line such as
  // "Version-Note: x". The first matching line wins, and a missing field gives an empty string.
  const std::string prefix = std::string(field) + ": ";
  while (!output.empty()) {
    const size_t end = output.find('\n');
    std::string_view line = output.substr(0, end);
    output = end == std::string_view::npos ? std::string_view() : output.substr(end + 1);
    if (line.starts_with(prefix)) {
      line.remove_prefix(prefix.size());
      while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.remove_suffix(1);
      return std::string(line);
    }
  }
  return {};
}

// The order matters: the list is searched only once its signature holds, and dpkg-deb is given the
// package only once its digest equals the listed one. An unreadable list or signature counts as a
// failed signature, and an unreadable package as a changed one.
std::optional<Refusal> checkCopy(const std::filesystem::path& package, const std::filesystem::path& list,
                                 const std::filesystem::path& signature, const std::string& version,
                                 const UpdateInstallEnvironment& env) {
  const auto listText = readWhole(list);
  const auto signatureBytes = readWhole(signature);
  if (!listText || !signatureBytes || !ovplat::verifyEd25519(*listText, *signatureBytes, env.signingKey))
    return Refusal{ovplat::kUpdateNotVerifiedExit, "the checksum list does not carry the release key's signature"};
  const std::optional<std::string> listed = ovplat::checksumInList(*listText, releasePackageFile(version));
  if (!listed)
    return Refusal{ovplat::kUpdateNotVerifiedExit, "the signed checksum list does not name " + releasePackageFile(version)};
  const std::optional<std::string> actual = sha256Hex(package);
  if (!actual || *actual != *listed)
    return Refusal{ovplat::kUpdateNotVerifiedExit,
                   "the package changed after it was verified: its SHA-256 is not the signed one"};
  auto fields = env.commands.run({kDpkgDeb, "--field", package.string(), "Package", "Version"});
  if (!fields || fields->exitCode != 0)
    return Refusal{ovplat::kUpdateNotVerifiedExit, "dpkg-deb cannot read the package's fields"};
  // The digest ties the bytes to a file name in the list; this ties the contents to the package
  // name and the requested version as well.
  if (controlField(fields->output, "Package") != kPackageName || controlField(fields->output, "Version") != version)
    return Refusal{ovplat::kUpdateNotVerifiedExit,
                   "the package is not " + std::string(kPackageName) + " at version " + version};
  return std::nullopt;
}

int refuse(const UpdateInstallEnvironment& env, const Refusal& refusal) {
  env.err << "The update was not installed: " << refusal.reason << ".\n";
  env.err.flush();
  return refusal.exitCode;
}

}  // namespace

std::string releasePackageFile(std::string_view version) {
  return "OstrelVeltra-" + std::string(version) + "-linux-amd64.deb";
}

std::string releaseChecksumsFile(std::string_view version) { return "OstrelVeltra-" + std::string(version) + "-SHA256SUMS"; }

std::string releaseSignatureFile(std::string_view version) { return releaseChecksumsFile(version) + ".sig"; }

int runUpdateInstall(const std::vector<std::string>& arguments, const UpdateInstallEnvironment& env) {
  // `arguments` leaves out the program name. The version is checked before it becomes part of any
  // file name, and the folder must start with '/' so that it does not depend on the working
  // directory.
  if (arguments.size() != 3 || arguments[0] != "install" || !ovplat::isReleaseVersion(arguments[1]) ||
      arguments[2].empty() || arguments[2].front() != '/') {
    env.err << "usage: OstrelVeltraUpdateInstall install <version> <absolute folder of the download>\n";
    return kUpdateUsageExit;
  }
  const std::string& version = arguments[1];
  const std::filesystem::path from(arguments[2]);
  // Nothing has been copied yet, so this refusal needs no clean-up.
  if (auto refused = prepareCacheFolder(env.cacheFolder)) return refuse(env, *refused);

  // The positions are used below: 0 is the package, 1 the checksum list, 2 its signature.
  const std::array<std::pair<std::string, off_t>, 3> files{{{releasePackageFile(version), kMaxPackageBytes},
                                                            {releaseChecksumsFile(version), kMaxListBytes},
                                                            {releaseSignatureFile(version), kMaxSignatureBytes}}};
  // Removes all three names whether or not they were copied; unlink on a missing one just fails,
  // and the result is not looked at. The folder itself stays.
  const auto removeCopies = [&] {
    for (const auto& file : files) ::unlink((env.cacheFolder / file.first).c_str());
  };
  std::optional<Refusal> refused;
  for (const auto& [name, limit] : files) {
    refused = copyIn(from / name, env.cacheFolder / name, limit);
    if (refused) break;
  }
  const std::filesystem::path package = env.cacheFolder / files[0].first;
  if (!refused) refused = checkCopy(package, env.cacheFolder / files[1].first, env.cacheFolder / files[2].first, version, env);
  if (refused) {
    removeCopies();
    return refuse(env, *refused);
  }
  // Never removes another package to make room: a conflict fails the install instead.
  auto installed = env.commands.run({kAptGet, "install", "--yes", "--no-remove", package.string()});
  // Only now, since apt-get reads the package from this copy; done before the result is examined,
  // so success and failure both clean up.
  removeCopies();
  if (!installed) {
    env.err << "The update was not installed: " << kAptGet << " did not run: " << installed.error().text() << "\n";
    return kUpdateInstallFailedExit;
  }
  if (installed->exitCode != 0) {
    env.err << installed->output << "The update was not installed: apt-get exited with " << installed->exitCode << ".\n";
    return kUpdateInstallFailedExit;
  }
  return 0;
}

}  // namespace ovupdate
