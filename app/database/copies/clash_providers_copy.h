#pragma once

// The in-memory list of the stored rule providers, in stored order. A new label of a stored
// provider is carried into every custom profile's rules and overrides, in one transaction that
// is one step of the profiles copy's chain.

#include "app/database/clash_providers_dao.h"
#include "app/database/copies/positioned_copies.h"
#include "app/database/copies/profiles_copy.h"
#include "app/models/clash_provider.h"

#include <QList>

namespace ov {

class ClashProviders final : public PositionedListCopy<ClashProvider, ClashProvidersDao> {
 public:
  ClashProviders(Database& database, Profiles& profiles);
  ClashProviders(Profiles& profiles, CopyWriteRunner run, Reader reader);

  // Replaces the provider with its id in place, or appends it; upserts its row.
  void put(const ClashProvider& provider);
  // The same, with the write's failure handed to the caller (after the rollback).
  QCoro::Task<void> putAsync(const ClashProvider& provider);
  // del and order as every positioned list.
  // The provider with the id in the shown list.
  std::optional<ClashProvider> find(qint64 id) const;

 private:
  std::pair<QList<ClashProvider>, Write> putStep(const ClashProvider& provider) const;
  Profiles& _profiles;
};

}  // namespace ov
