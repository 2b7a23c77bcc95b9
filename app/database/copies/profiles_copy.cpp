#include "app/database/copies/profiles_copy.h"

#include "app/database/profiles_dao.h"
#include "app/database/proxy_groups_dao.h"
#include "app/models/references.h"

#include <QHash>
#include <QSet>

namespace ov {

Profiles::Profiles(Database& database)
    : Profiles(databaseWriteRunner(database), [&database]() -> QCoro::Task<QList<Profile>> { return database.run([](SqliteConnection& c) { return ProfilesDao::query(c); }); }) {}

Profiles::Profiles(CopyWriteRunner run, Reader reader) : _run(std::move(run)), _chain(std::make_shared<Chain>()) {
  Completer<void> done;
  done.complete();
  _chain->tail = done.future();
  settled(std::move(reader));
  deliver({});  // a plain list: never loading
}

QCoro::Task<void> Profiles::serial(std::function<QCoro::Task<void>()> op) {
  const std::shared_ptr<Chain> chain = _chain;
  Completer<void> done;
  const SharedFuture<void> previous = chain->tail;
  chain->tail = done.future();
  co_await previous;  // never fails: each step completes its gate either way
  std::exception_ptr failure;
  try {
    co_await op();
  } catch (...) {
    failure = std::current_exception();
  }
  done.complete();
  if (failure) std::rethrow_exception(failure);
}

QList<Profile> Profiles::latest(const QList<qint64>& ids) const {
  QList<Profile> out;
  for (qint64 id : ids)
    if (const auto p = getProfile(value(), id)) out << *p;
  return out;
}

OptimisticCopy<QList<Profile>>::Write Profiles::putLatest(QList<qint64> ids,
                                                           std::function<void(SqliteConnection&)> before) {
  return [this, ids = std::move(ids), before = std::move(before)]() {
    return serial([this, ids, before]() {
      // The newest versions, taken when this step's turn comes.
      const QList<Profile> rows = latest(ids);
      return _run([rows, before](SqliteConnection& c) {
        if (before) before(c);
        for (const Profile& p : rows) ProfilesDao::put(c, p);
      });
    });
  };
}

Profile Profiles::labeled(const Profile& profile) const { return optimizeLabel(value(), profile); }

void renameProviderUse(SqliteConnection& c, const QList<qint64>& profileIds, const QString& oldName,
                       const QString& newName) {
  QList<ProxyGroup> changed;
  for (qint64 id : profileIds) {
    for (ProxyGroup group : ProxyGroupsDao::query(c, id)) {
      if (!group.use || !group.use->contains(oldName)) continue;
      for (QString& use : *group.use)
        if (use == oldName) use = newName;
      changed << group;
    }
  }
  if (!changed.isEmpty()) ProxyGroupsDao::putAllWithBatch(c, changed);
}

void Profiles::put(const Profile& given) {
  const Profile profile = labeled(given);
  const QList<Profile>& list = value();
  qsizetype at = -1;
  for (qsizetype i = 0; i < list.size(); ++i)
    if (list[i].id == profile.id) at = i;
  QList<Profile> next = list;
  if (at < 0) {
    qsizetype pos = 0;
    while (pos < next.size() && ProfilesDao::compare(next[pos], profile) < 0) ++pos;
    next.insert(pos, profile);
  } else {
    next[at] = profile;
  }
  const bool renamed = at >= 0 && profile.type != ProfileType::custom && list[at].realLabel() != profile.realLabel();
  if (!renamed) {
    optimistic(std::move(next), putLatest({profile.id}));
    return;
  }
  const QString oldLabel = list[at].realLabel();
  const QString newLabel = profile.realLabel();
  RenameMap renames;
  renames.insert(oldLabel, newLabel);
  QList<qint64> ids;
  for (Profile& p : next) {
    if (p.type != ProfileType::custom) continue;
    Profile r = p;
    r.overrides = ProfileOverridesReferences::renamedProxyProviders(p.overrides, renames);
    if (r == p) continue;
    p = r;
    ids << p.id;
  }
  ids << profile.id;
  optimistic(std::move(next), putLatest(ids, [oldLabel, newLabel](SqliteConnection& c) {
               renameProviderUse(c, ProfilesDao::customIds(c), oldLabel, newLabel);
             }));
}

void Profiles::updateProfile(qint64 id, const std::function<Profile(const Profile&)>& change) {
  const QList<Profile>& list = value();
  for (qsizetype i = 0; i < list.size(); ++i) {
    if (list[i].id != id) continue;
    const Profile changed = change(list[i]);
    if (changed == list[i]) return;
    QList<Profile> next = list;
    next[i] = changed;
    optimistic(std::move(next), putLatest({id}));
    return;
  }
}

void Profiles::updateWhere(const std::function<bool(const Profile&)>& test,
                           const std::function<Profile(const Profile&)>& change) {
  QList<Profile> next = value();
  QList<qint64> ids;
  for (Profile& p : next) {
    if (!test(p)) continue;
    const Profile changed = change(p);
    if (changed == p) continue;
    p = changed;
    ids << p.id;
  }
  if (ids.isEmpty()) return;
  optimistic(std::move(next), putLatest(ids));
}

void Profiles::reorder(QList<Profile> profiles) {
  QList<qint64> ids;
  for (qsizetype i = 0; i < profiles.size(); ++i) {
    if (profiles[i].order == qint64(i)) continue;
    profiles[i].order = qint64(i);
    ids << profiles[i].id;
  }
  optimistic(std::move(profiles), putLatest(ids));
}

QCoro::Task<void> Profiles::del(qint64 id) {
  QList<Profile> next;
  for (const Profile& p : value())
    if (p.id != id) next << p;
  return optimisticAsync(std::move(next), [this, id]() {
    return serial([this, id]() {
      return _run([id](SqliteConnection& c) { c.run(QStringLiteral("DELETE FROM profiles WHERE id = ?"), {sqlValue(id)}); });
    });
  });
}

QCoro::Task<void> Profiles::rewriteCustom(RewritePlan plan) {
  // The whole step is tracked, so results of the source are held back meanwhile.
  QCoro::Task<void> step = optimisticAsync(value(), [this, plan = std::move(plan)]() {
    return serial([this, plan]() -> QCoro::Task<void> {
      const QList<Profile> snapshot = value();
      auto rewrites = std::make_shared<ProfileRewrites>();
      QCoro::Task<void> write = _run([plan, snapshot, rewrites](SqliteConnection& c) {
        *rewrites = plan(c);
        QHash<qint64, ProfileRewrite> byId;
        for (const auto& [id, rewrite] : *rewrites) byId.insert(id, rewrite);
        QSet<qint64> known;
        for (const Profile& p : snapshot) {
          known.insert(p.id);
          const auto it = byId.constFind(p.id);
          if (it == byId.constEnd()) continue;
          const Profile r = (*it)(p);
          if (!(r == p)) ProfilesDao::put(c, r);
        }
        for (const auto& [id, rewrite] : *rewrites) {
          if (known.contains(id)) continue;
          const std::optional<Profile> stored = ProfilesDao::get(c, id);
          if (!stored) continue;
          const Profile r = rewrite(*stored);
          if (!(r == *stored)) ProfilesDao::put(c, r);
        }
      });
      co_await std::move(write);
      // Committed: the rewrites apply to the list as it stands now.
      QHash<qint64, ProfileRewrite> byId;
      for (const auto& [id, rewrite] : *rewrites) byId.insert(id, rewrite);
      QList<Profile> next = value();
      bool changed = false;
      for (Profile& p : next) {
        const auto it = byId.constFind(p.id);
        if (it == byId.constEnd()) continue;
        p = (*it)(p);
        changed = true;
      }
      if (changed) applyWritten(std::move(next));
    });
  });
  co_await std::move(step);
}

}  // namespace ov
