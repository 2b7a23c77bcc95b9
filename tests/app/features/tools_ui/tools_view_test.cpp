// The tools page: its three sections and their rows, the developer row following the setting,
// the rows the navigation moves onto it, the language choice as stored and as the shell's
// labels show it, the scroll offset kept in the page storage, and its pictures.
#include "app/features/tools/ui/tools_view.h"

#include "app/common/ui/scaffold/scaffold.h"
#include "app/features/about/ui/about_view.h"
#include "app/features/advanced/ui/advanced_config_view.h"
#include "app/features/backup/ui/backup_and_restore_view.h"
#include "app/features/developer/ui/developer_view.h"
#include "app/features/disclaimer/ui/disclaimer_view.h"
#include "app/features/general/ui/general_view.h"
#include "app/features/hotkey/ui/hotkey_view.h"
#include "app/providers/shell_state.h"
#include "tests/app/features/tools_ui/tools_fixture.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"
#include "tests/support/pending_page.h"
#include "toolkit/rendering/box.h"
#include "toolkit/widgets/basic.h"

namespace ov::testing {
namespace {

using namespace Qt::StringLiterals;

// Adds just the label list to ToolsFixture. Mounting, probing, tapping and the settings helpers
// come from that base class.
class ToolsViewTest : public ToolsFixture {
 protected:
  // All eleven labels in page order, with the "Settings" and "Other" headers among them. The first
  // test hands the whole list to shownInOrder and expects ten back, so a label that is not on
  // screen drops out of the result.
  static inline const QStringList kAllRows{u"Settings"_s,    u"Language"_s,  u"Theme"_s,          u"Hotkey management"_s,
                                           u"Backup and restore"_s, u"Advanced configuration"_s, u"General"_s,
                                           u"Other"_s,       u"Disclaimer"_s, u"Developer mode"_s, u"About"_s};
};

TEST_F(ToolsViewTest, SettingsThenOtherWithTheDeveloperRowOnlyWhileDeveloperModeIsOn) {
  mount(tk::make<ToolsView>(), {800, 900});
  EXPECT_EQ(frontTitle(), u"Tools"_s);
  EXPECT_EQ(shownInOrder(kAllRows),
            (QStringList{u"Settings"_s, u"Language"_s, u"Theme"_s, u"Hotkey management"_s, u"Backup and restore"_s,
                         u"Advanced configuration"_s, u"General"_s, u"Other"_s, u"Disclaimer"_s, u"About"_s}))
      << probe.describe();
  // Switched on and off while the page is open (the about and developer pages do so).
  setting([](AppSettingProps& p) { p.developerMode = true; });
  // The page was not mounted again after the setting changed, so the row has to come from the open
  // page rebuilding itself, and it has to land between its two neighbours.
  EXPECT_EQ(shownInOrder({u"Disclaimer"_s, u"Developer mode"_s, u"About"_s}),
            (QStringList{u"Disclaimer"_s, u"Developer mode"_s, u"About"_s}));
  setting([](AppSettingProps& p) { p.developerMode = false; });
  EXPECT_FALSE(probe.shows(u"Developer mode"_s));
}

TEST_F(ToolsViewTest, WithNoNavigationItemMovedThePageStartsWithTheSettingsHeader) {
  mount(tk::make<ToolsView>(), {800, 900});
  // The section stays in the tree even with nothing to list, so finding it must succeed. Its zero
  // height is what shows that an empty section leaves no trace on the page.
  tk::Element* section = tester.findWidget<ToolsNavigationSection>();
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(static_cast<tk::RenderBox*>(section->findRenderObject())->size().height(), 0) << "no header, no gap";
  // Kept for the comparison after the second mount, where the same header must sit lower.
  const double settings = textTop(u"Settings"_s);


  // Moved items come first, under no header; the "Settings" header moves down below them.
  NavigationItem item;
  item.glyph = keyboardGlyph();
  item.label = PageLabel::proxies;
  item.modes = {NavigationItemMode::moreFull};
  // The page title "Moved page" differs from the row label "Proxies", so the last check can only
  // pass if the tap ran this builder.
  item.builder = pageBuilder([](tk::BuildContext&) { return pendingProfilePage(u"Moved page"_s); });
  // The override goes into a new container, so the page has to be mounted again afterwards to read
  // it. The section pointer above belongs to the first mount and must not be used from here on.
  replaceContainer({moreToolsSelectorStateProvider.overrideWithValue(MoreToolsSelectorState{{item}})});
  mount(tk::make<ToolsView>(), {800, 900});
  EXPECT_EQ(shownInOrder({u"Proxies"_s, u"Settings"_s, u"Language"_s}), (QStringList{u"Proxies"_s, u"Settings"_s, u"Language"_s}));
  EXPECT_GT(textTop(u"Settings"_s), settings);
  ASSERT_TRUE(tapSettled(u"Proxies"_s));
  EXPECT_EQ(frontTitle(), u"Moved page"_s) << "the item's own page";
}

TEST_F(ToolsViewTest, TheLanguageRowMarksTheStoredLocaleAsResolved) {
  // One stored locale with the row title and the marked choice it must lead to.
  struct Case {
    std::optional<QString> stored;
    QString title, marked;  // in the language the interface then shows
  };
  // The three ways a stored value resolves: none is marked as "Default", a supported locale as
  // itself, and an unsupported one as the English it falls back to.
  const Case cases[] = {
      {std::nullopt, u"Language"_s, u"Default"_s},
      {u"zh_CN"_s, u"语言"_s, u"中文简体"_s},  // Simplified Chinese, in Chinese
      {u"de"_s, u"Language"_s, u"English"_s},  // unsupported: English, and the stored text stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.value_or(u"null"_s).toStdString());
    // Stored before the mount, so the page is built in the resulting language from the start. Each
    // pass overwrites the locale of the one before.
    setting([&](AppSettingProps& p) { p.locale = c.stored; });
    mount(tk::make<ToolsView>());
    const auto row = probe.named(c.title);
    const auto value = probe.named(c.marked);  // the row's value button: the menu is closed
    ASSERT_TRUE(row && value) << probe.describe();
    // Finding the text somewhere is not enough: the centre of the marked value must lie inside the
    // language row's own rectangle.
    EXPECT_TRUE(row->rect.contains(value->rect.center())) << probe.describe();
    // Showing the page must not write the resolved language back. For "de" the row says English
    // while the setting still holds "de".
    EXPECT_EQ(settings().locale, c.stored);
  }
}

TEST_F(ToolsViewTest, ChoosingJapaneseRelabelsTheDestinationsAtOnceAndDefaultStoresNone) {
  // The whole round trip runs in a wide and a narrow shell, as both show the destination labels
  // that have to change.
  for (const double width : {1000.0, 400.0}) {
    SCOPED_TRACE(width);
    setting([](AppSettingProps& p) { p.locale = std::nullopt; });
    mountShell(width);
    // Establishes that the English label is there, without which its absence further down would
    // prove nothing.
    ASSERT_TRUE(probe.shows(u"Dashboard"_s)) << probe.describe();
    // Tapping the row opens the language menu, and the next tap picks an entry from it.
    ASSERT_TRUE(tapSettled(u"Language"_s));
    ASSERT_TRUE(tapSettled(u"日本語"_s)) << probe.describe();
    EXPECT_EQ(settings().locale, std::optional<QString>(u"ja"_s));
    // The shell is not mounted again after the choice, so these labels must have changed in place.
    EXPECT_TRUE(probe.shows(u"ダッシュボード"_s) && probe.shows(u"ツール"_s)) << probe.describe();
    EXPECT_FALSE(probe.shows(u"Dashboard"_s));

    // The interface is Japanese now, so the row and the default entry have to be found by their
    // Japanese texts.
    ASSERT_TRUE(tapSettled(u"言語"_s)) << probe.describe();
    ASSERT_TRUE(tapSettled(u"デフォルト"_s)) << probe.describe();
    EXPECT_EQ(settings().locale, std::nullopt) << "none, not an empty text";
    EXPECT_TRUE(probe.shows(u"Dashboard"_s)) << "the platform's English again";
  }
}

TEST_F(ToolsViewTest, BuiltAgainUnderTheSamePageStorageTheListStartsWhereItWasLeft) {
  // The test holds the bucket itself, so it outlives the pages that are mounted and removed below.
  auto bucket = std::make_shared<tk::PageStorageBucket>();
  // Each call makes a new PageStorage and a new ToolsView around the one shared bucket, so the
  // bucket is all that links the two mounts.
  auto page = [&] { return tk::make<tk::PageStorage>(bucket, tk::make<ToolsView>()); };
  mount(page(), {800, 320});
  auto* state = tester.findState<_ToolViewState>();
  ASSERT_NE(state, nullptr);
  // An offset of 150 must lie within the scroll range, or the list could not rest there and the
  // later comparison would be meaningless.
  ASSERT_GT(state->controller()->position().maxScrollExtent(), 150) << "the page scrolls in a short view";
  state->controller()->jumpTo(150);
  tester.pumpAndSettle();
  // Another page in its place, then the tools page again: a new state, the kept offset.
  mount(tk::make<tk::SizedBox>(0.0, 0.0), {800, 320});
  mount(page(), {800, 320});
  // The earlier pointer went with the page that was replaced, so the state is looked up again.
  state = tester.findState<_ToolViewState>();
  ASSERT_NE(state, nullptr);
  EXPECT_DOUBLE_EQ(state->controller()->position().pixels(), 150);
  // Without a storage the offset is not kept.
  mount(tk::make<ToolsView>(), {800, 320});
  // The counterpart to the check above: starting at 0 here shows that the 150 came from the
  // bucket.
  EXPECT_DOUBLE_EQ(tester.findState<_ToolViewState>()->controller()->position().pixels(), 0);
}

TEST_F(ToolsViewTest, EachRowOpensItsPage) {
  // Without the setting there would be no "Developer mode" row to tap.
  setting([](AppSettingProps& p) { p.developerMode = true; });
  struct Case {
    QString row;
    std::function<bool()> opened;
  };
  // The title is captured by value because the returned check runs long after this call has ended.
  auto titled = [this](const QString& title) { return [this, title] { return frontTitle() == title; }; };
  // "Language" is left out since its row opens a menu, which the tests above cover. "Theme" is
  // told by its title alone, the others by the widget they open, some by both.
  const Case cases[] = {
      {u"Theme"_s, titled(u"Theme"_s)},
      {u"Hotkey management"_s, [this] { return tester.findWidget<HotKeyView>() != nullptr; }},
      {u"Backup and restore"_s, [this] { return tester.findWidget<BackupAndRestore>() != nullptr; }},
      {u"Advanced configuration"_s, [this] { return tester.findWidget<AdvancedConfigView>() != nullptr; }},
      {u"General"_s, [this] { return tester.findWidget<GeneralView>() != nullptr; }},
      {u"Disclaimer"_s, [this] { return tester.findWidget<DisclaimerView>() != nullptr && frontTitle() == u"Disclaimer"_s; }},
      {u"Developer mode"_s, [this] { return tester.findWidget<DeveloperView>() != nullptr && frontTitle() == u"Developer mode"_s; }},
      {u"About"_s, [this] { return tester.findWidget<AboutView>() != nullptr && frontTitle() == u"About"_s; }},
  };
  // The about page shows the installed version.
  globalState().setPackageInfo(PackageInfo{u"OstrelVeltra"_s, u"1.4.0"_s, u"1"_s});
  for (const double width : {1000.0, 400.0}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(int(width)) + " wide: " + c.row.toStdString());
      mount(tk::make<ToolsView>(), {width, 900});
      ASSERT_TRUE(tapSettled(c.row)) << probe.describe();
      EXPECT_TRUE(c.opened()) << probe.describe();
      // Leaves through the page's own way back, so each case also checks that the tools page is in
      // front again afterwards.
      back();
      EXPECT_EQ(frontTitle(), u"Tools"_s) << "back on the tools page";
    }
  }
}

TEST_F(ToolsViewTest, Pictures) {
  for (const tk::Brightness b : {tk::Brightness::light, tk::Brightness::dark}) {
    for (const auto& [size, form] : {std::pair{QSizeF(400, 860), "narrow"}, std::pair{QSizeF(1000, 700), "wide"}}) {
      const bool dark = b == tk::Brightness::dark;
      mount(tk::make<ToolsView>(), size, b);
      // The four passes compare with tools_narrow_light, tools_wide_light, tools_narrow_dark and
      // tools_wide_dark. A changed form name therefore needs a reference picture of the same name.
      tavik::expectMatchesReference(tester.render(), (std::string("tools_") + form + (dark ? "_dark" : "_light")).c_str());
    }
  }
}

}  // namespace
}  // namespace ov::testing
