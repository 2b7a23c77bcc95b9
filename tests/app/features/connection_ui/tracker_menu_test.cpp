// The page's connection actions reach the menus beneath it without making them depend on the
// scope, and the detail menu offers copies of what the connection has.
#include <gtest/gtest.h>

#include "app/common/ui/app_localizations_scope.h"
#include "app/features/connection/ui/tracker_menu.h"
#include "app/l10n/locale.h"
#include "tests/app/models/tracker_fixtures.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/view_tester.h"

namespace ov {
namespace {

// Mounts a probe that records its build context and its number of builds, so the tests can look up
// the menu scope and make menu items from a real place in the tree. The tests reuse the one probe
// widget, so once it sits under a scope, swapping that scope gives it no new widget to build. A
// test has to pump the probe before using seen, which is null until then.
struct MenuFixture : ::testing::Test {
  tk::ViewTester tester{QSizeF(200, 100)};
  tk::BuildContext* seen = nullptr;
  int builds = 0;
  tk::WidgetRef probe = tk::make<tk::Builder>([this](tk::BuildContext& context) {
    seen = &context;
    ++builds;
    return tk::WidgetRef(tk::make<tk::SizedBox>(0.0, 0.0));
  });
  ~MenuFixture() override { tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0)); }
};

TEST_F(MenuFixture, TheScopeGivesTheNearestActionsAndRebuildsNoOne) {
  tester.pumpWidget(probe);
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(TrackerMenuScope::of(*seen), nullptr) << "no page offers actions";

  QStringList calls;
  // Fills onlyApp and nothing else, and tags each logged call so that the log tells which scope's
  // callback ran.
  auto scoped = [&](const QString& tag) {
    TrackerMenuActions actions;
    actions.onlyApp = [&calls, tag](const TrackerInfo& info) { calls << tag + ":" + info.id; };
    return tk::make<TrackerMenuScope>(actions, probe);
  };
  tester.pumpWidget(scoped("first"));
  // Counted after the probe has moved under a scope, since that move may build it; from here on
  // just the swap of scopes is measured.
  const int afterFirst = builds;
  const TrackerMenuActions* actions = TrackerMenuScope::of(*seen);
  ASSERT_NE(actions, nullptr);
  EXPECT_FALSE(actions->close) << "the page offers only what it filled";
  actions->onlyApp(testing::connection("a"));

  tester.pumpWidget(scoped("second"));
  EXPECT_EQ(builds, afterFirst) << "new actions rebuild no dependant";
  // Looked up again, not called through the earlier pointer, because the lookup itself must lead
  // to the second scope's actions.
  TrackerMenuScope::of(*seen)->onlyApp(testing::connection("b"));
  EXPECT_EQ(calls, (QStringList{"first:a", "second:b"})) << "a lookup finds the current actions";
}

TEST_F(MenuFixture, TheDetailMenuCopiesWhatTheConnectionHas) {
  tester.pumpWidget(tk::make<AppLocalizationsScope>(Locale{"en", {}, {}}, appLocalizationsDelegates(), probe));
  TrackerInfo named = testing::connection("a");
  named.metadata.destinationIP = "10.0.0.1";
  named.metadata.destinationPort = "443";
  TrackerInfo bare = named;
  // The destination address and port stay, so Copy host is the one entry that drops out.
  bare.metadata.host.clear();
  struct Case {
    const char* name;
    TrackerInfo info;
    QStringList labels;
  } cases[] = {
      {"host and destination", named, {"Copy host", "Copy destination", "Copy summary"}},
      {"no host", bare, {"Copy destination", "Copy summary"}},
  };
  for (const Case& c : cases) {
    QStringList labels;
    for (const tavik::PopupMenuItem& item : trackerDetailMenuItems(*seen, c.info)) {
      labels << item.label;
      EXPECT_TRUE(item.onTap) << c.name << ": " << item.label.toStdString();
    }
    EXPECT_EQ(labels, c.labels) << c.name;
  }
}

}  // namespace
}  // namespace ov
