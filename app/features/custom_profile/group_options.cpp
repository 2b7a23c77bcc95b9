/*
 * Describes the optional settings of a proxy group and reads, writes, starts and clears them. One
 * switch maps an option to its field, and the generic functions pass it a lambda that works on
 * whichever optional it gets. A setting counts as present when its optional holds a value, even an
 * empty or false one, and that decides which rows appear. Lists are built by walking the option
 * table, so their order is the table's and not the caller's.
 */
#include "app/features/custom_profile/group_options.h"

#include "app/models/test_url.h"

namespace ov {

using namespace Qt::StringLiterals;

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// an option is added. Ten digits reach 9999999999, beyond 32 bits but well within the qint64 that
// carries a number.
GroupOptionForm groupOptionForm(GroupOption option) {
  switch (option) {
    case GroupOption::url: return {GroupOptionEditor::text, 2048};
    case GroupOption::expectedStatus: return {GroupOptionEditor::text, 128};
    case GroupOption::interval: return {GroupOptionEditor::number, 10, "s"};
    case GroupOption::timeout:
    case GroupOption::tolerance: return {GroupOptionEditor::number, 10, "ms"};
    case GroupOption::maxFailedTimes: return {GroupOptionEditor::number, 10};
    case GroupOption::lazy:
    case GroupOption::hashKey:
    case GroupOption::hidden:
    case GroupOption::disableUDP: return {GroupOptionEditor::toggle};
    case GroupOption::emptyFallback:
    case GroupOption::defaultSelected:
    case GroupOption::strategy: return {GroupOptionEditor::picker};
  }
  return {};
}

QString groupOptionLabel(GroupOption option, const AppLocalizations& t) {
  switch (option) {
    case GroupOption::emptyFallback: return t.emptyFallback();
    case GroupOption::url: return t.testUrl();
    case GroupOption::interval: return t.testInterval();
    case GroupOption::timeout: return t.timeout();
    case GroupOption::maxFailedTimes: return t.maxFailedTimes();
    case GroupOption::lazy: return t.testWhenUsed();
    case GroupOption::expectedStatus: return t.expectedStatus();
    case GroupOption::tolerance: return t.tolerance();
    case GroupOption::defaultSelected: return t.defaultSelected();
    case GroupOption::strategy: return t.strategy();
    case GroupOption::hashKey: return t.hashByInUser();
    case GroupOption::hidden: return t.hideFromList();
    case GroupOption::disableUDP: return t.disableUDP();
  }
  return {};
}

// An option not listed here lands in the general section, so a new health-check option has to be
// added to the cases.
QString groupOptionSection(GroupOption option, const AppLocalizations& t) {
  switch (option) {
    case GroupOption::url:
    case GroupOption::interval:
    case GroupOption::timeout:
    case GroupOption::maxFailedTimes:
    case GroupOption::lazy:
    case GroupOption::expectedStatus:
    case GroupOption::tolerance: return t.healthCheck();
    default: return t.other();
  }
}

bool groupOptionAppliesTo(GroupOption option, GroupType type, std::optional<LoadBalanceStrategy> strategy) {
  switch (option) {
    case GroupOption::tolerance: return type == GroupType::URLTest;
    case GroupOption::defaultSelected: return type == GroupType::Selector;
    case GroupOption::strategy: return type == GroupType::LoadBalance;
    // An empty optional compares unequal to any strategy, so an unset strategy passes this test;
    // only an explicit round robin rules the setting out.
    case GroupOption::hashKey: return type == GroupType::LoadBalance && strategy != LoadBalanceStrategy::roundRobin;
    default: return true;
  }
}

namespace {

// Calls `f` with the group's field of the option.
template <class F>
decltype(auto) withGroupOptionField(GroupOption option, ProxyGroup& g, F&& f) {
  // The callback is instantiated for every field type and must return the same type for each, as
  // the return type is deduced once. The last option breaks out to the final return, which leaves
  // no path without a value.
  switch (option) {
    case GroupOption::emptyFallback: return f(g.emptyFallback);
    case GroupOption::url: return f(g.url);
    case GroupOption::interval: return f(g.interval);
    case GroupOption::timeout: return f(g.timeout);
    case GroupOption::maxFailedTimes: return f(g.maxFailedTimes);
    case GroupOption::lazy: return f(g.lazy);
    case GroupOption::expectedStatus: return f(g.expectedStatus);
    case GroupOption::tolerance: return f(g.tolerance);
    case GroupOption::defaultSelected: return f(g.defaultSelected);
    case GroupOption::strategy: return f(g.strategy);
    case GroupOption::hashKey: return f(g.hashKey);
    case GroupOption::hidden: return f(g.hidden);
    case GroupOption::disableUDP: break;
  }
  return f(g.disableUDP);
}

}  // namespace

namespace {

// The member of a value that holds a field of type T.
template <class T>
std::optional<T>& groupOptionMemberOf(GroupOptionValue& v) {
  // The choice is made at compile time from the field's own type; whatever is not a number, text
  // or flag must be the strategy, or the assignments in the callers would not compile.
  if constexpr (std::is_same_v<T, qint64>) return v.number;
  else if constexpr (std::is_same_v<T, QString>) return v.text;
  else if constexpr (std::is_same_v<T, bool>) return v.flag;
  else return v.strategy;
}

}  // namespace

GroupOptionValue groupOptionValueOf(GroupOption option, const ProxyGroup& group) {
  // The field switch takes a mutable group, so a reader works on a copy.
  ProxyGroup g = group;
  GroupOptionValue v;
  withGroupOptionField(option, g, [&v](const auto& field) {
    using T = typename std::decay_t<decltype(field)>::value_type;
    // Copies the whole optional, so an unset field leaves all four members empty. An interval of
    // 300 gives number 300 and nothing else.
    groupOptionMemberOf<T>(v) = field;
  });
  return v;
}

ProxyGroup withGroupOptionValue(GroupOption option, ProxyGroup g, const GroupOptionValue& value) {
  // The member lookup needs a mutable value, hence the copy. Members of other kinds are ignored:
  // writing a value that holds only text to a number field unsets that field.
  GroupOptionValue v = value;
  withGroupOptionField(option, g, [&v](auto& field) {
    using T = typename std::decay_t<decltype(field)>::value_type;
    field = groupOptionMemberOf<T>(v);
  });
  return g;
}

bool groupOptionIsSet(GroupOption option, const ProxyGroup& group) {
  ProxyGroup g = group;
  return withGroupOptionField(option, g, [](const auto& field) { return field.has_value(); });
}

ProxyGroup resetGroupOption(GroupOption option, ProxyGroup g) {
  // Each case stores a real value, never an empty optional, because a row is shown only for a set
  // field. Thus an expected status of QString() is set but blank, and its row appears ready for
  // input.
  switch (option) {
    case GroupOption::emptyFallback: g.emptyFallback = u"COMPATIBLE"_s; break;
    case GroupOption::url: g.url = defaultTestUrl(); break;
    case GroupOption::interval: g.interval = 300; break;
    case GroupOption::timeout: g.timeout = 5000; break;
    case GroupOption::maxFailedTimes: g.maxFailedTimes = 5; break;
    case GroupOption::lazy: g.lazy = true; break;
    case GroupOption::expectedStatus: g.expectedStatus = QString(); break;
    case GroupOption::tolerance: g.tolerance = 0; break;
    case GroupOption::defaultSelected: g.defaultSelected = QString(); break;
    case GroupOption::strategy: g.strategy = LoadBalanceStrategy::consistentHashing; break;
    case GroupOption::hashKey: g.hashKey = QString(); break;
    case GroupOption::hidden: g.hidden = false; break;
    case GroupOption::disableUDP: g.disableUDP = false; break;
  }
  return g;
}

ProxyGroup clearGroupOption(GroupOption option, ProxyGroup g) {
  withGroupOptionField(option, g, [](auto& field) { field.reset(); });
  return g;
}

// Goes by what is set, not by what fits the type: a tolerance left in a group that is no longer
// URLTest is still listed.
QList<GroupOption> groupOptionsShownIn(const ProxyGroup& group) {
  QList<GroupOption> out;
  for (const GroupOption o : kGroupOptions)
    if (groupOptionIsSet(o, group)) out.append(o);
  return out;
}

QList<GroupOption> applicableGroupOptions(const ProxyGroup& group) {
  QList<GroupOption> out;
  for (const GroupOption o : kGroupOptions)
    if (groupOptionAppliesTo(o, group.type, group.strategy)) out.append(o);
  return out;
}

QList<GroupOptionSection> groupOptionSections(const QList<GroupOption>& addable, const AppLocalizations& t) {
  QList<GroupOptionSection> out;
  for (const GroupOption o : kGroupOptions) {
    if (!addable.contains(o)) continue;
    // Sections are told apart by their translated title, so two sections with the same text in
    // some language merge into one. For addable options hidden and url, url comes first in the
    // table, so the health-check section precedes the other one.
    const QString title = groupOptionSection(o, t);
    auto it = std::find_if(out.begin(), out.end(), [&](const GroupOptionSection& s) { return s.title == title; });
    if (it == out.end()) out.append({title, {o}});
    else it->options.append(o);
  }
  return out;
}

QString emptyFallbackOf(const ProxyGroup& group) {
  // An empty text is treated like an unset field here, although groupOptionIsSet tells them apart.
  return group.emptyFallback && !group.emptyFallback->isEmpty() ? *group.emptyFallback : u"COMPATIBLE"_s;
}

const QList<QString>& basicFallbackTargets() {
  static const QList<QString> targets{u"DIRECT"_s, u"REJECT"_s, u"REJECT-DROP"_s,
                                      u"COMPATIBLE"_s, u"PASS"_s, u"PASS-RULE"_s};
  return targets;
}

}  // namespace ov
