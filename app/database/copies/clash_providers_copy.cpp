/*
 * Keeps the shown provider list and pairs each change with the database write that makes it last.
 * Both put forms get the next list and its write from putStep, then hand them to the optimistic
 * machinery. A changed label takes the longer route through Profiles, because rules and overrides
 * refer to a provider by its label.
 */
#include "app/database/copies/clash_providers_copy.h"

#include "app/database/clash_providers_dao.h"
#include "app/database/profiles_dao.h"
#include "app/database/rules_dao.h"
#include "app/models/references.h"

namespace ov {

ClashProviders::ClashProviders(Database& database, Profiles& profiles)
    : ClashProviders(profiles, databaseWriteRunner(database), copyReader(database, &ClashProvidersDao::query, false)) {}

ClashProviders::ClashProviders(Profiles& profiles, CopyWriteRunner run, Reader reader)
    : PositionedListCopy(std::move(run), std::move(reader)), _profiles(profiles) {}

std::optional<ClashProvider> ClashProviders::find(qint64 id) const {
  for (const ClashProvider& p : value())
    if (p.id == id) return p;
  return std::nullopt;
}

std::pair<QList<ClashProvider>, ClashProviders::Write> ClashProviders::putStep(
    const ClashProvider& provider) const {
  std::optional<QString> oldLabel;
  for (const ClashProvider& p : value())
    if (p.id == provider.id) {
      // Stays unset for a new id or an unchanged label, and then the plain upsert below is enough.
      if (p.label != provider.label) oldLabel = p.label;
      break;
    }
  QList<ClashProvider> next = replacedOrAppended(provider);
  if (!oldLabel) return {next, putWrite(provider)};
  // A local reference lets the write capture Profiles without capturing this, since the write may
  // still run after this copy is gone.
  Profiles& profiles = _profiles;
  const QString old = *oldLabel;
  return {next, [&profiles, provider, old]() {
            return profiles.rewriteCustom([provider, old](SqliteConnection& c) {
              RenameMap renames;
              renames.insert(old, provider.label);
              const QList<qint64> ids = ProfilesDao::customIds(c);
              // The new label comes before the old one in this call, the reverse of the RenameMap
              // insert above.
              RulesDao::renameRuleProvider(c, ids, provider.label, old);
              ClashProvidersDao::put(c, provider);
              ProfileRewrites out;
              // Every custom profile gets a rewrite, given as a function of the profile. For a
              // rename from ads to block, it maps ads to block in that profile's overrides.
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
  // Must come before the new list is shown: putStep finds the old label in value(), which
  // optimistic() replaces.
  auto [next, write] = putStep(provider);
  optimistic(std::move(next), std::move(write));
}

QCoro::Task<void> ClashProviders::putAsync(const ClashProvider& provider) {
  auto [next, write] = putStep(provider);
  return optimisticAsync(std::move(next), std::move(write));
}

}  // namespace ov
