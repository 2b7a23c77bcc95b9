#pragma once

// The account's session document kept across restarts. The secure storage holds one entry per
// key; its Linux form is one file per key in a folder of the data folder, mode 0600, whose text
// is sealed by the app's data protection (AES-256-GCM, app/common/data_protection.h), so the
// token never rests in clear. The vault reads and writes the document under its one key and
// checks nothing but its version; the account controller checks the rest.

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <stdexcept>

#include "app/common/json.h"

namespace ov {

// The platform refused to read or write an entry, or an entry does not open here.
class SecureStorageException : public std::runtime_error {
 public:
  explicit SecureStorageException(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The stored document is not one this version reads: "Invalid secure session", or the parser's
// text for text that is not JSON.
class OstrelVaultFormatException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SecureStorage {
 public:
  virtual ~SecureStorage() = default;
  // None when nothing is stored under the key; SecureStorageException when it cannot be read.
  virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
  virtual QCoro::Task<void> write(QString key, QString value) = 0;
  // A missing entry is no failure.
  virtual QCoro::Task<void> remove(QString key) = 0;
};

// Entries as sealed 0600 files "<folder>/<key>", written atomically, through the installed data
// protection.
class FileSecureStorage final : public SecureStorage {
 public:
  explicit FileSecureStorage(QString folder);
  QCoro::Task<std::optional<QString>> read(QString key) override;
  QCoro::Task<void> write(QString key, QString value) override;
  QCoro::Task<void> remove(QString key) override;

 private:
  QString pathOf(const QString& key) const;
  QString _folder;
};

// The app's secure storage: the folder "secure" of the data folder.
std::shared_ptr<SecureStorage> appSecureStorage();

inline constexpr char kOstrelVaultKey[] = "ostrel_native_session_v1";
inline constexpr int kOstrelVaultVersion = 1;

class SecureOstrelVault final {
 public:
  explicit SecureOstrelVault(std::shared_ptr<SecureStorage> storage);

  // The document, or none when nothing is stored; OstrelVaultFormatException for another
  // version or a value that is no object; storage failures as they come.
  QCoro::Task<std::optional<Json>> read() const;
  QCoro::Task<void> write(Json document) const;
  QCoro::Task<void> remove() const;

  SecureStorage& storage() const { return *_storage; }

 private:
  std::shared_ptr<SecureStorage> _storage;
};

}  // namespace ov
