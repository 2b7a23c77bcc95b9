#pragma once

// The in-memory list of all profiles, in display order (order ascending, none last, then id).
// Unlike the other copies its writes run one after another on a chain of its own, and most of
// them store the newest in-memory version of the profiles they name when their turn comes, so a
// burst of changes to one profile writes no stale row and a profile deleted meanwhile is not
// written back. It also carries the rename cascades into the custom profiles (rewriteCustom).

#include "app/common/future.h"
#include "app/database/copies/optimistic_copy.h"
#include "app/models/profile.h"

#include <QList>
#include <QMap>

#include <functional>
#include <optional>

namespace ov {

// A rewrite of one profile (its overrides and picks after a rename).
using ProfileRewrite = std::function<Profile(const Profile&)>;
// Profile ids to rewrites, in the order the plan put them.
using ProfileRewrites = QList<std::pair<qint64, ProfileRewrite>>;
// The database part of a cascade, run inside the rewrite's transaction on the writer thread.
using RewritePlan = std::function<ProfileRewrites(SqliteConnection&)>;

class Profiles final : public OptimisticCopy<QList<Profile>> {
 public:
  explicit Profiles(Database& database);
  Profiles(CopyWriteRunner run, Reader reader);
  // Writes still on the chain keep their own reference to the chain's state.
  ~Profiles() override = default;

  // The profile with its label made unique among the other profiles.
  Profile labeled(const Profile& profile) const;
  // Inserted in order when new, replaced in place when known. Renaming a file or URL profile
  // renames it as a proxy provider in every custom profile and in their groups' provider uses.
  void put(const Profile& profile);
  void updateProfile(qint64 id, const std::function<Profile(const Profile&)>& change);
  void updateWhere(const std::function<bool(const Profile&)>& test,
                   const std::function<Profile(const Profile&)>& change);
  // The list becomes `profiles`, each with its position as its order; changed orders are stored.
  void reorder(QList<Profile> profiles);
  // Fails with the write's error after the rollback; nothing is reported by the copy.
  QCoro::Task<void> del(qint64 id);
  // One step of the chain, in one transaction: the plan's own writes, then the rewritten
  // profiles. The copy's list is rewritten when the step commits. Fails with the error.
  QCoro::Task<void> rewriteCustom(RewritePlan plan);

 private:
  struct Chain {
    SharedFuture<void> tail;
  };
  // Runs `op` once every earlier step has ended, successful or not.
  QCoro::Task<void> serial(std::function<QCoro::Task<void>()> op);
  // The write that stores the newest versions of `ids` (skipping gone ones), with `before`
  // running first in the same transaction.
  Write putLatest(QList<qint64> ids, std::function<void(SqliteConnection&)> before = {});
  QList<Profile> latest(const QList<qint64>& ids) const;

  CopyWriteRunner _run;
  std::shared_ptr<Chain> _chain;
};

// Renames the key of a provider use in the groups of the given profiles; writes only the
// groups that change.
void renameProviderUse(SqliteConnection& c, const QList<qint64>& profileIds, const QString& oldName,
                       const QString& newName);

}  // namespace ov
