/*
 * Checks what commonProxyDecorator does to a dragged row: how far it scales the row and what the
 * row can look up from inside. A probe widget takes the row's place and writes what it finds in
 * its context into a Seen owned by the test.
 */
#include "app/tavik_ui/drag/proxy_decorator.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

// Records what the dragged copy's content sees.
struct Seen {
  const ProxyDecoratorProvider* provider = nullptr;
  std::optional<tk::TextStyle> style;
};

// The builder keeps a reference to seen and writes to it on each build, so seen must live as long
// as builds can happen.
tk::WidgetRef probe(Seen& seen) {
  return tk::make<tk::Builder>([&seen](tk::BuildContext& context) -> tk::WidgetRef {
    seen.provider = ProxyDecoratorProvider::of(context);
    const auto* d = tk::DefaultTextStyle::of(context);
    seen.style = d ? std::optional(d->style) : std::nullopt;
    return tk::make<tk::SizedBox>(100.0, 40.0, nullptr, tk::valueKey(1));
  });
}

TEST(ProxyDecoratorTest, TheCopyLiftsTwoPercentAndTellsItsProgress) {
  EXPECT_EQ(proxyScaleOf(0), 1);
  EXPECT_NEAR(proxyScaleOf(1), 1.02, 1e-12);
  EXPECT_NEAR(proxyLiftOf(0.5), 0.5, 1e-3);  // ease-in-out is symmetric

  for (double v : {0.0, 1.0}) {
    tk::ViewTester tester(QSizeF(200, 100));
    Seen seen;
    tester.pumpWidget(tk::make<tk::Center>(commonProxyDecorator(probe(seen), tk::constantAnimation(v))));
    ASSERT_TRUE(seen.provider);
    EXPECT_TRUE(seen.provider->dragged);
    EXPECT_EQ(seen.provider->progress, v);
    ASSERT_TRUE(seen.style);  // the kit's default style reaches the copy
    tk::RenderBox* box = tester.renderBoxOf(tk::valueKey(1));
    // The box's own size stays 100 under the scaling, so the width is measured after mapping to
    // the root: 102 at full progress. Centred in 200, the box spans 50 to 150; scaled from its
    // left edge, its centre would move to 101.
    const QRectF painted = box->getTransformTo(nullptr).mapRect(QRectF(QPointF(), box->size()));
    EXPECT_NEAR(painted.width(), 100 * proxyScaleOf(v), 1e-6);
    EXPECT_NEAR(painted.center().x(), 100, 1e-6);  // scaled about its centre
  }
}

TEST(ProxyDecoratorTest, ARowOutsideAnyCopyFindsNoProvider) {
  tk::ViewTester tester(QSizeF(200, 100));
  Seen seen;
  tester.pumpWidget(probe(seen));
  EXPECT_FALSE(seen.provider);
}

}  // namespace
}  // namespace tavik
