/*
 * Checks, row by row, the rules for what pressing a proxy stores, which badge and menu entry it
 * shows, and whether it can be added locally. Each test owns one table and passes its plain values
 * straight to the function under test, so no core, window or container is set up. The rows depend
 * on no earlier row, and since the checks are EXPECTs, one failing row does not stop the rest.
 */
#include "app/features/proxies/proxy_selection.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

struct PressCase {
  GroupType type;
  QString pick;
  QString pressed;
  // std::nullopt means the press is refused, while an empty string is a real result that clears
  // the preference; the comparison keeps the two apart.
  std::optional<QString> stored;
};

TEST(SelectionAfterPress, StoresTheProxyClearsARepeatedPreferenceAndRefusesUnselectableTypes) {
  const PressCase cases[] = {
      {GroupType::Selector, "A", "B", "B"},
      {GroupType::Selector, "B", "B", "B"},  // a Selector keeps its pick on a second press
      {GroupType::Selector, "", "A", "A"},
      {GroupType::URLTest, "", "A", "A"},
      {GroupType::URLTest, "A", "A", ""},  // the preferred proxy again: preference cleared
      {GroupType::Fallback, "A", "A", ""},
      {GroupType::Fallback, "A", "B", "B"},
      {GroupType::LoadBalance, "", "A", std::nullopt},
      {GroupType::Relay, "A", "A", std::nullopt},
  };
  for (const PressCase& c : cases)
    EXPECT_EQ(selectionAfterPress(c.type, c.pick, c.pressed), c.stored)
        << static_cast<int>(c.type) << " pick " << c.pick.toStdString() << " pressed " << c.pressed.toStdString();
}

struct BadgeCase {
  GroupType type;
  QString pick, selected, proxy;
  // Depends on pick and selected together: in a URLTest group with pick A and selected B, A gets
  // pinSoft while B gets check, so two proxies of one group can be marked at once.
  ProxyBadge badge;
  // The flag follows selected for K::select but pick for K::preferred: with pick A and selected B,
  // a URLTest group ticks A, not B.
  SelectionMenuItem menu;
};

TEST(ProxyBadge, PinsThePreferredProxyOfComputedGroupsAndChecksTheSelectedOne) {
  using K = SelectionMenuKind;
  const BadgeCase cases[] = {
      {GroupType::Selector, "A", "A", "A", ProxyBadge::check, {K::select, true}},
      {GroupType::Selector, "A", "A", "B", ProxyBadge::none, {K::select, false}},
      // a Selector's stale pick is no pin: the selected name decides
      {GroupType::Selector, "X", "A", "X", ProxyBadge::none, {K::select, false}},
      {GroupType::URLTest, "A", "A", "A", ProxyBadge::pinSolid, {K::preferred, true}},
      {GroupType::URLTest, "A", "B", "A", ProxyBadge::pinSoft, {K::preferred, true}},
      {GroupType::URLTest, "A", "B", "B", ProxyBadge::check, {K::preferred, false}},
      {GroupType::Fallback, "", "B", "B", ProxyBadge::check, {K::preferred, false}},
      {GroupType::LoadBalance, "", "A", "A", ProxyBadge::check, {K::none, false}},
      {GroupType::Relay, "", "", "A", ProxyBadge::none, {K::none, false}},
  };
  for (const BadgeCase& c : cases) {
    const std::string at = std::to_string(static_cast<int>(c.type)) + " " + c.proxy.toStdString();
    EXPECT_EQ(proxyBadge(c.type, c.pick, c.selected, c.proxy), c.badge) << at;
    EXPECT_EQ(selectionMenuItem(c.type, c.pick, c.selected, c.proxy), c.menu) << at;
  }
}

struct AddableCase {
  Proxy proxy;
  // Matters only for a proxy without the fourth Proxy value: with custom true, "hk" is refused
  // without it and accepted with "sub".
  bool custom;
  bool addable;
};

TEST(IsAddableToLocal, RefusesOwnProxiesOfCustomProfilesBuiltInsAndNestedGroups) {
  const AddableCase cases[] = {
      {{"hk", "Shadowsocks", std::nullopt, std::nullopt}, false, true},
      {{"hk", "Shadowsocks", std::nullopt, std::nullopt}, true, false},
      {{"hk", "Shadowsocks", std::nullopt, "sub"}, true, true},
      {{"DIRECT", "Direct", std::nullopt, std::nullopt}, false, false},
      {{"REJECT-DROP", "RejectDrop", std::nullopt, std::nullopt}, false, false},
      {{"PASS-RULE", "Pass", std::nullopt, "sub"}, false, false},
      {{"GLOBAL", "Selector", std::nullopt, std::nullopt}, false, false},
      {{"Auto", "URLTest", "hk", std::nullopt}, false, false},
      {{"Auto", "urltest", std::nullopt, std::nullopt}, false, true},  // only the exact type names are groups
      {{"direct", "Direct", std::nullopt, std::nullopt}, false, true},  // built-in names are exact
  };
  for (const AddableCase& c : cases)
    EXPECT_EQ(isAddableToLocal(c.proxy, c.custom), c.addable) << c.proxy.name.toStdString() << " custom " << c.custom;
}

}  // namespace
}  // namespace ov
