// Cards read the density and factor of the nearest scope, and rebuild only when either changes.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "app/features/dashboard/ui/dashboard_density_scope.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/view_tester.h"

namespace ov {
namespace {

using Seen = std::pair<DashboardDensity, double>;

// Each build of the card appends what it read to `seen`, so the list's length counts builds and
// its order shows when each value arrived.
struct ScopeFixture : ::testing::Test {
  tk::ViewTester tester{QSizeF(100, 100)};
  std::vector<Seen> seen;
  // One card instance serves every `place` call, so a later entry comes from the scope's change
  // and not from a new child.
  tk::WidgetRef card = tk::make<tk::Builder>([this](tk::BuildContext& c) -> tk::WidgetRef {
    seen.emplace_back(DashboardDensityScope::of(c), DashboardDensityScope::scaleOf(c));
    return tk::SizedBox::shrink();
  });
  // Makes a new scope on each call, so placing equal values twice tests comparison by value, not
  // by identity.
  void place(DashboardDensity density, double scale) {
    tester.pumpWidget(tk::make<DashboardDensityScope>(density, scale, card));
  }
};

TEST_F(ScopeFixture, OutsideAnyScopeACardIsMobileAtFactorOne) {
  tester.pumpWidget(card);
  EXPECT_EQ(seen, (std::vector<Seen>{{DashboardDensity::mobile, 1.0}}));
}

TEST_F(ScopeFixture, RebuildsWhenDensityOrFactorChanges) {
  place(DashboardDensity::standard, 1);
  place(DashboardDensity::standard, 1);
  EXPECT_EQ(seen.size(), 1u) << "the same scope again rebuilds nothing";
  // Density changes alone here and the factor alone in the next call, so four placements log three
  // builds.
  place(DashboardDensity::compact, 1);
  place(DashboardDensity::compact, 1.5);
  EXPECT_EQ(seen, (std::vector<Seen>{{DashboardDensity::standard, 1.0},
                                     {DashboardDensity::compact, 1.0},
                                     {DashboardDensity::compact, 1.5}}));
}

TEST_F(ScopeFixture, TheNearestScopeWins) {
  // The outer factor must not multiply in: the card reads 1.25, not 2.5.
  tester.pumpWidget(tk::make<DashboardDensityScope>(
      DashboardDensity::standard, 2.0, tk::make<DashboardDensityScope>(DashboardDensity::compact, 1.25, card)));
  EXPECT_EQ(seen.back(), Seen(DashboardDensity::compact, 1.25));
}

}  // namespace
}  // namespace ov
