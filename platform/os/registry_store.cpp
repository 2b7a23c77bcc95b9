/*
 * Maps backslash-separated key paths onto folders and number values onto small text files, and
 * offers an in-memory counterpart with the same calls. In the file-backed class each path goes
 * through keyFolder, which checks every name before it joins a root, and existingKeyFolder then
 * picks the root that holds the key. Nothing is cached between calls, so the disk is the only
 * state. The in-memory class keeps its keys in one map, guarded by one mutex.
 */
#include "platform/os/registry_store.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <system_error>

#include "platform/os/atomic_file.h"

namespace ovplat {

namespace {

constexpr std::string_view kHiveFolder = "HKEY_LOCAL_MACHINE";
constexpr std::string_view kDwordPrefix = "dword:";

// A name becomes exactly one path component. A slash would add levels, ".." would climb out of the
// root, and a NUL would cut the name short once it reaches a system call as a C string.
bool isSafeName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// Walks from the top down because mkdir creates one level at a time. A level that already exists
// gives EEXIST and keeps its mode; chmod touches only the folders made here.
Status makeFolders(const std::filesystem::path& folder) {
  std::filesystem::path current;
  for (const auto& part : folder) {
    current /= part;
    if (::mkdir(current.c_str(), 0755) == 0) {
      // The umask must not hide published keys from other accounts.
      if (::chmod(current.c_str(), 0755) != 0) return Error::fromErrno();
    } else if (errno != EEXIST) {
      return Error::fromErrno();
    }
  }
  return {};
}

}  // namespace

FileRegistry::FileRegistry(std::filesystem::path volatileRoot, std::filesystem::path persistentRoot)
    : _volatileRoot(std::move(volatileRoot)), _persistentRoot(std::move(persistentRoot)) {}

FileRegistry FileRegistry::system() {
  return FileRegistry("/run/ostrel-veltra/registry", "/var/lib/ostrel-veltra/registry");
}

// Purely computes the path and never touches the disk. With "A\B" the first round appends A and
// leaves "B", and the second finds no separator, appends B and stops. An empty path, a doubled
// backslash or a trailing one yields an empty name and so EINVAL.
Result<std::filesystem::path> FileRegistry::keyFolder(std::string_view keyPath, bool isVolatile) const {
  std::filesystem::path folder = (isVolatile ? _volatileRoot : _persistentRoot) / kHiveFolder;
  while (true) {
    size_t cut = keyPath.find('\\');
    std::string_view name = keyPath.substr(0, cut);
    if (!isSafeName(name)) return Error::fromOs(EINVAL);
    folder /= std::string(name);
    if (cut == std::string_view::npos) break;
    keyPath.remove_prefix(cut + 1);
  }
  return folder;
}

// The volatile root is searched first, so a key present in both roots is read and written in the
// volatile one. A failing stat counts as absent here, whatever its errno; only a malformed path is
// an error.
Result<std::optional<std::filesystem::path>> FileRegistry::existingKeyFolder(std::string_view keyPath) const {
  for (bool isVolatile : {true, false}) {
    auto folder = keyFolder(keyPath, isVolatile);
    if (!folder) return folder.error();
    struct stat info {};
    if (::stat(folder->c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      return std::optional<std::filesystem::path>(folder.value());
    }
  }
  return std::optional<std::filesystem::path>();
}

Status FileRegistry::createKey(std::string_view keyPath, bool isVolatile) {
  auto existing = existingKeyFolder(keyPath);
  if (!existing) return existing.error();
  // A key found in either root is left as it is, even when isVolatile asks for the other one, so
  // this call never moves a key or makes a second copy.
  if (existing.value()) return {};
  auto folder = keyFolder(keyPath, isVolatile);
  if (!folder) return folder.error();
  return makeFolders(folder.value());
}

Status FileRegistry::setDword(std::string_view keyPath, std::string_view name, std::uint32_t value) {
  if (!isSafeName(name)) return Error::fromOs(EINVAL);
  auto folder = existingKeyFolder(keyPath);
  if (!folder) return folder.error();
  // Values never create their key: without an earlier createKey the result is ENOENT.
  if (!folder.value()) return Error::fromOs(ENOENT);
  return writeFileAtomically(*folder.value() / std::string(name),
                             std::string(kDwordPrefix) + std::to_string(value) + "\n");
}

Result<std::optional<std::uint32_t>> FileRegistry::readDword(std::string_view keyPath, std::string_view name) {
  if (!isSafeName(name)) return Error::fromOs(EINVAL);
  auto folder = existingKeyFolder(keyPath);
  if (!folder) return folder.error();
  if (!folder.value()) return std::optional<std::uint32_t>();
  auto content = readWholeFile(*folder.value() / std::string(name));
  if (!content) {
    // A missing value file is an ordinary "none"; other read failures are passed on, so callers
    // can tell absent from unreadable.
    if (content.error().osCode() == ENOENT) return std::optional<std::uint32_t>();
    return content.error();
  }
  std::string_view text = content.value();
  if (!text.starts_with(kDwordPrefix)) return Error::fromOs(EINVAL);
  text.remove_prefix(kDwordPrefix.size());
  if (text.ends_with('\n')) text.remove_suffix(1);
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole remainder must be one decimal number that fits 32 bits. "dword:42" with its line
  // feed gives 42, while "dword:42x" stops before the end and "dword:4294967296" overflows, both
  // EINVAL.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return Error::fromOs(EINVAL);
  return std::optional<std::uint32_t>(value);
}

Status FileRegistry::deleteKey(std::string_view keyPath) {
  // Both roots are cleared, since removing only the volatile folder would let a persistent one of
  // the same path show through. remove_all is recursive, so keys nested below go too.
  for (bool isVolatile : {true, false}) {
    auto folder = keyFolder(keyPath, isVolatile);
    if (!folder) return folder.error();
    std::error_code ec;
    std::filesystem::remove_all(folder.value(), ec);
    if (ec && ec != std::errc::no_such_file_or_directory) return Error::fromOs(ec.value());
  }
  return {};
}

Status FakeRegistry::createKey(std::string_view keyPath, bool isVolatile) {
  std::lock_guard lock(_mutex);
  // The exchange empties the field as it reads it, so one setting fails one call and the next
  // proceeds normally.
  if (failCreate) return Error::fromOs(*std::exchange(failCreate, std::nullopt));
  // An existing key keeps its values and its original volatility.
  if (_keys.find(keyPath) == _keys.end()) _keys.emplace(std::string(keyPath), Key{isVolatile, {}});
  return {};
}

Status FakeRegistry::setDword(std::string_view keyPath, std::string_view name, std::uint32_t value) {
  std::lock_guard lock(_mutex);
  if (failSet) return Error::fromOs(*std::exchange(failSet, std::nullopt));
  auto key = _keys.find(keyPath);
  if (key == _keys.end()) return Error::fromOs(ENOENT);
  key->second.dwords[std::string(name)] = value;
  return {};
}

Result<std::optional<std::uint32_t>> FakeRegistry::readDword(std::string_view keyPath, std::string_view name) {
  std::lock_guard lock(_mutex);
  auto key = _keys.find(keyPath);
  if (key == _keys.end()) return std::optional<std::uint32_t>();
  auto value = key->second.dwords.find(name);
  if (value == key->second.dwords.end()) return std::optional<std::uint32_t>();
  return std::optional<std::uint32_t>(value->second);
}

Status FakeRegistry::deleteKey(std::string_view keyPath) {
  std::lock_guard lock(_mutex);
  auto key = _keys.find(keyPath);
  if (key != _keys.end()) _keys.erase(key);
  return {};
}

bool FakeRegistry::hasKey(std::string_view keyPath) const {
  std::lock_guard lock(_mutex);
  return _keys.find(keyPath) != _keys.end();
}

bool FakeRegistry::isVolatile(std::string_view keyPath) const {
  std::lock_guard lock(_mutex);
  auto key = _keys.find(keyPath);
  // False also covers an absent key; hasKey tells the two cases apart.
  return key != _keys.end() && key->second.isVolatile;
}

}  // namespace ovplat
