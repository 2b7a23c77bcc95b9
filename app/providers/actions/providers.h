#pragma once

// The stored rule providers and their cached files, kept in step: the core compiles each rule
// set where it can, the result is stored through the providers copy, stale files are deleted,
// and the current custom profile is applied again (or the core reloads one provider) when a
// change touches what it uses. Also answers which profiles use a provider.

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

#include "app/models/external_provider.h"
#include "app/enum/provider.h"
#include "app/models/clash_provider.h"
#include "app/models/profile.h"
#include "app/providers/actions/action.h"
#include "app/providers/actions/profiles_environment.h"

namespace ov {

class ClashProvidersAction final : public Action {
 public:
  using Action::Action;

  // Makes sure the file the core loads exists; never fails (logs and answers the provider).
  QCoro::Task<ClashProvider> prepare(ClashProvider provider);
  // Adds or changes a stored provider: compiles `content` when given, else downloads a remote
  // one whose address changed (or always with `refresh`). Gives way to a deletion or an
  // address change made meanwhile, and keeps a rename made meanwhile.
  QCoro::Task<ClashProvider> putProvider(ClashProvider provider, std::optional<QByteArray> content = std::nullopt,
                                         std::optional<ClashProvider> previous = std::nullopt, bool refresh = false);
  void delProvider(const ClashProvider& provider);
  // Moves the stored provider at `from` to `to`.
  void order(int from, int to);
  // Downloads and compiles again; true when the stored record did not change.
  QCoro::Task<bool> syncRemote(ClashProvider provider);
  // The stored remote provider whose compiled or raw file the core's provider loads.
  std::optional<ClashProvider> remoteProviderOf(const ExternalProvider& external) const;

  QCoro::Task<QList<Profile>> profilesUsing(ClashProvider provider);
  QCoro::Task<QList<Profile>> profilesReferencing(ProviderKind kind, QString label);
  // Applies the current custom profile again (debounced) when it refers to one of the labels.
  QCoro::Task<void> applyIfReferenced(ProviderKind kind, QSet<QString> labels, bool force = false);
  // The same when one of its groups lists one of the names among its members.
  QCoro::Task<void> applyIfProxiesNamed(QSet<QString> names);

 private:
  ProfilesEnvironment& env() const;
  QCoro::Task<std::optional<ClashProvider>> stored(qint64 id);
  QCoro::Task<ClashProvider> compile(ClashProvider provider, bool fetch);
  QCoro::Task<ClashProvider> compileContent(ClashProvider provider, QByteArray bytes);
  void clearCache(const ClashProvider& provider) const;
  QCoro::Task<void> reloadIfReferenced(ClashProvider provider);
  QCoro::Task<bool> currentUses(std::function<QCoro::Task<bool>(qint64)> test);
  QCoro::Task<bool> isReferenced(qint64 profileId, ProviderKind kind, QSet<QString> labels);
  // Stores a record that a compile produced, through the copy; a failed write is logged.
  QCoro::Task<void> store(ClashProvider provider);
};

extern const ActionProvider<ClashProvidersAction> clashProvidersActionProvider;

}  // namespace ov
