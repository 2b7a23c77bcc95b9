/*
 * Checks the size and colour of an SVG drawn within a limit, and that views of the same bytes
 * share one drawing while bytes that do not draw give way to a fallback widget.
 */
#include "app/common/ui/svg_image.h"

#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/raw_image.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

const QByteArray kWide = R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="50"><rect width="100" height="50" fill="#ff0000"/></svg>)";

// The longer side is brought down to 48 and the other follows: 100x50 becomes 48x24, and a view
// box of 200x400 without width or height becomes 24x48.
TEST(RenderSvgWithin, DrawsThePictureFittedInTheLimit) {
  const QImage wide = renderSvgWithin(kWide, 48);
  EXPECT_EQ(wide.size(), QSize(48, 24));
  EXPECT_EQ(wide.pixelColor(24, 12), QColor(255, 0, 0));
  const QByteArray small = R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"/>)";
  EXPECT_EQ(renderSvgWithin(small, 48).size(), QSize(16, 16));  // never enlarged
  const QByteArray boxOnly = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 200 400"/>)";
  EXPECT_EQ(renderSvgWithin(boxOnly, 48).size(), QSize(24, 48));
  EXPECT_TRUE(renderSvgWithin("<html>no picture</html>", 48).isNull());
}

TEST(BytesImage, AnSvgIsDrawnOnceForTwoViewsAndBadBytesShowTheFallback) {
  tk::ViewTester tester(QSizeF(200, 100));
  // The cache is shared, so only the difference from this count tells what the three views caused.
  const int before = svgImageCache().decodes();
  auto fallback = [] { return tk::make<tk::SizedBox>(24.0, 24.0); };
  tester.pumpWidget(tk::make<tk::Align>(tk::Alignment::topLeft(),
                                        tk::make<tk::Row>(std::vector<tk::WidgetRef>{
                                            bytesImage(kWide, true, 24, fallback()), bytesImage(kWide, true, 24, fallback()),
                                            bytesImage("<svg", true, 24, fallback())})));
  // One decode serves both views of kWide; the attempt at the broken bytes counts as the second.
  EXPECT_EQ(svgImageCache().decodes() - before, 2);
  EXPECT_EQ(tester.findAll([](tk::Element& e) { return typeid(e.widget()) == typeid(tk::RawImage); }).size(), 2u);
}

}  // namespace
}  // namespace ov
