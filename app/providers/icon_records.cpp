#include "app/providers/icon_records.h"

#include "app/database/database.h"
#include "app/database/icons_dao.h"
#include "app/providers/copy_values.h"

namespace ov {

namespace {

Database* storageOf(ProviderContainer& container) {
  const std::optional<CopyStorage> storage = container.read(copyStorageProvider);
  return storage ? storage->database : nullptr;
}

}  // namespace

std::optional<QCoro::Task<QList<QString>>> storedIconUrls(ProviderContainer& container) {
  Database* database = storageOf(container);
  if (!database) return std::nullopt;
  return database->run([](SqliteConnection& c) {
    QList<QString> urls;
    for (const IconRecord& r : IconRecordsDao::query(c)) urls.append(r.url);
    return urls;
  });
}

std::optional<QCoro::Task<qint64>> deleteStoredIcon(ProviderContainer& container, QString url) {
  Database* database = storageOf(container);
  if (!database) return std::nullopt;
  return database->run([url = std::move(url)](SqliteConnection& c) { return IconRecordsDao::del(c, url); });
}

}  // namespace ov
