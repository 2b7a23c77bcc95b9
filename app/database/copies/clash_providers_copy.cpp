#include "app/database/copies/clash_providers_copy.h"

#include "app/database/clash_providers_dao.h"
#include "app/database/profiles_dao.h"
#include "app/database/rules_dao.h"
#include "app/models/references.h"

namespace ov {

ClashProviders::ClashProviders(Database& database, Profiles& profiles)
    : ClashProviders(profiles, databaseWriteRunner(database), [&database]() -> QCoro::Task<QList<ClashProvider>> {
        return database.run([](SqliteConnection& c) { return ClashProvidersDao::query(c); });
      }) {}

ClashProviders::ClashProviders(Profiles& profiles, CopyWriteRunner run, Reader reader)
    : _profiles(profiles), _run(std::move(run)) {
  settled(std::move(reader));
}

std::optional<ClashProvider> ClashProviders::find(qint64 id) const {
  for (const ClashProvider& p : value())
    if (p.id == id) return p;
  return std::nullopt;
}

std::pair<QList<ClashProvider>, OptimisticCopy<QList<ClashProvider>>::Write> ClashProviders::putStep(
    const ClashProvider& provider) const {
  QList<ClashProvider> next = value();
  std::optional<QString> oldLabel;
  bool known = false;
  for (ClashProvider& p : next) {
    if (p.id != provider.id) continue;
    if (p.label != provider.label) oldLabel = p.label;
    p = provider;
    known = true;
    break;
  }
  if (!known) next << provider;
  if (!oldLabel) {
    return {next, [run = _run, provider]() { return run([provider](SqliteConnection& c) { ClashProvidersDao::put(c, provider); }); }};
  }
  Profiles& profiles = _profiles;
  const QString old = *oldLabel;
  return {next, [&profiles, provider, old]() {
            return profiles.rewriteCustom([provider, old](SqliteConnection& c) {
              RenameMap renames;
              renames.insert(old, provider.label);
              const QList<qint64> ids = ProfilesDao::customIds(c);
              RulesDao::renameRuleProvider(c, ids, provider.label, old);
              ClashProvidersDao::put(c, provider);
              ProfileRewrites out;
              for (qint64 id : ids)
                out.append({id, [renames](const Profile& p) {
                               Profile r = p;
                               r.overrides = ProfileOverridesReferences::renamedRuleSets(p.overrides, renames);
                               return r;
                             }});
              return out;
            });
          }};
}

void ClashProviders::put(const ClashProvider& provider) {
  auto [next, write] = putStep(provider);
  optimistic(std::move(next), std::move(write));
}

QCoro::Task<void> ClashProviders::putAsync(const ClashProvider& provider) {
  auto [next, write] = putStep(provider);
  return optimisticAsync(std::move(next), std::move(write));
}

void ClashProviders::del(qint64 id) {
  QList<ClashProvider> next = value();
  for (qsizetype i = 0; i < next.size(); ++i) {
    if (next[i].id != id) continue;
    next.removeAt(i);
    optimistic(std::move(next), [run = _run, id]() {
      return run([id](SqliteConnection& c) { ClashProvidersDao::del(c, id); });
    });
    return;
  }
}

}  // namespace ov
