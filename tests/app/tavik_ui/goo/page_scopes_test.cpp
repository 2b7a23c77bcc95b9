// When the page activity scope and the inset scopes tell their dependants of a change.
#include "app/tavik_ui/goo/page_activity.h"
#include "app/tavik_ui/scaffold/inset_scopes.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/view_tester.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace tavik {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Counts the builds of a dependant under scopes made by `scope` for each value in turn.
template <class V>
std::vector<int> rebuildsFor(const std::vector<V>& values, std::function<tk::WidgetRef(V, tk::WidgetRef)> scope,
                             std::function<void(tk::BuildContext&)> depend) {
  tk::ViewTester tester(QSizeF(100, 100));
  int builds = 0;
  // One dependant instance for every pump, so only the scope can make it build again.
  auto dependant = tk::make<tk::Builder>([&](tk::BuildContext& c) {
    depend(c);
    ++builds;
    return tk::SizedBox::expand();
  });
  std::vector<int> out;
  for (const V& v : values) {
    const int before = builds;
    tester.pumpWidget(scope(v, dependant));
    out.push_back(builds - before);
  }
  return out;
}

TEST(PageScopes, DependantsRebuildOnlyWhenTheValueDiffers) {
  EXPECT_EQ(rebuildsFor<bool>({true, true, false, false, true},
                              [](bool a, tk::WidgetRef c) { return tk::make<PageActivityScope>(a, c); },
                              [](tk::BuildContext& c) { PageActivityScope::isActiveOf(c); }),
            (std::vector<int>{1, 0, 1, 0, 1}));
  // NaN is never equal to itself, so a NaN inset always tells.
  EXPECT_EQ(rebuildsFor<double>({10, 10, 12, kNaN, kNaN, 0},
                                [](double i, tk::WidgetRef c) { return tk::make<BottomInsetScope>(i, c); },
                                [](tk::BuildContext& c) { BottomInsetScope::of(c); }),
            (std::vector<int>{1, 0, 1, 1, 1, 1}));
  EXPECT_EQ(rebuildsFor<std::optional<double>>({std::nullopt, std::nullopt, 0.0, 0.0, 8.0, std::nullopt},
                                               [](std::optional<double> i, tk::WidgetRef c) { return tk::make<TopInsetScope>(i, c); },
                                               [](tk::BuildContext& c) { TopInsetScope::of(c); }),
            (std::vector<int>{1, 0, 1, 0, 1, 1}));
}

TEST(PageScopes, APageOutsideAnyActivityScopeIsActive) {
  tk::ViewTester tester(QSizeF(100, 100));
  std::optional<bool> seen;
  tester.pumpWidget(tk::make<tk::Builder>([&](tk::BuildContext& c) {
    seen = PageActivityScope::isActiveOf(c);
    return tk::SizedBox::expand();
  }));
  EXPECT_EQ(seen, true);
}

}  // namespace
}  // namespace tavik
