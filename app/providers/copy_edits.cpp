/*
 * Forwards edits of the global rules, a profile's rules and its proxy dialers to the copies held
 * by their notifiers. One handle type serves both rule lists. Its pointers may be null, and an
 * edit without a copy does nothing.
 */
#include "app/providers/copy_edits.h"

#include "app/database/copies/proxy_copies.h"
#include "app/database/copies/rule_copies.h"
#include "app/providers/custom_profile_state.h"

namespace ov {

RuleListEdits RuleListEdits::global(ProviderContainer& container) {
  // No profile pointer, so `setAll` has no effect on this handle.
  return RuleListEdits(container.notifier(globalRulesProvider).copy(), nullptr);
}

RuleListEdits RuleListEdits::ofProfile(ProviderContainer& container, qint64 profileId) {
  // The same copy fills both roles: shared edits and `setAll`.
  ProfileRules* rules = container.notifier(profileRulesProvider(profileId)).copy();
  return RuleListEdits(rules, rules);
}

// Absent means no copy or one without data; a loaded list with no rules comes back empty instead.
std::optional<QList<Rule>> RuleListEdits::loaded() const {
  if (!_copy || _copy->status() != CopyStatus::data) return std::nullopt;
  return _copy->value();
}

void RuleListEdits::put(Rule rule) const {
  if (_copy) _copy->put(std::move(rule));
}

void RuleListEdits::putAll(QList<Rule> rules) const {
  if (_copy) _copy->putAll(std::move(rules));
}

void RuleListEdits::order(int from, int to) const {
  if (_copy) _copy->order(from, to);
}

void RuleListEdits::deleteAll(const QList<qint64>& ids) const {
  if (_copy) _copy->delAll(ids);
}

void RuleListEdits::insertAfterEach(const QHash<qint64, Rule>& after) const {
  if (_copy) _copy->insertAfterEach(after);
}

void RuleListEdits::setAll(QList<Rule> rules) const {
  if (_profile) _profile->setAll(std::move(rules));
}

void setProxyDialer(ProviderContainer& container, qint64 profileId, qint64 proxyId, const std::optional<QString>& target) {
  if (ProxyDialers* dialers = container.notifier(profileDialersProvider(profileId)).copy()) dialers->set(proxyId, target);
}

}  // namespace ov
