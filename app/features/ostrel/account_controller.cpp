#include "app/features/ostrel/account_controller.h"

#include <QSet>

#include "app/common/print.h"

namespace ov {

namespace {

[[noreturn]] void failAccount(const char* code) { throw OstrelApiException(QString::fromLatin1(code)); }

bool hasOstrelCode(const OstrelApiException& e, const char* code) { return e.code() == QLatin1String(code); }

// A decimal key of at least 1 (no sign, no blanks).
std::optional<qint64> ostrelProfileKey(const std::string& key) {
  if (key.empty() || key.size() > 18) return std::nullopt;
  for (const char c : key)
    if (c < '0' || c > '9') return std::nullopt;
  const qint64 value = std::stoll(key);
  return value >= 1 ? std::optional<qint64>(value) : std::nullopt;
}

// Fire and forget: a session the service keeps expires there on its own.
QCoro::Task<void> ostrelLogoutQuietly(std::shared_ptr<OstrelApi> api) {
  try {
    co_await api->logout();
  } catch (...) {
  }
}

QCoro::Task<void> ostrelIgnoreFailure(QCoro::Task<void> running) {
  try {
    co_await running;
  } catch (...) {
  }
}

Json ostrelMillisJson(const std::optional<qint64>& millis) { return millis ? Json(*millis) : Json(nullptr); }

}  // namespace

OstrelAccountController::OstrelAccountController(std::shared_ptr<OstrelApi> api, SecureOstrelVault vault,
                                                 std::shared_ptr<OstrelManagedProfiles> profiles)
    : _api(std::move(api)), _vault(std::move(vault)), _profiles(std::move(profiles)) {
  Completer<void> done;
  done.complete();
  _tail = done.future();
}

OstrelAccountController::~OstrelAccountController() { _timer.cancel(); }

bool OstrelAccountController::canConnect() const {
  if (!_api->isSignedIn() || !_verifiedAt) return false;
  const qint64 now = appClock().nowMillis();
  return *_verifiedAt <= now && now - *_verifiedAt < kOstrelVerifiedForMillis;
}

int OstrelAccountController::addListener(std::function<void()> listener) {
  const int id = _nextListener++;
  _listeners.emplace(id, std::move(listener));
  return id;
}

void OstrelAccountController::removeListener(int id) { _listeners.erase(id); }

void OstrelAccountController::_notify() {
  // A listener may remove itself (or another) while being told.
  const auto listeners = _listeners;
  for (const auto& [id, listener] : listeners)
    if (_listeners.count(id)) listener();
}

void OstrelAccountController::_checkCancelled(int generation) const {
  if (_cancelled(generation)) failAccount("operation_cancelled");
}

QCoro::Task<void> OstrelAccountController::_serial(std::function<QCoro::Task<void>()> task) {
  auto self = shared_from_this();
  const SharedFuture<void> previous = _tail;
  Completer<void> turn;
  _tail = turn.future();
  co_await previous;  // the queue never fails
  // The next operation starts only once this one has told its listeners.
  struct Pass {
    Completer<void> turn;
    ~Pass() { turn.complete(); }
  } pass{turn};
  if (_disposed) failAccount("controller_closed");
  _busy = true;
  std::exception_ptr failure;
  try {
    co_await task();
  } catch (...) {
    failure = std::current_exception();
  }
  _busy = false;
  if (!_disposed) _notify();
  if (failure) std::rethrow_exception(failure);
}

SharedFuture<void> OstrelAccountController::_beginStop() { return share(_profiles->stop()); }

void OstrelAccountController::_revokeRemote() { ostrelLogoutQuietly(_api); }

Json OstrelAccountController::_profilesJson() const {
  Json profiles = Json::object();
  for (const auto& [subscription, profile] : _managed) profiles[std::to_string(subscription)] = profile;
  return profiles;
}

QCoro::Task<void> OstrelAccountController::_persist() {
  Json document = Json::object();
  document["version"] = kOstrelVaultVersion;
  document["session"] = _api->sessionForSecureStorage();
  document["profiles"] = _profilesJson();
  document["verified_at"] = ostrelMillisJson(_verifiedAt);
  document["config_at"] = ostrelMillisJson(_configAt);
  Json list = Json::array();
  for (const OstrelSubscription& subscription : _subscriptions) list.push_back(subscription.toJson());
  document["subscriptions"] = std::move(list);
  co_await _vault.write(std::move(document));
}

QCoro::Task<void> OstrelAccountController::_dropLocal() {
  auto self = shared_from_this();
  _timer.cancel();
  _verifiedAt.reset();
  _configAt.reset();
  _offline = false;
  _subscriptions.clear();
  co_await _profiles->stop();
  _api->clearSession();
  // The list of profiles to delete survives an interruption until they are gone.
  Json shortDocument = Json::object();
  shortDocument["version"] = kOstrelVaultVersion;
  shortDocument["session"] = nullptr;
  shortDocument["profiles"] = _profilesJson();
  co_await _vault.write(std::move(shortDocument));
  auto purging = _profiles->purge(_managed.values());
  co_await std::move(purging);
  _managed = {};
  co_await _vault.remove();
}

QCoro::Task<void> OstrelAccountController::_removeProfileOf(qint64 subscriptionId) {
  auto self = shared_from_this();
  if (const qint64* profile = _managed.find(subscriptionId)) {
    QList<qint64> ids;
    ids.append(*profile);
    co_await _profiles->remove(std::move(ids));
    _managed.remove(subscriptionId);
  }
}

void OstrelAccountController::_startTimer() {
  _timer.cancel();
  std::weak_ptr<OstrelAccountController> weak = weak_from_this();
  _timer = appClock().startTimer(kOstrelRefreshInterval, [weak] {
    if (auto self = weak.lock()) self->_onTick();
  });
}

void OstrelAccountController::_onTick() {
  if (_disposed) return;
  // Periodic: armed again before the refresh, which keeps a running timer as it is.
  _startTimer();
  if (_busy) return;  // skipped, not postponed
  ostrelIgnoreFailure(refresh());
}

QCoro::Task<void> OstrelAccountController::initialize() {
  auto self = shared_from_this();
  if (_initialized) co_return;
  SharedFuture<void> pending;
  if (_initializing) {
    pending = *_initializing;
  } else {
    Completer<void> completer;
    pending = completer.future();
    _initializing = pending;
    _runInitialize(completer);
  }
  co_await pending;
}

QCoro::Task<void> OstrelAccountController::_runInitialize(Completer<void> completer) {
  auto self = shared_from_this();
  std::exception_ptr failure;
  try {
    co_await _initialize(++_generation);
    _initialized = true;
  } catch (...) {
    failure = std::current_exception();
  }
  // Forgotten either way, so that a failed start can be tried again.
  if (_initializing && *_initializing == completer.future()) _initializing.reset();
  if (failure)
    completer.completeError(failure);
  else
    completer.complete();
}

QCoro::Task<void> OstrelAccountController::_initialize(int generation) {
  auto self = shared_from_this();
  auto queued = _serial([self, generation]() -> QCoro::Task<void> { return self->_initializeSteps(generation); });
  co_await std::move(queued);
}

QCoro::Task<void> OstrelAccountController::_initializeSteps(int generation) {
  auto self = shared_from_this();
  std::optional<Json> document;
  std::exception_ptr readFailure;
  try {
    document = co_await _vault.read();
  } catch (...) {
    readFailure = std::current_exception();
  }
  if (readFailure) {
    _checkCancelled(generation);
    std::rethrow_exception(readFailure);
  }
  _checkCancelled(generation);
  if (!document) co_return;

  const auto profiles = document->find("profiles");
  bool valid = profiles != document->end() && profiles->is_object() && profiles->size() <= size_t(kOstrelMaxManagedProfiles);
  OrderedMap<qint64, qint64> managed;
  if (valid)
    for (const auto& [key, value] : profiles->items()) {
      const std::optional<qint64> subscription = ostrelProfileKey(key);
      if (!subscription || !value.is_number_integer() || value.get<qint64>() < 1) {
        valid = false;
        break;
      }
      managed.insert(*subscription, value.get<qint64>());
    }
  if (!valid) {
    co_await _dropLocal();
    failAccount("invalid_session");
  }
  _managed = managed;

  const qint64 now = appClock().nowMillis();
  const auto configAt = document->find("config_at");
  if (configAt != document->end() && configAt->is_number_integer()) {
    const qint64 at = configAt->get<qint64>();
    if (at <= now && now - at < kOstrelConfigFreshMillis) _configAt = at;
  }
  bool fetchConfigs = false;
  if (!_managed.isEmpty()) {
    fetchConfigs = !_configAt.has_value();
    for (const qint64 profile : _managed.values())
      if (!_profiles->canReuse(profile)) fetchConfigs = true;
  }

  const auto session = document->find("session");
  if (session == document->end() || !session->is_object()) {
    co_await _dropLocal();
    co_return;
  }
  std::exception_ptr failure;
  bool refused = false;
  try {
    _api->restoreSession(*session);
    co_await _api->verifySession();
    _checkCancelled(generation);
    co_await _refreshLocked(generation, fetchConfigs);
    _startTimer();
    co_return;
  } catch (const OstrelApiException& e) {
    failure = std::current_exception();
    refused = hasOstrelCode(e, "unauthorized") || hasOstrelCode(e, "invalid_session");
  } catch (...) {
    failure = std::current_exception();
  }
  _checkCancelled(generation);
  if (refused) co_await _dropLocal();
  std::rethrow_exception(failure);
}

QCoro::Task<void> OstrelAccountController::_refreshLocked(int generation, bool fetchConfigs) {
  auto self = shared_from_this();
  QList<OstrelSubscription> list = co_await _api->subscriptions();
  _checkCancelled(generation);
  _subscriptions = list;
  QHash<qint64, OstrelSubscription> fetchable;
  for (const OstrelSubscription& subscription : list)
    if (subscription.canFetchConfig) fetchable.insert(subscription.id, subscription);
  for (const qint64 id : _managed.keys()) {
    _checkCancelled(generation);
    if (!fetchable.contains(id)) {
      co_await _removeProfileOf(id);
      continue;
    }
    if (!fetchConfigs) continue;
    bool unavailable = false;
    try {
      Json config = co_await _api->config(id);
      _checkCancelled(generation);
      const qint64* present = _managed.find(id);
      auto saving = _profiles->save(present ? std::optional<qint64>(*present) : std::nullopt, fetchable.value(id),
                                    std::move(config));
      const qint64 profile = co_await std::move(saving);
      _managed.insert(id, profile);
      _checkCancelled(generation);
    } catch (const OstrelApiException& e) {
      if (!hasOstrelCode(e, "subscription_unavailable")) throw;
      unavailable = true;
    }
    if (unavailable) co_await _removeProfileOf(id);
  }
  _checkCancelled(generation);
  _verifiedAt = appClock().nowMillis();
  _offline = false;
  if (fetchConfigs) _configAt = _verifiedAt;
  co_await _persist();
}

QCoro::Task<void> OstrelAccountController::login(QString email, QString password) {
  auto self = shared_from_this();
  const int generation = ++_generation;
  _verifiedAt.reset();
  const SharedFuture<void> stopping = _beginStop();
  auto queued = _serial([self, generation, stopping, email, password]() -> QCoro::Task<void> {
    co_await stopping;
    self->_revokeRemote();
    co_await self->_dropLocal();
    self->_checkCancelled(generation);
    co_await self->_api->login(email, password);
    self->_checkCancelled(generation);
    std::exception_ptr failure;
    try {
      co_await self->_persist();
      co_await self->_refreshLocked(generation, false);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      std::exception_ptr logoutFailure;
      try {
        co_await self->_api->logout();
      } catch (...) {
        logoutFailure = std::current_exception();
      }
      try {
        co_await self->_dropLocal();
      } catch (...) {
      }
      std::rethrow_exception(logoutFailure ? logoutFailure : failure);
    }
    self->_startTimer();
    self->_initialized = true;
  });
  co_await std::move(queued);
}

QCoro::Task<void> OstrelAccountController::logout() {
  auto self = shared_from_this();
  ++_generation;
  _verifiedAt.reset();
  _timer.cancel();
  const SharedFuture<void> stopping = _beginStop();
  auto queued = _serial([self, stopping]() -> QCoro::Task<void> {
    co_await stopping;
    self->_revokeRemote();
    co_await self->_dropLocal();
  });
  co_await std::move(queued);
}

QCoro::Task<void> OstrelAccountController::refresh() {
  auto self = shared_from_this();
  const int generation = _generation;
  auto queued = _serial([self, generation]() -> QCoro::Task<void> {
    std::optional<OstrelApiException> accountFailure;
    try {
      const qint64 now = appClock().nowMillis();
      for (const OstrelSubscription& subscription : QList<OstrelSubscription>(self->_subscriptions))
        if (self->_managed.contains(subscription.id) && subscription.isExpiredAt(now))
          co_await self->_removeProfileOf(subscription.id);
      const bool fetchConfigs = !self->_configAt || now - *self->_configAt >= kOstrelConfigFreshMillis;
      co_await self->_refreshLocked(generation, fetchConfigs);
      if (!self->_timer.isActive()) self->_startTimer();
      co_return;
    } catch (const OstrelApiException& e) {
      accountFailure = e;
    }
    self->_offline = true;
    if (hasOstrelCode(*accountFailure, "unauthorized")) co_await self->_dropLocal();
    throw *accountFailure;
  });
  co_await std::move(queued);
}

QCoro::Task<void> OstrelAccountController::importSubscription(OstrelSubscription subscription) {
  auto self = shared_from_this();
  const int generation = _generation;
  auto queued = _serial([self, generation, subscription]() -> QCoro::Task<void> {
    if (!self->canConnect()) failAccount("unauthorized");
    Json config = co_await self->_api->config(subscription.id);
    self->_checkCancelled(generation);
    const qint64* present = self->_managed.find(subscription.id);
    auto saving = self->_profiles->save(present ? std::optional<qint64>(*present) : std::nullopt, subscription,
                                        std::move(config));
    const qint64 profile = co_await std::move(saving);
    self->_checkCancelled(generation);
    self->_managed.insert(subscription.id, profile);
    if (self->_managed.size() == 1) self->_configAt = appClock().nowMillis();
    std::exception_ptr failure;
    try {
      co_await self->_persist();
      self->_profiles->activate(profile);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      QList<qint64> saved;
      saved.append(profile);
      co_await self->_profiles->remove(std::move(saved));
      self->_managed.remove(subscription.id);
      std::rethrow_exception(failure);
    }
  });
  co_await std::move(queued);
}

void OstrelAccountController::dispose() {
  _disposed = true;
  ++_generation;
  _timer.cancel();
  _api->dispose();
  _listeners.clear();
}

}  // namespace ov
