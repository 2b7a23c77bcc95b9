// The general page's "Core" section over the settings patch: the add row and sheet, the test
// URL's checks, and removing an entry.

#include "app/features/general/ui/general_override_spec.h"
#include "app/features/general/ui/general_view.h"
#include "tests/app/common/overrides_ui/overrides_view_fixture.h"

namespace ov::test {
namespace {

using namespace Qt::StringLiterals;

class GeneralViewTest : public OverridesViewTest {
 protected:
  // Tall enough that the "Core" section, below the page's other sections, is on screen.
  void open() {
    // Changes a copy of the current media data, so that everything but the size stays as the
    // fixture set it. This happens before the mount, so the first layout already has the tall
    // screen.
    tk::MediaQueryData media = tester.mediaData();
    media.size = QSizeF(800, 2200);
    tester.setMediaData(media);
    mount(tk::make<GeneralView>());
  }
  // The labels are tapped in the given order, which becomes the stored order of the keys. The
  // ASSERT macros need a void function and return only from this helper, so a failed tap is
  // recorded but does not end the calling test.
  void addEntries(const QList<QString>& labels) {
    ASSERT_TRUE(tapSettled(u"Add override entry"_s)) << probe.describe();
    for (const QString& label : labels) ASSERT_TRUE(tapSettled(label)) << label.toStdString() << "\n" << probe.describe();
    // The sheet closes by itself once the last key is picked. Without this check the pop would
    // then hit the page itself instead of a sheet.
    if (tester.findState<SelectionSheetState<int>>()) dismissDialog();
    clock.advance(std::chrono::seconds(1));
    tester.pumpAndSettle();
  }
};

TEST_F(GeneralViewTest, TheSheetOffersTheKeysNotYetAddedInOrder) {
  open();
  // Section headers share one node with the page's other headers: "Core" is one of its lines.
  EXPECT_TRUE(probe.tree().find([](const tk::SemanticsNode& n) { return n.label.split(u'\n').contains(u"Core"_s); }))
      << probe.describe();
  EXPECT_TRUE(showsText(u"Added entries replace every profile’s own setting."_s));
  ASSERT_TRUE(tapSettled(u"Add override entry"_s)) << probe.describe();
  const QList<QString> offered{u"Test URL"_s, u"Unified delay"_s, u"TCP concurrent"_s, u"IPv6"_s, u"Geo low-memory mode"_s};
  // Compares the places on the screen, not the order in the semantics tree, so the test checks
  // what a reader sees from top to bottom.
  QList<double> tops;
  for (const QString& label : offered) {
    const auto node = probe.named(label);
    ASSERT_TRUE(node) << label.toStdString() << "\n" << probe.describe();
    tops.append(node->rect.top());
  }
  EXPECT_TRUE(std::is_sorted(tops.begin(), tops.end()));
  // Only IPv6 has a second line.
  EXPECT_EQ(probe.named(u"IPv6"_s)->label, u"IPv6\nIPv6 traffic is received only while IPv6 is on."_s);
  EXPECT_EQ(probe.named(u"Unified delay"_s)->label, u"Unified delay"_s);

  // Picks the two keys in the opposite order to the sheet, which lists IPv6 before the geo entry.
  // The stored list must therefore follow the picks and not the sheet.
  ASSERT_TRUE(tapSettled(u"Geo low-memory mode"_s));
  ASSERT_TRUE(tapSettled(u"IPv6"_s));
  dismissDialog();
  EXPECT_EQ(patch().generalOverrideKeys.items(), QList<GeneralOverrideKey>({GeneralOverrideKey::geodataLoader,
                                                                              GeneralOverrideKey::ipv6}));
  // New entries start at their defaults: low-memory mode on, IPv6 off.
  EXPECT_EQ(patch().geodataLoader, GeodataLoader::memconservative);
  EXPECT_FALSE(patch().ipv6);

  ASSERT_TRUE(tapSettled(u"Add override entry"_s));
  // IPv6 now has its own row on the page behind the sheet, so the name alone proves nothing. Only
  // the sheet's entry carries the help text in its label, and the first half of the condition
  // keeps the label from being read when no node has that name.
  EXPECT_FALSE(shows(u"IPv6"_s) && probe.named(u"IPv6"_s)->label.contains(u"traffic"_s)) << "added keys are not offered";
  EXPECT_TRUE(shows(u"Test URL"_s));
}

TEST_F(GeneralViewTest, TheTestUrlRefusesWhatIsNoWebAddress) {
  open();
  addEntries({u"Test URL"_s});
  const QString defaultUrl = PatchClashConfig().testUrl;
  EXPECT_EQ(patch().testUrl, defaultUrl);
  struct Case {
    QString typed;
    std::optional<QString> refusal;
  };
  // The accepted address comes last because each refusal is checked against the default address.
  // The refused ones cover blank text, a scheme that is not for the web and an address without a
  // scheme; the accepted one is stored without its outer spaces.
  const Case cases[] = {
      {u""_s, u"Test URL cannot be empty"_s},
      {u"   "_s, u"Test URL cannot be empty"_s},
      {u"ws://x"_s, u"Test URL must be a URL"_s},
      {u"example.com/generate_204"_s, u"Test URL must be a URL"_s},
      {u" https://check.example/ok "_s, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    ASSERT_TRUE(tapSettled(u"Test URL"_s)) << probe.describe();
    const bool stillOpen = submitInput(c.typed) != nullptr;
    EXPECT_EQ(stillOpen, c.refusal.has_value());
    // An accepted text has already closed the dialog, so the dismissal below must be skipped or it
    // would pop the page.
    if (!c.refusal) continue;
    EXPECT_TRUE(showsText(*c.refusal)) << probe.describe();
    dismissDialog();
    EXPECT_EQ(patch().testUrl, defaultUrl) << "nothing stored";
  }
  EXPECT_EQ(patch().testUrl, u"https://check.example/ok"_s);
}

TEST_F(GeneralViewTest, RemovingIpv6StoresItOffAndDropsItsKey) {
  open();
  addEntries({u"IPv6"_s, u"Unified delay"_s});
  // A new IPv6 entry starts off, so a single tap turns it on. The later reset to off is then a
  // visible change.
  ASSERT_TRUE(tap(u"IPv6"_s)) << probe.describe();  // the switch
  clock.advance(std::chrono::seconds(1));
  tester.pumpAndSettle();
  ASSERT_TRUE(patch().ipv6);
  EXPECT_TRUE(showsText(u"IPv6 traffic is received only while IPv6 is on."_s)) << "the key's help joins the footer";

  QList<tk::SemanticsNode> removes;
  // The callback returns false for every node, so the search never stops early and serves as a
  // walk over the whole tree that collects the matches.
  probe.tree().find([&](const tk::SemanticsNode& n) {
    if (tk::accessibleName(n) == u"Remove"_s && n.hasTap()) removes.append(n);
    return false;
  });
  ASSERT_EQ(removes.size(), 2) << probe.describe();
  // IPv6 was added first, yet its row is the last one: the page lists entries in the order of the
  // sheet, not in the order they were stored.
  probe.tapAt(removes.last().rect.center());  // IPv6 follows unified delay
  clock.advance(std::chrono::seconds(1));
  tester.pumpAndSettle();
  EXPECT_FALSE(patch().ipv6);
  EXPECT_EQ(patch().generalOverrideKeys.items(), QList<GeneralOverrideKey>({GeneralOverrideKey::unifiedDelay}));
  // Removing an entry drops its key from the written list, but the value itself is still written,
  // now as false.
  const Json written = toJson(patch());
  EXPECT_EQ(written["general-override-keys"], Json::array({"unified-delay"}));
  EXPECT_EQ(written["ipv6"], false);
}

TEST_F(GeneralViewTest, WithEveryKeyAddedThereIsNoAddRow) {
  open();
  // These are all five offered keys, so the last pick closes the sheet and addEntries finds
  // nothing to dismiss.
  addEntries({u"Test URL"_s, u"Unified delay"_s, u"TCP concurrent"_s, u"IPv6"_s, u"Geo low-memory mode"_s});
  EXPECT_EQ(patch().generalOverrideKeys.size(), 5);
  EXPECT_FALSE(tester.findState<SelectionSheetState<int>>()) << "the last pick closed the sheet";
  EXPECT_FALSE(shows(u"Add override entry"_s)) << probe.describe();
}

}  // namespace
}  // namespace ov::test
