/*
 * Checks that encoded images are decoded to a bounded size and that a small cache shares the
 * results. The first test calls the decoder directly, the second counts decodes through the cache,
 * and the third mounts widgets that use a cache local to the test. Decode counts show whether a
 * lookup hit, so the order of the lookups matters.
 */
#include "toolkit/painting/decoded_image_cache.h"

#include "tests/support/png_bytes.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/raw_image.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

using namespace tk;

namespace {

QByteArray pngOf(int width, int height) { return ov::testing::pngBytes(QSize(width, height), QColor(200, 40, 40)); }

TEST(DecodeImageWithin, FitsTheLimitKeepingTheAspectAndNeverEnlarges) {
  // The longer side sets the scale: 500 x 300 becomes 48 x 28.8. The last case would round to a
  // height of 0 (10 * 48 / 10000 = 0.048), so a side is kept at 1 at least.
  const std::pair<QSize, QSize> cases[] = {
      {{500, 300}, {48, 29}},  // 28.8 rounds up
      {{300, 500}, {29, 48}},
      {{96, 96}, {48, 48}},
      {{16, 16}, {16, 16}},
      {{10000, 10}, {48, 1}},
  };
  for (const auto& [source, decoded] : cases)
    EXPECT_EQ(decodeImageWithin(pngOf(source.width(), source.height()), 48).size(), decoded)
        << source.width() << "x" << source.height();
  EXPECT_TRUE(decodeImageWithin("not an image", 48).isNull());
  EXPECT_EQ(boundedDecodeSize({0, 10}, 48), QSize());
}

TEST(DecodedImageCache, DecodesEqualBytesOnceAndKeepsFailuresTooEvictingTheLeastRecent) {
  DecodedImageCache cache(2);
  const QByteArray a = pngOf(500, 300);
  const QByteArray sameAsA = QByteArray(a.constData(), a.size());  // another object, equal bytes
  EXPECT_EQ(cache.get(a, 48).size(), QSize(48, 29));
  // Equal cache keys mean both images share the same pixel data; a second decode would get its own
  // key.
  EXPECT_EQ(cache.get(sameAsA, 48).cacheKey(), cache.get(a, 48).cacheKey());
  EXPECT_EQ(cache.decodes(), 1);
  EXPECT_TRUE(cache.get("junk", 48).isNull());
  EXPECT_TRUE(cache.get("junk", 48).isNull());
  EXPECT_EQ(cache.decodes(), 2);
  cache.get(a, 48);  // a hit: "junk" is now the least recent
  EXPECT_EQ(cache.decodes(), 2);
  cache.get(a, 96);  // another limit is another decode, and "junk" goes
  EXPECT_EQ(cache.decodes(), 3);
  // Still a hit, because the lookup before the 96 one made this entry more recent than "junk".
  cache.get(a, 48);
  EXPECT_EQ(cache.decodes(), 3);
  cache.get("junk", 48);
  EXPECT_EQ(cache.decodes(), 4);
}

// Two views of the same icon bytes in one frame: one decode, both draw it fitted in their box.
TEST(MemoryImage, TwoViewsOfTheSameBytesShareOneDecodeAndBadBytesShowTheFallback) {
  ViewTester tester(QSizeF(200, 100));
  DecodedImageCache cache;
  const QByteArray png = pngOf(500, 300);
  auto image = [&](QByteArray bytes) {
    auto view = make<MemoryImage>(std::move(bytes), 24.0, make<SizedBox>(24.0, 24.0, ColoredBox(QColor(Qt::gray))));
    view->cache = &cache;
    return view;
  };
  tester.pumpWidget(make<Align>(Alignment::topLeft(), make<Row>(std::vector<WidgetRef>{image(png), image(png), image("junk")})));
  // One decode for the shared PNG and one for the failed "junk", whose view adds no RawImage
  // below.
  EXPECT_EQ(cache.decodes(), 2);
  auto rendered = tester.findAll([](Element& e) { return typeid(e.widget()) == typeid(RawImage); });
  ASSERT_EQ(rendered.size(), 2u);
  auto& first = static_cast<RenderRawImage&>(*rendered[0]->renderObject());
  auto& second = static_cast<RenderRawImage&>(*rendered[1]->renderObject());
  EXPECT_EQ(first.image().cacheKey(), second.image().cacheKey());
  EXPECT_EQ(first.size(), QSizeF(24, 24));
  // 48 x 29 fitted into 24 x 24: 24 wide, 14.5 high, centred
  EXPECT_DOUBLE_EQ(first.imageRect().width(), 24);
  // The ratio is that of the rounded decode, giving 14.5 and a top of 4.75; the source's 300 / 500
  // would give 14.4.
  EXPECT_NEAR(first.imageRect().height(), 24 * 29 / 48.0, 1e-9);
  EXPECT_NEAR(first.imageRect().top(), (24 - 24 * 29 / 48.0) / 2, 1e-9);
}

}  // namespace
