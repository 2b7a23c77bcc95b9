#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/os/error.h"

namespace ovplat {

// Keys and values under HKEY_LOCAL_MACHINE. A key path is the key's names joined by
// backslashes ("SYSTEM\CurrentControlSet\..."), compared exactly.
class Registry {
public:
  virtual ~Registry() = default;
  // Creates the key (and the keys above it) unless it exists. A volatile key does not survive
  // a restart of the system.
  virtual Status createKey(std::string_view keyPath, bool isVolatile) = 0;
  // Sets a REG_DWORD value of an existing key.
  virtual Status setDword(std::string_view keyPath, std::string_view name, std::uint32_t value) = 0;
  // The value, or none when the key or the value is absent.
  virtual Result<std::optional<std::uint32_t>> readDword(std::string_view keyPath, std::string_view name) = 0;
  // Deletes the key and its values; deleting an absent key succeeds.
  virtual Status deleteKey(std::string_view keyPath) = 0;
};

// The registry as files. A key is a folder: its path's names, in order, below
// <root>/HKEY_LOCAL_MACHINE, where root is the volatile root (on tmpfs under /run) for volatile
// keys and the persistent root otherwise. A value is a file in its key's folder named after the
// value; a REG_DWORD holds "dword:" and the number in decimal, then a line feed. Folders are
// 0755 and values 0644, so every account can read what the system publishes; values are
// replaced atomically.
class FileRegistry final : public Registry {
public:
  FileRegistry(std::filesystem::path volatileRoot, std::filesystem::path persistentRoot);
  // /run/ostrel-veltra/registry and /var/lib/ostrel-veltra/registry.
  static FileRegistry system();

  Status createKey(std::string_view keyPath, bool isVolatile) override;
  Status setDword(std::string_view keyPath, std::string_view name, std::uint32_t value) override;
  Result<std::optional<std::uint32_t>> readDword(std::string_view keyPath, std::string_view name) override;
  Status deleteKey(std::string_view keyPath) override;

  // The folder that holds (or would hold) a key; fails for a path with an empty name, "." or
  // "..", or a slash or NUL inside a name.
  Result<std::filesystem::path> keyFolder(std::string_view keyPath, bool isVolatile) const;

private:
  // The existing folder of a key, volatile first; none when the key is absent.
  Result<std::optional<std::filesystem::path>> existingKeyFolder(std::string_view keyPath) const;

  std::filesystem::path _volatileRoot;
  std::filesystem::path _persistentRoot;
};

// An in-memory registry whose next call of each kind can be made to fail with an OS code.
class FakeRegistry final : public Registry {
public:
  Status createKey(std::string_view keyPath, bool isVolatile) override;
  Status setDword(std::string_view keyPath, std::string_view name, std::uint32_t value) override;
  Result<std::optional<std::uint32_t>> readDword(std::string_view keyPath, std::string_view name) override;
  Status deleteKey(std::string_view keyPath) override;

  bool hasKey(std::string_view keyPath) const;
  bool isVolatile(std::string_view keyPath) const;

  std::optional<int> failCreate;
  std::optional<int> failSet;

private:
  struct Key {
    bool isVolatile = false;
    std::map<std::string, std::uint32_t, std::less<>> dwords;
  };
  mutable std::mutex _mutex;
  std::map<std::string, Key, std::less<>> _keys;
};

}  // namespace ovplat
