#include "app/models/navigation_item.h"

#include <gtest/gtest.h>

#include <limits>

#include "tests/app/models/test_support.h"

namespace ov {
namespace {

using M = NavigationItemMode;

class LabelBuilder final : public PageBuilder {
 public:
  explicit LabelBuilder(QString label) : label(std::move(label)) {}
  QString label;
};

PageBuilderRef builder(const QString& label) { return PageBuilderRef(std::make_shared<LabelBuilder>(label)); }

Glyph dot(double x) { return Glyph{{GlyphCircle{GlyphRole::body, true, x, 12, 1.4}}, false}; }

NavigationPages pages() {
  return {{dot(1), builder(u"dashboard"_qs)},
          {dot(2), builder(u"proxies"_qs)},
          {dot(3), builder(u"profiles"_qs)},
          {dot(4), builder(u"tools"_qs)}};
}

NavigationItem item(PageLabel label, QList<M> modes, PageBuilderRef b = {}) {
  return NavigationItem{Glyph{}, label, std::move(b), std::move(modes)};
}

TEST(PageBuilderRef, EqualOnlyForTheSameBuilderObject) {
  const PageBuilderRef a = builder(u"x"_qs);
  const PageBuilderRef copy = a;
  const PageBuilderRef twin = builder(u"x"_qs);  // alike, but another builder
  EXPECT_EQ(a, copy);
  EXPECT_EQ(qHash(a), qHash(copy));
  EXPECT_NE(a, twin);
  EXPECT_EQ(PageBuilderRef(), PageBuilderRef());
  ASSERT_NE(a.as<LabelBuilder>(), nullptr);
  EXPECT_EQ(a.as<LabelBuilder>()->label, u"x");

  const NavigationItem withA = item(PageLabel::tools, {M::desktop}, a);
  EXPECT_EQ(withA, item(PageLabel::tools, {M::desktop}, copy));
  EXPECT_NE(withA, item(PageLabel::tools, {M::desktop}, twin));
  EXPECT_NE(withA, item(PageLabel::tools, {M::desktop, M::mobile}, a));
  EXPECT_NE(item(PageLabel::tools, {M::mobile, M::desktop}, a), item(PageLabel::tools, {M::desktop, M::mobile}, a));
  EXPECT_EQ(textOf(item(PageLabel::tools, {M::more}, a)),
            u"NavigationItem(glyph: Glyph(shapes: [], matchTextDirection: false), label: PageLabel.tools, "
            u"builder: PageBuilder, modes: [NavigationItemMode.more])");
}

TEST(Navigation, FourEntriesAndProxiesOnlyWithProxies) {
  const NavigationPages p = pages();
  const QList<NavigationItem> with = Navigation::getItems(p, true);
  ASSERT_EQ(with.size(), 4);
  EXPECT_EQ(with[0], (NavigationItem{p.dashboard.glyph, PageLabel::dashboard, p.dashboard.builder, {M::mobile, M::desktop}}));
  EXPECT_EQ(with[1], (NavigationItem{p.proxies.glyph, PageLabel::proxies, p.proxies.builder, {M::mobile, M::desktop}}));
  EXPECT_EQ(with[2], (NavigationItem{p.profiles.glyph, PageLabel::profiles, p.profiles.builder, {M::mobile, M::desktop}}));
  EXPECT_EQ(with[3], (NavigationItem{p.tools.glyph, PageLabel::tools, p.tools.builder, {M::desktop, M::mobile}}));

  const QList<NavigationItem> without = Navigation::getItems(p, false);
  ASSERT_EQ(without.size(), 4);
  EXPECT_TRUE(without[1].modes.isEmpty());
  EXPECT_EQ(without[1].label, PageLabel::proxies);
  // Without modes the proxies entry is in no layout.
  EXPECT_EQ(navigationItemsFor(without, M::desktop).size(), 3);
  EXPECT_EQ(navigationItemsFor(without, M::mobile).size(), 3);
  EXPECT_EQ(navigationItemsFor(with, M::more).size(), 0);

  struct Case {
    bool isInit, hasGroups, hasProfiles, expected;
  };
  for (const Case c : {Case{true, true, false, true}, Case{true, false, true, false}, Case{false, false, true, true},
                       Case{false, true, false, false}}) {
    EXPECT_EQ(appHasProxies(c.isInit, c.hasGroups, c.hasProfiles), c.expected)
        << c.isInit << c.hasGroups << c.hasProfiles;
  }
}

TEST(Navigation, LayoutOfTheViewWidth) {
  struct Case {
    double width;
    M expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const Case c : {Case{0, M::mobile}, Case{600, M::mobile}, Case{600.5, M::desktop}, Case{1280, M::desktop},
                       Case{nan, M::desktop}, Case{inf, M::desktop}, Case{-inf, M::mobile}}) {
    EXPECT_EQ(navigationModeForWidth(c.width), c.expected) << c.width;
  }
}

}  // namespace
}  // namespace ov
