// The advanced configuration hub: its two sections in order, each row opening its page, the bar's
// busy flag following the MITM modules' loading, and its pictures.
#include "app/features/advanced/ui/advanced_config_view.h"

#include "app/common/ui/scaffold/scaffold.h"
#include "app/features/dns/ui/dns_view.h"
#include "app/features/network/ui/network_list_view.h"
#include "app/providers/progress.h"
#include "tests/app/features/tools_ui/tools_fixture.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"

namespace ov::testing {
namespace {

using namespace Qt::StringLiterals;

// Checks the hub through what is on screen: mount() shows it alone, the fixture finds and taps
// rows by their text, and hub() gives access to the bar's fields on its Scaffold. kRows serves
// both as the expected order and as the list of rows to open. hub() is called afresh after each
// pump, since a rebuild may replace the widget it points to.
class AdvancedConfigViewTest : public ToolsFixture {
 protected:
  const Scaffold* hub() {
    // Selected by title because an opened page can bring a Scaffold of its own; null when none
    // carries the hub's title.
    for (tk::Element* e : tester.findAll([](tk::Element& x) { return typeid(x.widget()) == typeid(Scaffold); }))
      if (static_cast<const Scaffold&>(e->widget()).title == u"Advanced configuration"_s) return &static_cast<const Scaffold&>(e->widget());
    return nullptr;
  }
  static inline const QStringList kRows{u"Network"_s,        u"DNS"_s,     u"Added rules"_s, u"Script"_s, u"Custom"_s,
                                        u"Proxies"_s,        u"Rule providers"_s, u"Filters"_s, u"Icon sets"_s};
};

TEST_F(AdvancedConfigViewTest, TheRowsStandInTheirOrderUnderTheirSections) {
  mount(tk::make<AdvancedConfigView>());
  // shownInOrder() leaves out texts it can't find and sorts the rest by their top edge, so this
  // one comparison catches both a missing row and a misplaced one.
  EXPECT_EQ(shownInOrder(kRows), kRows) << "the first section has no header; \"Custom\" heads the second\n" << probe.describe();
  ASSERT_TRUE(hub());
  EXPECT_TRUE(hub()->actions.empty() && hub()->menuItems.empty()) << "no actions";
}

TEST_F(AdvancedConfigViewTest, EachRowOpensItsPageAndBackReturnsToTheHub) {
  for (const double width : {1000.0, 400.0}) {
    for (const QString& row : kRows) {
      // "Custom" is a section header, listed for its position only, and opens nothing.
      if (row == u"Custom"_s) continue;
      SCOPED_TRACE(std::to_string(int(width)) + " wide: " + row.toStdString());
      // Mounting again for each row starts from a new tree, so a page left open by a failed row
      // can't affect the next.
      mount(tk::make<AdvancedConfigView>(), {width, 700});
      ASSERT_TRUE(tapSettled(row)) << probe.describe();
      EXPECT_EQ(frontTitle(), row);
      if (row == u"Network"_s) EXPECT_TRUE(tester.findWidget<NetworkListView>());
      if (row == u"DNS"_s) {
        tk::Element* page = tester.findWidget<DnsView>();
        ASSERT_TRUE(page);
        EXPECT_FALSE(static_cast<const DnsView&>(page->widget()).profileId) << "the app-wide page";
      }
      back();
      EXPECT_EQ(frontTitle(), u"Advanced configuration"_s);
    }
  }
}

TEST_F(AdvancedConfigViewTest, TheBarIsBusyWhileTheModulesLoad) {
  mount(tk::make<AdvancedConfigView>());
  EXPECT_FALSE(hub()->loading);
  auto& loading = container().notifier(loadingProvider(LoadingTag::mitm));
  loading.start();
  tester.pump();
  EXPECT_TRUE(hub()->loading);
  loading.stop();
  // The busy state has a minimum length, so the fake clock moves past it before the bar is
  // expected to be idle.
  clock.advance(Loading::kMinimumBusy);
  tester.pumpAndSettle();
  EXPECT_FALSE(hub()->loading);
}

TEST_F(AdvancedConfigViewTest, Pictures) {
  for (const tk::Brightness b : {tk::Brightness::light, tk::Brightness::dark}) {
    for (const auto& [size, form] : {std::pair{QSizeF(400, 700), "narrow"}, std::pair{QSizeF(1000, 600), "wide"}}) {
      mount(tk::make<AdvancedConfigView>(), size, b);
      // The name joins form and brightness, for example advanced_config_narrow_dark, giving each
      // of the four pictures its own reference.
      tavik::expectMatchesReference(tester.render(),
                                    (std::string("advanced_config_") + form + (b == tk::Brightness::dark ? "_dark" : "_light")).c_str());
    }
  }
}

}  // namespace
}  // namespace ov::testing
