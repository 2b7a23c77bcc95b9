/*
 * Checks the optional settings of a proxy group: which ones a type offers, how they are added,
 * removed and copied, and how they are labelled and grouped for the add sheet. A setting is
 * present when its optional field holds a value, even an empty or false one, so the fields
 * themselves are the record of what is shown. The order of options comes from the kGroupOptions
 * table rather than from the order in which fields were set.
 */
#include "app/features/custom_profile/group_options.h"

#include <gtest/gtest.h>

#include "app/l10n/locale.h"
#include "app/models/test_url.h"
#include "tests/app/common/editor/qt_print.h"

namespace ov {
namespace {

using namespace Qt::StringLiterals;
using O = GroupOption;

QList<QString> labelsOf(const QList<GroupOption>& options) {
  const AppLocalizations t = currentAppLocalizations();
  QList<QString> out;
  for (const GroupOption o : options) out.append(groupOptionLabel(o, t));
  return out;
}

ProxyGroup groupOf(GroupType type, std::optional<LoadBalanceStrategy> strategy = std::nullopt) {
  ProxyGroup g;
  g.id = -1;
  g.type = type;
  g.strategy = strategy;
  return g;
}

TEST(GroupOptions, EachTypeOffersItsOwnSettingsInTableOrder) {
  const struct {
    GroupType type;
    std::optional<LoadBalanceStrategy> strategy;
    QList<GroupOption> only;  // beside the nine every type has
  } cases[] = {
      {GroupType::Selector, std::nullopt, {O::defaultSelected}},
      {GroupType::URLTest, std::nullopt, {O::tolerance}},
      {GroupType::Fallback, std::nullopt, {}},
      {GroupType::LoadBalance, std::nullopt, {O::strategy, O::hashKey}},  // unset counts as allowed
      {GroupType::LoadBalance, LoadBalanceStrategy::consistentHashing, {O::strategy, O::hashKey}},
      {GroupType::LoadBalance, LoadBalanceStrategy::stickySessions, {O::strategy, O::hashKey}},
      {GroupType::LoadBalance, LoadBalanceStrategy::roundRobin, {O::strategy}},
      {GroupType::Relay, std::nullopt, {}},
  };
  const QList<GroupOption> everyType{O::emptyFallback, O::url,  O::interval, O::timeout,   O::maxFailedTimes,
                                     O::lazy,          O::expectedStatus,   O::hidden,     O::disableUDP};
  for (const auto& c : cases) {
    QList<GroupOption> expected;
    // The expected list is built by walking the table, so this compares order as well as
    // membership. A round-robin load balancer, for example, must give the nine common options plus
    // strategy, ten in all, with hashKey left out.
    for (const GroupOption o : kGroupOptions)
      if (everyType.contains(o) || c.only.contains(o)) expected.append(o);
    EXPECT_EQ(applicableGroupOptions(groupOf(c.type, c.strategy)), expected) << int(c.type);
  }
}

TEST(GroupOptions, AddedSettingsStartAtTheirDefaultsAndRemovedOnesAreUnset) {
  const struct {
    GroupOption option;
    // Comparing an optional with a plain value is false when the optional is unset. Tests such as
    // hidden == false or hashKey == QString() therefore demand a field that is set and equal to
    // the default, not one that is merely absent.
    std::function<bool(const ProxyGroup&)> holdsDefault;
  } cases[] = {
      {O::emptyFallback, [](const ProxyGroup& g) { return g.emptyFallback == u"COMPATIBLE"_s; }},
      {O::url, [](const ProxyGroup& g) { return g.url == defaultTestUrl() && g.url->startsWith(u"https://"_s); }},
      {O::interval, [](const ProxyGroup& g) { return g.interval == 300; }},
      {O::timeout, [](const ProxyGroup& g) { return g.timeout == 5000; }},
      {O::maxFailedTimes, [](const ProxyGroup& g) { return g.maxFailedTimes == 5; }},
      {O::lazy, [](const ProxyGroup& g) { return g.lazy == true; }},
      {O::expectedStatus, [](const ProxyGroup& g) { return g.expectedStatus == QString(); }},  // empty counts as set
      {O::tolerance, [](const ProxyGroup& g) { return g.tolerance == 0; }},
      {O::defaultSelected, [](const ProxyGroup& g) { return g.defaultSelected == QString(); }},
      {O::strategy, [](const ProxyGroup& g) { return g.strategy == LoadBalanceStrategy::consistentHashing; }},
      {O::hashKey, [](const ProxyGroup& g) { return g.hashKey == QString(); }},
      {O::hidden, [](const ProxyGroup& g) { return g.hidden == false; }},
      {O::disableUDP, [](const ProxyGroup& g) { return g.disableUDP == false; }},
  };
  // The name, proxies and filter are filled in to show that adding or clearing an option leaves
  // them alone; none of them counts as an option. The type stays a load balancer for every row, so
  // resetGroupOption must set even a field that this type does not offer, such as tolerance.
  ProxyGroup base = groupOf(GroupType::LoadBalance);
  base.name = u"G"_s;
  base.proxies = QList<QString>{u"a"_s};
  base.filter = u"HK"_s;
  // An option added to kGroupOptions fails here until it gets a row with its default above.
  ASSERT_EQ(std::size(cases), kGroupOptions.size());
  for (const auto& c : cases) {
    const ProxyGroup added = resetGroupOption(c.option, base);
    EXPECT_TRUE(c.holdsDefault(added)) << int(c.option);
    EXPECT_EQ(groupOptionsShownIn(added), QList<GroupOption>{c.option}) << "only that field is touched";
    // Comparing whole groups catches a change to any compared field, so clearing must exactly undo
    // adding.
    EXPECT_EQ(clearGroupOption(c.option, added), base) << int(c.option);
    // A row's value read from one group and written into another carries exactly that field.
    EXPECT_EQ(withGroupOptionValue(c.option, base, groupOptionValueOf(c.option, added)), added) << int(c.option);
    // A default-constructed value stands for "not set", so writing it clears the field just as
    // clearGroupOption does.
    EXPECT_EQ(withGroupOptionValue(c.option, added, GroupOptionValue{}), base) << int(c.option);
  }
}

TEST(GroupOptions, ShownSettingsAreTheSetFieldsInTableOrder) {
  ProxyGroup g = groupOf(GroupType::Selector);
  EXPECT_TRUE(groupOptionsShownIn(g).isEmpty());
  // False here and the empty string below are values, so both settings must be listed. The fields
  // are also set out of table order: disableUDP comes first here and last in the result.
  g.disableUDP = false;
  g.tolerance = 10;  // kept for a URL test even while the type is another
  g.emptyFallback = QString();
  g.interval = 60;
  EXPECT_EQ(groupOptionsShownIn(g), (QList<GroupOption>{O::emptyFallback, O::interval, O::tolerance, O::disableUDP}));
}

// A section gathers its options even when others stand between them in the table, and sections are
// ordered by their first option. For a selector, "Other" leads because of the empty fallback and
// also takes the two switches that come at the end.
TEST(GroupOptions, TheAddSheetGroupsByFirstOccurrenceOfEachSection) {
  const AppLocalizations t = currentAppLocalizations();
  const auto sheetOf = [&](const ProxyGroup& g) {
    QList<std::pair<QString, QList<QString>>> out;
    for (const GroupOptionSection& s : groupOptionSections(applicableGroupOptions(g), t)) out.append({s.title, labelsOf(s.options)});
    return out;
  };
  using Sheet = QList<std::pair<QString, QList<QString>>>;
  const QList<QString> health{u"Test URL"_s, u"Test interval"_s, u"Timeout"_s, u"Max failures"_s, u"Test when used"_s,
                              u"Expected status"_s};
  EXPECT_EQ(sheetOf(groupOf(GroupType::Selector)),
            (Sheet{{u"Other"_s, {u"Empty fallback"_s, u"Default selection"_s, u"Hide from list"_s, u"Disable UDP"_s}},
                   {u"Health check"_s, health}}));
  EXPECT_EQ(sheetOf(groupOf(GroupType::LoadBalance)),
            (Sheet{{u"Other"_s, {u"Empty fallback"_s, u"Strategy"_s, u"Hash by inbound user"_s, u"Hide from list"_s, u"Disable UDP"_s}},
                   {u"Health check"_s, health}}));
  EXPECT_EQ(sheetOf(groupOf(GroupType::URLTest)),
            (Sheet{{u"Other"_s, {u"Empty fallback"_s, u"Hide from list"_s, u"Disable UDP"_s}},
                   {u"Health check"_s, health + QList<QString>{u"Tolerance"_s}}}));
  // Without the empty fallback the health check comes first: it then holds the first option.
  EXPECT_EQ(groupOptionSections({O::hidden, O::url}, t).first().title, u"Health check"_s);
}

TEST(GroupOptions, FormsAndShownFallback) {
  EXPECT_EQ(QString::fromUtf8(groupOptionForm(O::interval).suffix), u"s"_s);
  EXPECT_EQ(QString::fromUtf8(groupOptionForm(O::timeout).suffix), u"ms"_s);
  EXPECT_EQ(QString::fromUtf8(groupOptionForm(O::maxFailedTimes).suffix), QString());
  EXPECT_EQ(groupOptionForm(O::url).maxLength, 2048);
  EXPECT_EQ(groupOptionForm(O::expectedStatus).maxLength, 128);
  // Unset and empty both read as COMPATIBLE here, although an empty fallback still counts as a set
  // option for groupOptionsShownIn. Any code that needs the effective fallback has to go through
  // emptyFallbackOf instead of reading the field.
  ProxyGroup g;
  EXPECT_EQ(emptyFallbackOf(g), u"COMPATIBLE"_s);
  g.emptyFallback = QString();
  EXPECT_EQ(emptyFallbackOf(g), u"COMPATIBLE"_s);
  g.emptyFallback = u"REJECT-DROP"_s;
  EXPECT_EQ(emptyFallbackOf(g), u"REJECT-DROP"_s);
}

}  // namespace
}  // namespace ov
