#include "app/providers/custom_profile_state.h"

#include <algorithm>
#include <vector>

#include "app/common/async.h"
#include "app/common/print.h"
#include "app/core/core_handler_interface.h"
#include "app/database/proxy_groups_dao.h"
#include "app/models/references.h"
#include "app/providers/config.h"
#include "app/providers/profile_state.h"

namespace ov {

const NotifierProvider<CustomProxiesValue> customProxiesProvider("customProxiesProvider", Lifetime::keepAlive);
const NotifierFamily<qint64, ProfileGroupsValue> profileProxyGroupsProvider(
    "profileProxyGroupsProvider", notifierMembers<qint64, ProfileGroupsValue>());
const NotifierFamily<qint64, ProfileRulesValue> profileRulesProvider("profileRulesProvider",
                                                                     notifierMembers<qint64, ProfileRulesValue>());
const NotifierFamily<qint64, ProfileDialersValue> profileDialersProvider(
    "profileDialersProvider", notifierMembers<qint64, ProfileDialersValue>());
const NotifierFamily<qint64, ProfileDisabledRuleIdsValue> profileDisabledRuleIdsProvider(
    "profileDisabledRuleIdsProvider", notifierMembers<qint64, ProfileDisabledRuleIdsValue>());
const NotifierProvider<GlobalRulesValue> globalRulesProvider("globalRulesProvider");
const NotifierProvider<CustomGroupNamesValue> customGroupNamesProvider("customGroupNamesProvider",
                                                                       Lifetime::keepAlive);

std::optional<QList<ProxyGroup>> ProfileGroupsValue::build(Ref& ref) {
  return follow(ref, [id = _profileId](const CopyStorage& s) {
    return std::make_unique<ProxyGroups>(*s.database, *s.profiles, id);
  });
}

std::optional<QList<Rule>> ProfileRulesValue::build(Ref& ref) {
  return follow(ref, [id = _profileId](const CopyStorage& s) { return std::make_unique<ProfileRules>(*s.database, id); });
}

std::optional<QList<qint64>> ProfileDisabledRuleIdsValue::build(Ref& ref) {
  return follow(ref, [id = _profileId](const CopyStorage& s) {
    return std::make_unique<ProfileDisabledRuleIds>(*s.database, id);
  });
}

std::optional<OrderedMap<qint64, QString>> ProfileDialersValue::build(Ref& ref) {
  return follow(
      ref, [id = _profileId](const CopyStorage& s) { return std::make_unique<ProxyDialers>(*s.database, id); },
      [](const DialerTargets& targets) {
        OrderedMap<qint64, QString> byProxy;
        for (const auto& [proxyId, target] : targets) byProxy.insert(proxyId, target);
        return byProxy;
      });
}

std::optional<QList<Rule>> GlobalRulesValue::build(Ref& ref) {
  return follow(ref, [](const CopyStorage& s) { return std::make_unique<GlobalRules>(*s.database); });
}

OrderedSet<QString> CustomGroupNamesValue::build(Ref& ref) {
  _watch.reset();
  // A waiter on an unfinished read is answered by the new storage's.
  if (_loaded.isCompleted()) _loaded = Completer<void>();
  const std::optional<CopyStorage> storage = ref.read(copyStorageProvider);
  if (!storage) {
    _loaded.complete();
    return {};
  }
  _watch = watchSelect(
      *storage->database, {QStringLiteral("proxy_groups")}, [](SqliteConnection& c) { return ProxyGroupsDao::names(c); },
      [this](const QList<QString>& names) {
        OrderedSet<QString> set;
        for (const QString& name : names) set.insert(name);
        if (mounted()) setValue(std::move(set));
        _loaded.complete();
      },
      [this](std::exception_ptr error) {
        commonPrint().log(QStringLiteral("Custom group names could not be read: ") + compactError(error), LogLevel::warning);
        _loaded.complete();
      });
  return {};
}

QCoro::Task<QList<CustomProxy>> loadedCustomProxies(ProviderContainer& container) {
  if (const std::optional<QList<CustomProxy>> now = container.read(customProxiesProvider)) co_return *now;
  Completer<QList<CustomProxy>> arrived;
  const ProviderSubscription watch = container.listen(customProxiesProvider, [arrived](const auto&, const auto& next) mutable {
    if (next) arrived.complete(*next);
  });
  co_return co_await arrived.future();
}

const ProviderFamily<qint64, std::optional<CustomProfileData>> customProfileDataProvider(
    "customProfileDataProvider",
    providerMembers<qint64, std::optional<CustomProfileData>>([](Ref& ref, const qint64& id) {
      const auto groups = ref.watch(profileProxyGroupsProvider(id));
      const auto proxies = ref.watch(customProxiesProvider);
      const auto dialers = ref.watch(profileDialersProvider(id));
      const auto ruleProviders = ref.watch(clashProvidersProvider);
      if (!groups || !proxies || !dialers || !ruleProviders) return std::optional<CustomProfileData>();
      return std::optional<CustomProfileData>(CustomProfileData::collect(
          *groups, *proxies, *dialers, ref.watch(appProviderNamesProvider(ProviderKind::proxy)).value,
          ref.watch(appProviderNamesProvider(ProviderKind::rule)).value));
    }));

namespace {
using Question = std::function<bool(const CustomProfileData&, const std::optional<QString>&)>;
ProviderFamily<ProfileName, bool>::Make question(Question test) {
  return providerMembers<ProfileName, bool>([test](Ref& ref, const ProfileName& key) {
    const auto data = ref.watch(customProfileDataProvider(key.profileId));
    return !data || test(*data, key.name);
  });
}
}  // namespace

const ProviderFamily<ProfileName, bool> customProfileTargetIsValidProvider(
    "customProfileTargetIsValidProvider",
    question([](const CustomProfileData& data, const std::optional<QString>& target) {
      return isRuleLineTarget(target, data);
    }));
const ProviderFamily<ProfileName, bool> customProfileProxyProviderIsValidProvider(
    "customProfileProxyProviderIsValidProvider",
    question([](const CustomProfileData& data, const std::optional<QString>& name) {
      return name && data.proxyProviders().contains(*name);
    }));
const ProviderFamily<ProfileName, bool> customProfileRuleProviderIsValidProvider(
    "customProfileRuleProviderIsValidProvider",
    question([](const CustomProfileData& data, const std::optional<QString>& name) {
      return name && data.ruleProviders().contains(*name);
    }));

const ProviderFamily<qint64, ReferencedProviders> customReferencedProvidersProvider(
    "customReferencedProvidersProvider", providerMembers<qint64, ReferencedProviders>([](Ref& ref, const qint64& id) {
      OrderedSet<QString> proxy, rule;
      if (const auto groups = ref.watch(profileProxyGroupsProvider(id)))
        for (const ProxyGroup& g : *groups)
          for (const QString& name : g.use.value_or(QList<QString>())) proxy.insert(name);
      if (const auto rules = ref.watch(profileRulesProvider(id)))
        for (const Rule& r : *rules)
          for (const QString& name : RuleReferences::ruleSets(r)) rule.insert(name);
      if (const auto profile = ref.watch(profileProvider(id)))
        for (const QString& name : ProfileOverridesReferences::ruleSets(profile->overrides)) rule.insert(name);
      return ReferencedProviders{proxy.items(), rule.items()};
    }));

CustomProfileIssuesState::CustomProfileIssuesState(qint64 profileId) : _profileId(profileId) {}

CustomProfileIssues CustomProfileIssuesState::build(Ref& ref) {
  if (!_check) {
    _check = std::make_shared<LatestCompute<IssueCheckInput, CustomProfileIssues>>(
        [](IssueCheckInput input) { return collectIssues(input); },
        [this](CustomProfileIssues issues) {
          if (mounted()) setValue(std::move(issues));
        });
  }
  _check->cancel();  // whatever runs was computed for older inputs
  ref.onDispose([check = _check] { check->cancel(); });
  const auto data = ref.watch(customProfileDataProvider(_profileId));
  const auto proxies = ref.watch(customProxiesProvider);
  const auto rules = ref.watch(profileRulesProvider(_profileId));
  const auto profile = ref.watch(profileProvider(_profileId));
  if (!data) return {};
  const ProfileOverrides overrides = profile ? profile->overrides : ProfileOverrides();
  IssueCheckInput input{*data, dialedProxies(proxies.value_or(QList<CustomProxy>()), *data), {}, std::nullopt,
                        rules.value_or(QList<Rule>())};
  if (overrides.customDnsEnabled()) input.dnsProxies = ProfileOverridesReferences::dnsProxies(overrides).items();
  if (overrides.customNtpEnabled()) input.ntpProxy = ProfileOverridesReferences::ntpProxy(overrides);
  if (issueWorkOf(input) < kInlineIssueWork) return collectIssues(input);
  _check->run(std::move(input));
  return hasState() ? value() : CustomProfileIssues();
}

const NotifierFamily<qint64, CustomProfileIssuesState> customProfileIssuesProvider(
    "customProfileIssuesProvider", notifierMembers<qint64, CustomProfileIssuesState>());

const NotifierProvider<CustomProxyVerdicts> customProxyVerdictsProvider("customProxyVerdictsProvider");

namespace {
// The definition's JSON text with every object's keys in sorted order, so that equal definitions
// written in another key order share one verdict.
void appendSortedDefinition(const Json& value, std::string& out) {
  if (value.is_object()) {
    std::vector<std::pair<const std::string*, const Json*>> members;
    members.reserve(value.size());
    for (auto it = value.begin(); it != value.end(); ++it) members.emplace_back(&it.key(), &it.value());
    std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return *a.first < *b.first; });
    out += '{';
    for (size_t i = 0; i < members.size(); ++i) {
      if (i) out += ',';
      out += Json(*members[i].first).dump();
      out += ':';
      appendSortedDefinition(*members[i].second, out);
    }
    out += '}';
  } else if (value.is_array()) {
    out += '[';
    for (size_t i = 0; i < value.size(); ++i) {
      if (i) out += ',';
      appendSortedDefinition(value[i], out);
    }
    out += ']';
  } else {
    out += value.dump();
  }
}

QString definitionKey(const Json& definition) {
  std::string text;
  appendSortedDefinition(definition, text);
  return QString::fromStdString(text);
}

const Provider<QList<CustomProxy>> customProxyListProvider("customProxyListProvider", [](Ref& ref) {
  return ref.watch(customProxiesProvider).value_or(QList<CustomProxy>());
});

QCoro::Task<OrderedMap<qint64, QString>> coreErrorsOf(QList<CustomProxy> proxies, ProviderContainer& container,
                                                      OrderedMap<QString, QString> verdicts) {
  // Each definition's key is made once: the list may hold thousands.
  QList<QString> keys;
  keys.reserve(proxies.size());
  for (const CustomProxy& p : proxies) keys.append(definitionKey(p.definition));
  QList<Json> unsent;
  QList<QString> unsentKeys;
  QSet<QString> queued;
  for (qsizetype i = 0; i < proxies.size(); ++i) {
    if (verdicts.contains(keys[i]) || queued.contains(keys[i])) continue;
    unsent.append(proxies[i].definition);
    unsentKeys.append(keys[i]);
    queued.insert(keys[i]);
  }
  if (!unsent.isEmpty()) {
    const auto core = container.read(coreHandlerProvider);
    const CoreIssueMap issues = co_await core->validateProxies(unsent);
    for (qsizetype i = 0; i < unsentKeys.size(); ++i) verdicts.insert(unsentKeys[i], issues.value(i));
    // Stored, so that each definition is sent once while the verdicts live.
    container.notifier(customProxyVerdictsProvider).setValue(verdicts);
  }
  OrderedMap<qint64, QString> errors;
  for (qsizetype i = 0; i < proxies.size(); ++i)
    if (const QString message = verdicts.value(keys[i]); !message.isEmpty()) errors.insert(proxies[i].id, message);
  co_return errors;
}
}  // namespace

const FutureProvider<OrderedMap<qint64, QString>> customProxyCoreErrorsProvider(
    "customProxyCoreErrorsProvider", [](Ref& ref) -> QCoro::Task<OrderedMap<qint64, QString>> {
      const QList<CustomProxy> proxies = ref.watch(customProxyListProvider);
      const auto verdicts = ref.watch(customProxyVerdictsProvider);
      if (proxies.isEmpty()) return []() -> QCoro::Task<OrderedMap<qint64, QString>> { co_return {}; }();
      return coreErrorsOf(proxies, ref.container(), verdicts);
    });

const Provider<OrderedMap<qint64, QList<CustomIssue>>> customProxyListIssuesProvider(
    "customProxyListIssuesProvider", [](Ref& ref) {
      const QList<CustomProxy> proxies = ref.watch(customProxyListProvider);
      const auto errors = ref.watch(customProxyCoreErrorsProvider).valueOrPrevious();
      QSet<QString> groupNames;
      for (const QString& name : ref.watch(customGroupNamesProvider)) groupNames.insert(name);
      return customProxyListIssues(proxies, groupNames, errors.value_or(OrderedMap<qint64, QString>()));
    });

ProxyGroup EditedProxyGroup::build(Ref&) { throwMustBeOverridden(QStringLiteral("proxyGroupProvider")); }
CustomProxy EditedCustomProxy::build(Ref&) { throwMustBeOverridden(QStringLiteral("customProxyProvider")); }
ProxyProviderOptions EditedProxyProviderOptions::build(Ref&) {
  throwMustBeOverridden(QStringLiteral("proxyProviderOptionsProvider"));
}
Rule EditedRule::build(Ref&) { throwMustBeOverridden(QStringLiteral("ruleProvider")); }

const NotifierProvider<EditedProxyGroup> proxyGroupProvider("proxyGroupProvider");
const NotifierProvider<EditedCustomProxy> customProxyProvider("customProxyProvider");
const NotifierProvider<EditedProxyProviderOptions> proxyProviderOptionsProvider("proxyProviderOptionsProvider");
const NotifierProvider<EditedRule> ruleProvider("ruleProvider");

ProxyGroupIssueCheck::ProxyGroupIssueCheck(std::function<void(QList<CustomIssue>)> onIssues)
    : _onIssues(std::move(onIssues)),
      _background([](Input input) { return proxyGroupIssues(input.group, input.data); },
                  [this](QList<CustomIssue> issues) { _onIssues(std::move(issues)); }) {}

void ProxyGroupIssueCheck::run(const ProxyGroup& group, const CustomProfileData& data) {
  if (groupWorkOf(data) >= kInlineIssueWork) {
    _background.run(Input{data, group});
    return;
  }
  _background.cancel();
  _onIssues(proxyGroupIssues(group, data));
}

QCoro::Task<QList<CustomIssue>> ProxyGroupIssueCheck::once(ProxyGroup group, CustomProfileData data) {
  if (groupWorkOf(data) < kInlineIssueWork) co_return proxyGroupIssues(group, data);
  // Named, not temporaries inside the co_await: GCC 12 destroys those twice.
  Input input{std::move(data), std::move(group)};
  auto work = [](Input in) { return proxyGroupIssues(in.group, in.data); };
  auto task = compute(work, std::move(input));
  QList<CustomIssue> issues = co_await std::move(task);
  co_return issues;
}

}  // namespace ov
