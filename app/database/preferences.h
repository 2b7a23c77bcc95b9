#pragma once

// The app's typed access to the preferences file: the settings document under "config", the
// local data format under "version", the settings-upgrade step under "upgradeVersion", the
// digest of the last applied configuration and the legacy core settings. It never fails
// because the file is damaged: when the store could not be read, reads give nothing, writes do
// nothing, and `isInit` tells start-up.

#include "app/common/future.h"
#include "app/common/json.h"
#include "app/database/preferences_store.h"
#include "app/models/config.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace ov {

// An asynchronous value computed at most once: concurrent callers share the one run; its
// result (also an empty one) is kept for the life of the object, and a failed run fails every
// later call the same way.
template <typename T>
class ResolveOnce {
 public:
  explicit ResolveOnce(std::function<QCoro::Task<T>()> producer) : _producer(std::move(producer)) {}
  QCoro::Task<T> value() {
    if (!_run) _run = share(_producer());
    const SharedFuture<T> run = *_run;
    T result = co_await run;
    co_return result;
  }

 private:
  std::function<QCoro::Task<T>()> _producer;
  std::optional<SharedFuture<T>> _run;
};

// The key-value layer over the store: keys without the prefix, answered from a copy in memory
// after one listing; each write updates the copy, then the store.
class PreferencesLayer {
 public:
  // Lists the store's members; fails when the store cannot be read.
  static QCoro::Task<std::shared_ptr<PreferencesLayer>> open(AtomicFilePreferencesStore& store);

  // A stored value of another kind than the one asked for is an error.
  std::optional<QString> getString(const QString& key) const;
  std::optional<qint64> getInt(const QString& key) const;
  QCoro::Task<bool> setString(QString key, QString value);
  QCoro::Task<bool> setInt(QString key, qint64 value);
  QCoro::Task<bool> remove(QString key);
  QCoro::Task<bool> clear();

 private:
  explicit PreferencesLayer(AtomicFilePreferencesStore& store) : _store(store) {}
  AtomicFilePreferencesStore& _store;
  Json _values = Json::object();
};

class Preferences {
 public:
  static constexpr int currentVersion = 1;
  static constexpr int currentUpgradeVersion = 5;

  explicit Preferences(AtomicFilePreferencesStore& store);

  QCoro::Task<bool> isInit();
  // 0 when absent or unavailable; a stored value that is not an integer throws.
  QCoro::Task<int> getVersion();
  QCoro::Task<void> setVersion();  // stores 1
  QCoro::Task<int> getUpgradeVersion();
  QCoro::Task<void> setUpgradeVersion();  // stores 5
  // "config" decoded as a JSON object; none when absent, unavailable, JSON null, or on any error
  // (logged as "getConfigMap error ...").
  QCoro::Task<std::optional<Json>> getConfigMap();
  // Stores the document's JSON text; the result of the file write; false when unavailable.
  QCoro::Task<bool> saveConfig(Config config);
  QCoro::Task<std::optional<Json>> getClashConfigMap();
  QCoro::Task<void> clearClashConfig();
  QCoro::Task<std::optional<QString>> getAppliedConfigMd5();
  QCoro::Task<void> clearPreferences();

 private:
  QCoro::Task<std::optional<Json>> getMap(QString key, QString errorPrefix);
  ResolveOnce<std::shared_ptr<PreferencesLayer>> _layer;
};

// The process-wide store, installed by the entry point before anything reads a preference;
// without one, the store of AppPath's "shared_preferences.json" is made on first use.
void installPreferencesStore(std::unique_ptr<AtomicFilePreferencesStore> store);
AtomicFilePreferencesStore& preferencesStore();
// The single preferences over that store, made on first use.
Preferences& preferences();

}  // namespace ov
