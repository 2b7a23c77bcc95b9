/*
 * Keeps app settings in a file-backed store with an in-memory copy in front. `PreferencesLayer`
 * loads the prefixed keys once, answers reads from memory, and sends writes to both places.
 * `Preferences` awaits that layer in its methods and treats a null one as unavailable: reads give
 * a default or nothing, and writes do nothing or report false. The accessors at the end create the
 * shared store and the single `Preferences` on first use.
 */
#include "app/database/preferences.h"

#include "app/common/path.h"
#include "app/common/print.h"

namespace ov {

namespace {

const QString kConfig = QStringLiteral("config");
const QString kVersion = QStringLiteral("version");
const QString kUpgradeVersion = QStringLiteral("upgradeVersion");
const QString kAppliedConfigMd5 = QStringLiteral("applied_config_md5");
const QString kClashConfig = QStringLiteral("clash_config");

// The store sees prefixed keys while `_values` holds bare ones, so store calls go through this and
// lookups in memory do not.
QString prefixed(const QString& key) { return QString::fromLatin1(kPreferencesPrefix) + key; }

}  // namespace

QCoro::Task<std::shared_ptr<PreferencesLayer>> PreferencesLayer::open(AtomicFilePreferencesStore& store) {
  const Json all = co_await store.getAll(QString::fromLatin1(kPreferencesPrefix));
  std::shared_ptr<PreferencesLayer> layer(new PreferencesLayer(store));
  const size_t cut = std::char_traits<char>::length(kPreferencesPrefix);
  // Cuts the prefix by length, relying on `getAll` having returned keys that start with it.
  for (const auto& [key, value] : all.items()) layer->_values[key.substr(cut)] = value;
  co_return layer;
}

std::optional<QString> PreferencesLayer::getString(const QString& key) const {
  const auto it = _values.find(toUtf8(key));
  if (it == _values.end()) return std::nullopt;
  if (!it->is_string()) throw std::runtime_error("The preference " + toUtf8(key) + " is not a text");
  return fromUtf8(it->get_ref<const std::string&>());
}

std::optional<qint64> PreferencesLayer::getInt(const QString& key) const {
  const auto it = _values.find(toUtf8(key));
  if (it == _values.end()) return std::nullopt;
  // A value of the wrong kind throws, which keeps it distinct from an absent one, reported as
  // empty.
  if (!it->is_number_integer()) throw std::runtime_error("The preference " + toUtf8(key) + " is not an integer");
  return it->get<qint64>();
}

QCoro::Task<bool> PreferencesLayer::setString(QString key, QString value) {
  // Memory changes before the write is awaited, so a read made meanwhile already sees the new
  // value. The parameters are taken by value because the coroutine may outlive the caller's
  // arguments.
  _values[toUtf8(key)] = toUtf8(value);
  co_return co_await _store.setValue(prefixed(key), Json(toUtf8(value)));
}

QCoro::Task<bool> PreferencesLayer::setInt(QString key, qint64 value) {
  _values[toUtf8(key)] = value;
  co_return co_await _store.setValue(prefixed(key), Json(value));
}

QCoro::Task<bool> PreferencesLayer::remove(QString key) {
  _values.erase(toUtf8(key));
  co_return co_await _store.remove(prefixed(key));
}

QCoro::Task<bool> PreferencesLayer::clear() {
  _values = Json::object();
  co_return co_await _store.clear(QString::fromLatin1(kPreferencesPrefix));
}

Preferences::Preferences(AtomicFilePreferencesStore& store)
    : _layer([&store]() -> QCoro::Task<std::shared_ptr<PreferencesLayer>> {
        try {
          std::shared_ptr<PreferencesLayer> layer = co_await PreferencesLayer::open(store);
          co_return layer;
        } catch (const std::exception&) {
          co_return std::shared_ptr<PreferencesLayer>();  // a damaged file: unavailable for the rest of the run
        }
      }) {}

QCoro::Task<bool> Preferences::isInit() {
  const auto layer = co_await _layer.value();
  co_return layer != nullptr;
}

QCoro::Task<int> Preferences::getVersion() {
  const auto layer = co_await _layer.value();
  // An unavailable layer and a missing key both give 0. A stored value that is not an integer
  // throws through to the caller.
  co_return layer ? int(layer->getInt(kVersion).value_or(0)) : 0;
}

QCoro::Task<void> Preferences::setVersion() {
  const auto layer = co_await _layer.value();
  if (layer) co_await layer->setInt(kVersion, currentVersion);
}

QCoro::Task<int> Preferences::getUpgradeVersion() {
  const auto layer = co_await _layer.value();
  co_return layer ? int(layer->getInt(kUpgradeVersion).value_or(0)) : 0;
}

QCoro::Task<void> Preferences::setUpgradeVersion() {
  const auto layer = co_await _layer.value();
  if (layer) co_await layer->setInt(kUpgradeVersion, currentUpgradeVersion);
}

QCoro::Task<std::optional<Json>> Preferences::getMap(QString key, QString errorPrefix) {
  const auto layer = co_await _layer.value();
  if (!layer) co_return std::nullopt;
  try {
    const std::optional<QString> text = layer->getString(key);
    if (!text) co_return std::nullopt;
    const std::string utf8 = toUtf8(*text);
    // The setting is a text that itself holds JSON, hence the second parse. A text of `null`
    // counts as absent and is not logged, while `[1]` or broken JSON is logged as a warning; the
    // caller gets nothing in each case.
    const Json json = Json::parse(utf8);
    if (json.is_null()) co_return std::nullopt;
    if (!json.is_object()) throw std::runtime_error("expected a JSON object");
    co_return json;
  } catch (const std::exception& error) {
    commonPrint().log(errorPrefix + QString::fromUtf8(error.what()), LogLevel::warning);
    co_return std::nullopt;
  }
}

QCoro::Task<std::optional<Json>> Preferences::getConfigMap() {
  return getMap(kConfig, QStringLiteral("getConfigMap error "));
}

QCoro::Task<std::optional<Json>> Preferences::getClashConfigMap() {
  return getMap(kClashConfig, QStringLiteral("getClashConfigMap error "));
}

QCoro::Task<bool> Preferences::saveConfig(Config config) {
  const auto layer = co_await _layer.value();
  if (!layer) co_return false;
  // Config::toJson seals the passwords: the file never holds a secret in the clear.
  const QString text = fromUtf8(config.toJson().dump());
  co_return co_await layer->setString(kConfig, text);
}

QCoro::Task<void> Preferences::clearClashConfig() {
  try {
    const auto layer = co_await _layer.value();
    if (layer) co_await layer->remove(kClashConfig);
  } catch (const std::exception& error) {
    // A failed removal is logged and goes no further, so the caller can carry on.
    commonPrint().log(QStringLiteral("clearClashConfig error ") + QString::fromUtf8(error.what()), LogLevel::warning);
  }
}

QCoro::Task<std::optional<QString>> Preferences::getAppliedConfigMd5() {
  const auto layer = co_await _layer.value();
  if (!layer) co_return std::nullopt;
  // Not caught here, unlike in `getMap`: a stored value that is not text throws to the caller.
  co_return layer->getString(kAppliedConfigMd5);
}

QCoro::Task<void> Preferences::clearPreferences() {
  const auto layer = co_await _layer.value();
  if (layer) co_await layer->clear();
}

namespace {

std::unique_ptr<AtomicFilePreferencesStore>& storeSlot() {
  static std::unique_ptr<AtomicFilePreferencesStore> store;
  return store;
}

}  // namespace

// Call this before the first `preferences()`. That object keeps the store it was built with, and a
// later replacement would destroy the store underneath it.
void installPreferencesStore(std::unique_ptr<AtomicFilePreferencesStore> store) { storeSlot() = std::move(store); }

AtomicFilePreferencesStore& preferencesStore() {
  if (!storeSlot()) {
    // The path is supplied as a callable, so creating the store does not itself look it up.
    storeSlot() = std::make_unique<AtomicFilePreferencesStore>([]() -> QCoro::Task<QString> {
      co_return appPath().sharedPreferencesPath();
    });
  }
  return *storeSlot();
}

Preferences& preferences() {
  // The argument is evaluated first, so the static slot is built before this instance and
  // destroyed after it; the store outlives its user at exit.
  static Preferences instance(preferencesStore());
  return instance;
}

}  // namespace ov
