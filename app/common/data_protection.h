#pragma once

// Per-user protection of the secrets that the settings document stores (the proxy
// authentication and WebDAV passwords).
//
// The Linux form seals with AES-256-GCM under a random 256-bit key that is kept in a 0600 file
// of the app's data folder. The user id and the machine id are bound into the authenticated
// data, so a blob copied to another account or machine does not open there; nor does one whose
// text was altered. A sealed blob is the text "ovdp1:" followed by the Base64 of
// nonce (12 bytes) || cipher text || tag (16 bytes).
//
// One process-wide protection is installed at start-up (`installDataProtection`) before the
// stored settings are read; tests install a `FakeDataProtection` through
// `ScopedDataProtection`.

#include <QByteArray>
#include <QString>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace ov {

// No key could be had (unreadable or foreign key file, no random source): nothing can be sealed.
class DataProtectionError : public std::runtime_error {
 public:
  explicit DataProtectionError(const QString& message)
      : std::runtime_error(message.toStdString()), _message(message) {}
  const QString& message() const { return _message; }

 private:
  QString _message;
};

class DataProtection {
 public:
  virtual ~DataProtection() = default;

  // The sealed text of the bytes; throws DataProtectionError when nothing can be sealed.
  virtual QString protect(const QByteArray& plain) const = 0;
  // The bytes, or none when the text is not a blob of this form, was sealed for another account
  // or machine or under another key, or was altered. Never throws.
  virtual std::optional<QByteArray> unprotect(const QString& sealed) const = 0;
};

// The desktop's secret service as the keeper of the protection key. Where it answers it holds
// the key instead of the key file; a key found in the file moves into it once (the same key, so
// blobs sealed before still open) and the file goes.
class ProtectionKeyStore {
 public:
  virtual ~ProtectionKeyStore() = default;
  struct Read {
    bool available = false;         // the service answered
    std::optional<QByteArray> key;  // none: nothing kept yet
  };
  virtual Read readKey() = 0;
  // Whether the service keeps `key` now.
  virtual bool writeKey(const QByteArray& key) = 0;
};

// Who a blob is sealed for.
struct ProtectionScope {
  quint32 uid = 0;
  QByteArray machineId;  // empty when the machine has none
};

// The calling account (getuid) on this machine (/etc/machine-id, else /var/lib/dbus/machine-id).
ProtectionScope currentProtectionScope();

class FileKeyDataProtection final : public DataProtection {
 public:
  // The key lives in `keyChain` where that answers, else in `keyFilePath`; it is made on first
  // use when neither holds one.
  explicit FileKeyDataProtection(QString keyFilePath,
                                 ProtectionScope scope = currentProtectionScope(),
                                 std::shared_ptr<ProtectionKeyStore> keyChain = nullptr);

  QString protect(const QByteArray& plain) const override;
  std::optional<QByteArray> unprotect(const QString& sealed) const override;

  static constexpr const char* kPrefix = "ovdp1:";

  FileKeyDataProtection(const FileKeyDataProtection&) = delete;
  FileKeyDataProtection& operator=(const FileKeyDataProtection&) = delete;

 private:
  // The key, loaded or made once; throws DataProtectionError.
  const QByteArray& key() const;
  QByteArray loadOrCreateKey() const;
  QByteArray loadOrCreateFileKey() const;
  // The key kept by the key chain (moved there from the file once), or none when it does not
  // answer or cannot keep one.
  std::optional<QByteArray> keyChainKey() const;
  QByteArray associatedData() const;

  QString _keyFilePath;
  ProtectionScope _scope;
  std::shared_ptr<ProtectionKeyStore> _keyChain;
  mutable std::mutex _mutex;
  mutable std::optional<QByteArray> _key;
};

// The protection of the app: its key kept by `keyChain` where that answers, else in
// "protection.key" of the data folder.
std::shared_ptr<const DataProtection> dataProtectionIn(const QString& dataDirectory,
                                                       std::shared_ptr<ProtectionKeyStore> keyChain = nullptr);

// Test stand-in: "fake1:" + owner + ":" + Base64 of the bytes; opens only for the same owner.
class FakeDataProtection final : public DataProtection {
 public:
  explicit FakeDataProtection(QString owner = QStringLiteral("tester"))
      : _owner(std::move(owner)) {}
  QString protect(const QByteArray& plain) const override;
  std::optional<QByteArray> unprotect(const QString& sealed) const override;

 private:
  QString _owner;
};

// The installed protection. Until one is installed, sealing throws DataProtectionError and no
// blob opens (blobs then stay as they are stored; nothing is lost).
std::shared_ptr<const DataProtection> dataProtection();
void installDataProtection(std::shared_ptr<const DataProtection> protection);

// Installs a protection for the life of the guard and restores the previous one afterwards.
class ScopedDataProtection final {
 public:
  explicit ScopedDataProtection(std::shared_ptr<const DataProtection> protection);
  ~ScopedDataProtection();
  ScopedDataProtection(const ScopedDataProtection&) = delete;
  ScopedDataProtection& operator=(const ScopedDataProtection&) = delete;

 private:
  std::shared_ptr<const DataProtection> _previous;
};

// Text secrets through the installed protection, as UTF-8 bytes. `openText` gives none when the
// blob does not open or its bytes are not valid UTF-8.
QString sealText(const QString& plain);
std::optional<QString> openText(const QString& sealed);

}  // namespace ov
