/*
 * Lets controller tests decide how storage and the profile bridge behave, and look afterwards at
 * what the controller did with them. A test sets public fields to hold up or fail a read or to
 * refuse a stop, and reads other fields for recorded calls. Both fakes are shared by pointer, so
 * their state outlives a single controller and a second one can start from what the first left.
 */
#pragma once

// Fakes of the controller's surroundings: secure storage in memory and a profile bridge that
// records what it was asked.

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include "app/features/ostrel/account_controller.h"

namespace ov::test {

class MemorySecureStorage final : public SecureStorage {
 public:
  QCoro::Task<std::optional<QString>> read(QString key) override {
    // Counted before the wait, so a read still held at the gate is already visible.
    ++reads;
    if (gate) {
      // The future is copied, so the test may reset the gate while a read is waiting on it.
      const SharedFuture<void> waiting = *gate;
      co_await waiting;
    }
    if (failReads) throw SecureStorageException(QStringLiteral("locked"));
    co_return entries.contains(key) ? std::optional<QString>(entries.value(key)) : std::nullopt;
  }
  QCoro::Task<void> write(QString key, QString value) override {
    entries.insert(key, value);
    writes.append(value);
    co_return;
  }
  QCoro::Task<void> remove(QString key) override {
    entries.remove(key);
    co_return;
  }
  // Gives a null document when nothing is stored.
  Json document() const {
    return entries.contains(QString::fromLatin1(kOstrelVaultKey))
               ? Json::parse(toUtf8(entries.value(QString::fromLatin1(kOstrelVaultKey))))
               : Json();
  }

  QMap<QString, QString> entries;
  QList<QString> writes;
  int reads = 0;
  std::optional<SharedFuture<void>> gate;  // reads wait for it
  bool failReads = false;
};

class FakeManagedProfiles final : public OstrelManagedProfiles {
 public:
  QCoro::Task<qint64> save(std::optional<qint64> presentId, OstrelSubscription subscription, Json config) override {
    // A listed profile keeps its id. Otherwise a new one is taken, the first being 100 and the
    // next 101.
    const qint64 id = presentId && listed.contains(*presentId) ? *presentId : nextId++;
    listed.insert(id);
    saved.append({id, subscription.id});
    configs.append(config);
    co_return id;
  }
  QCoro::Task<void> remove(QList<qint64> ids) override {
    removed.append(ids);
    for (const qint64 id : ids) listed.remove(id);
    co_return;
  }
  QCoro::Task<void> purge(QList<qint64> ids) override {
    // Purging also counts as a stop, unlike remove.
    ++stops;
    purged.append(ids);
    for (const qint64 id : ids) listed.remove(id);
    co_return;
  }
  void activate(qint64 id) override { current = id; }
  bool contains(qint64 id) const override { return listed.contains(id); }
  // A listed profile whose file is marked empty cannot be reused, which makes the controller fetch
  // its configuration again.
  bool canReuse(qint64 id) const override { return listed.contains(id) && !emptyFiles.contains(id); }
  QCoro::Task<void> stop() override {
    ++stops;
    if (!stopWorks) throw OstrelApiException(QStringLiteral("network_stop_failed"));
    co_return;
  }

  QSet<qint64> listed;
  QSet<qint64> emptyFiles;
  QList<std::pair<qint64, qint64>> saved;  // profile id, subscription id
  QList<Json> configs;
  QList<qint64> removed;
  QList<qint64> purged;
  std::optional<qint64> current;
  int stops = 0;
  bool stopWorks = true;
  qint64 nextId = 100;
};

}  // namespace ov::test
