/*
 * Keeps sealed text in one file per key and, on top of that, the account's session as a versioned
 * JSON document. SecureOstrelVault turns the document into text and back and passes it to a
 * SecureStorage; FileSecureStorage seals and opens that text and does the file work. A missing
 * entry comes back as none through both layers, while an unreadable one is an exception.
 */
#include "app/features/ostrel/vault.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/common/data_protection.h"
#include "app/common/file.h"
#include "app/common/path.h"

namespace ov {

FileSecureStorage::FileSecureStorage(QString folder) : _folder(std::move(folder)) {}

// Read, write and remove all build their path here, so each key passes the name check before it
// becomes part of a path.
QString FileSecureStorage::pathOf(const QString& key) const {
  return QDir(_folder).filePath(checkedPathName(QStringLiteral("secure storage key"), key));
}

QCoro::Task<std::optional<QString>> FileSecureStorage::read(QString key) {
  const QString path = pathOf(key);
  QFile file(path);
  if (!file.exists()) co_return std::nullopt;
  if (!file.open(QIODevice::ReadOnly))
    throw SecureStorageException(QStringLiteral("Cannot read the secure entry %1: %2").arg(key, file.errorString()));
  const QString sealed = QString::fromUtf8(file.readAll());
  // Text that does not open raises an exception instead of returning none, so callers do not take
  // a damaged entry for an absent one.
  const std::optional<QString> plain = openText(sealed);
  if (!plain) throw SecureStorageException(QStringLiteral("The secure entry %1 does not open here").arg(key));
  co_return plain;
}

QCoro::Task<void> FileSecureStorage::write(QString key, QString value) {
  const QString path = pathOf(key);
  // Sealed before anything touches the disk: no protection, nothing written.
  const QString sealed = sealText(value);
  if (!QDir().mkpath(_folder))
    throw SecureStorageException(QStringLiteral("Cannot create the secure storage folder"));
  // Owner-only access (0700), applied on each write and therefore also to a folder that already
  // existed.
  QFile::setPermissions(_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  auto writing = writeAsStringAtomically(path, sealed, renameReplacing, 0600);
  co_await std::move(writing);
}

QCoro::Task<void> FileSecureStorage::remove(QString key) {
  const QString path = pathOf(key);
  if (QFile::exists(path) && !QFile::remove(path))
    throw SecureStorageException(QStringLiteral("Cannot remove the secure entry %1").arg(key));
  co_return;
}

std::shared_ptr<SecureStorage> appSecureStorage() {
  return std::make_shared<FileSecureStorage>(QDir(appPath().homeDirPath()).filePath(QStringLiteral("secure")));
}

SecureOstrelVault::SecureOstrelVault(std::shared_ptr<SecureStorage> storage) : _storage(std::move(storage)) {}

QCoro::Task<std::optional<Json>> SecureOstrelVault::read() const {
  // The local copy of the pointer lives in the coroutine, so the storage survives a suspension
  // even if the vault is destroyed meanwhile.
  auto storage = _storage;
  auto reading = storage->read(QString::fromLatin1(kOstrelVaultKey));
  const std::optional<QString> text = co_await std::move(reading);
  if (!text) co_return std::nullopt;
  Json document;
  try {
    document = Json::parse(toUtf8(*text));
  } catch (const Json::exception& e) {
    throw OstrelVaultFormatException(e.what());
  }
  const auto version = document.is_object() ? document.find("version") : document.end();
  // The version must be a JSON integer equal to kOstrelVaultVersion: {"version": 1} passes, while
  // {"version": "1"}, {"version": 1.0} and an array are refused. The type is tested before get, so
  // no conversion is attempted on another kind of value.
  if (!document.is_object() || version == document.end() || !version->is_number_integer() ||
      version->get<qint64>() != kOstrelVaultVersion)
    throw OstrelVaultFormatException("Invalid secure session");
  co_return document;
}

QCoro::Task<void> SecureOstrelVault::write(Json document) const {
  auto storage = _storage;
  auto writing = storage->write(QString::fromLatin1(kOstrelVaultKey), fromUtf8(document.dump()));
  co_await std::move(writing);
}

QCoro::Task<void> SecureOstrelVault::remove() const {
  auto storage = _storage;
  auto removing = storage->remove(QString::fromLatin1(kOstrelVaultKey));
  co_await std::move(removing);
}

}  // namespace ov
