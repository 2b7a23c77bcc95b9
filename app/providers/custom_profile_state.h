#pragma once

// The state-container side of field-by-field profiles: the table copies as container values,
// one profile's collected data (`CustomProfileData`), the validity questions the editor's fields
// ask, the providers a profile refers to, the issues of a whole profile (in a background worker
// from 2000 items of work on), the issue check of one group while it is edited, the issues of
// the shared custom proxies with the core's verdict on each definition, and the records the
// editor screens hold.

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "app/common/latest_compute.h"
#include "app/common/ordered_map.h"
#include "app/common/record.h"
#include "app/database/copies/copy_sources.h"
#include "app/providers/copy_values.h"
#include "app/models/custom_issue.h"
#include "app/models/custom_profile_checks.h"
#include "app/models/custom_profile_data.h"
#include "app/models/custom_proxy.h"
#include "app/models/proxy_group.h"
#include "app/models/proxy_provider_options.h"
#include "app/models/rule.h"
#include "app/providers/state/container.h"

namespace ov {

class CustomProxiesValue final : public CopyValue<QList<CustomProxy>> {};
class ProfileGroupsValue final : public FollowedCopyValue<ProxyGroups, QList<ProxyGroup>> {
 public:
  explicit ProfileGroupsValue(qint64 profileId) : _profileId(profileId) {}
  std::optional<QList<ProxyGroup>> build(Ref& ref) override;

 private:
  qint64 _profileId;
};
class ProfileRulesValue final : public FollowedCopyValue<ProfileRules, QList<Rule>> {
 public:
  explicit ProfileRulesValue(qint64 profileId) : _profileId(profileId) {}
  std::optional<QList<Rule>> build(Ref& ref) override;

 private:
  qint64 _profileId;
};
class ProfileDialersValue final : public FollowedCopyValue<ProxyDialers, OrderedMap<qint64, QString>> {
 public:
  explicit ProfileDialersValue(qint64 profileId) : _profileId(profileId) {}
  std::optional<OrderedMap<qint64, QString>> build(Ref& ref) override;

 private:
  qint64 _profileId;
};
// The ids of the global rules one profile switches off, the last switched off first.
class ProfileDisabledRuleIdsValue final : public FollowedCopyValue<ProfileDisabledRuleIds, QList<qint64>> {
 public:
  explicit ProfileDisabledRuleIdsValue(qint64 profileId) : _profileId(profileId) {}
  std::optional<QList<qint64>> build(Ref& ref) override;

 private:
  qint64 _profileId;
};
// The global rules in their order.
class GlobalRulesValue final : public FollowedCopyValue<GlobalRules, QList<Rule>> {
 public:
  std::optional<QList<Rule>> build(Ref& ref) override;
};
// The names of every group of every profile, each once; watched while listened and the storage
// is set. A failed read is logged and the names shown stay.
class CustomGroupNamesValue final : public ValueNotifier<OrderedSet<QString>> {
 public:
  OrderedSet<QString> build(Ref& ref) override;
  // Completes once the storage's names have been read (also when that read failed, and at once
  // without storage): until then the value is empty for want of a read, not of groups.
  SharedFuture<void> loaded() const { return _loaded.future(); }

 private:
  std::unique_ptr<TableWatch<QList<QString>>> _watch;
  Completer<void> _loaded;
};

extern const NotifierProvider<CustomProxiesValue> customProxiesProvider;            // keep-alive
extern const NotifierFamily<qint64, ProfileGroupsValue> profileProxyGroupsProvider;  // by profile id
extern const NotifierFamily<qint64, ProfileRulesValue> profileRulesProvider;
extern const NotifierFamily<qint64, ProfileDialersValue> profileDialersProvider;      // proxy id to dialer
extern const NotifierFamily<qint64, ProfileDisabledRuleIdsValue> profileDisabledRuleIdsProvider;
extern const NotifierProvider<GlobalRulesValue> globalRulesProvider;
extern const NotifierProvider<CustomGroupNamesValue> customGroupNamesProvider;

// The stored custom proxies once they have loaded (at once when they have): what a check that
// must not miss a name waits for, with the group names' `loaded()`.
QCoro::Task<QList<CustomProxy>> loadedCustomProxies(ProviderContainer& container);

// Writes the copy's value (absent while it has none) into the notifier now and after each
// change, converted by `convert`; the subscription ends that.
template <class N, class V, class F>
ProviderSubscription bindCopy(ProviderContainer& container, const NotifierProvider<N>& provider, OptimisticCopy<V>& copy,
                              F convert) {
  auto write = [&container, &provider, &copy, convert] {
    using Target = typename N::ValueType;
    container.notifier(provider).setValue(copy.status() == CopyStatus::data ? Target(convert(copy.value()))
                                                                            : Target());
  };
  write();
  const int id = copy.listeners().listen(write);
  return ProviderSubscription([&copy, id] { copy.listeners().unlisten(id); });
}

extern const ProviderFamily<qint64, std::optional<CustomProfileData>> customProfileDataProvider;

// A profile and a name the editor asks about.
struct ProfileName {
  qint64 profileId = 0;
  std::optional<QString> name;
  OV_RECORD(ProfileName, field("profileId", &ProfileName::profileId, kNoJson),
            field("name", &ProfileName::name, kNoJson))
};
// Each is true while the profile's data has not loaded.
extern const ProviderFamily<ProfileName, bool> customProfileTargetIsValidProvider;
extern const ProviderFamily<ProfileName, bool> customProfileProxyProviderIsValidProvider;
extern const ProviderFamily<ProfileName, bool> customProfileRuleProviderIsValidProvider;

struct ReferencedProviders {
  QList<QString> proxy;
  QList<QString> rule;
  OV_RECORD(ReferencedProviders, field("proxy", &ReferencedProviders::proxy, kNoJson),
            field("rule", &ReferencedProviders::rule, kNoJson))
};
extern const ProviderFamily<qint64, ReferencedProviders> customReferencedProvidersProvider;

// The issues of one profile. Below 2000 items of work (groups, their members and rules) they are
// collected at once; from 2000 on in a background worker, keeping the last issues shown until
// the worker answers. Every rebuild and the disposal drop a result still under way.
class CustomProfileIssuesState final : public AutoDisposeNotifierMixin<CustomProfileIssues> {
 public:
  explicit CustomProfileIssuesState(qint64 profileId);
  CustomProfileIssues build(Ref& ref) override;

 private:
  qint64 _profileId;
  std::shared_ptr<LatestCompute<IssueCheckInput, CustomProfileIssues>> _check;
};
extern const NotifierFamily<qint64, CustomProfileIssuesState> customProfileIssuesProvider;

// A definition's text (its compact JSON, so equal content gives equal keys) to the core's
// message about it ("" when it took it).
class CustomProxyVerdicts final : public ValueNotifier<OrderedMap<QString, QString>> {};
extern const NotifierProvider<CustomProxyVerdicts> customProxyVerdictsProvider;
// Custom proxy id to the core's complaint about its definition; not retried after a failure.
extern const FutureProvider<OrderedMap<qint64, QString>> customProxyCoreErrorsProvider;
extern const Provider<OrderedMap<qint64, QList<CustomIssue>>> customProxyListIssuesProvider;

// The records an editor screen holds; read outside such a screen they fail.
class EditedProxyGroup final : public AutoDisposeNotifierMixin<ProxyGroup> {
 public:
  ProxyGroup build(Ref&) override;
};
class EditedCustomProxy final : public AutoDisposeNotifierMixin<CustomProxy> {
 public:
  CustomProxy build(Ref&) override;
};
class EditedProxyProviderOptions final : public AutoDisposeNotifierMixin<ProxyProviderOptions> {
 public:
  ProxyProviderOptions build(Ref&) override;
};
class EditedRule final : public AutoDisposeNotifierMixin<Rule> {
 public:
  Rule build(Ref&) override;
};
extern const NotifierProvider<EditedProxyGroup> proxyGroupProvider;
extern const NotifierProvider<EditedCustomProxy> customProxyProvider;
extern const NotifierProvider<EditedProxyProviderOptions> proxyProviderOptionsProvider;
extern const NotifierProvider<EditedRule> ruleProvider;

// The issue check of the group being edited: at once below 2000 items of group work, otherwise
// in a background worker, the callback hearing only the latest result.
class ProxyGroupIssueCheck final {
 public:
  explicit ProxyGroupIssueCheck(std::function<void(QList<CustomIssue>)> onIssues);
  void run(const ProxyGroup& group, const CustomProfileData& data);
  void cancel() { _background.cancel(); }
  // The issues once, with the same limit: at once below 2000 items of work, otherwise in a
  // background worker that gets copies of both.
  static QCoro::Task<QList<CustomIssue>> once(ProxyGroup group, CustomProfileData data);

 private:
  struct Input {
    CustomProfileData data;
    ProxyGroup group;
  };
  std::function<void(QList<CustomIssue>)> _onIssues;
  LatestCompute<Input, QList<CustomIssue>> _background;
};

}  // namespace ov
