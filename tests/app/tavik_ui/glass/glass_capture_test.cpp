// The host's capture on hand-built layer trees: placement, levels, the atlas and its reuse,
// the frost drawings and the program inputs.
#include "app/tavik_ui/glass/glass_layers.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/painting/picture.h"
#include "tests/support/image_difference.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace tavik {
namespace {

using ov::testing::worstDifference;

// Each call makes a separate recording, so a test can repaint a layer by handing it a new picture
// of the same area in another colour.
tk::PictureRef filled(const QRectF& r, QColor c) {
  tk::RecordingCanvas canvas;
  canvas.drawRect(r, tk::Paint::ofColor(c));
  return canvas.endRecording();
}

// A host over a white page with a black bar, and panes added by the tests.
struct Scene {
  // The scene shares ownership of its layers with the tree. The constructor appends the page
  // first, so everything a test appends later lies above it, and append order decides what is
  // behind a pane.
  std::shared_ptr<GlassHostLayer> host = std::make_shared<GlassHostLayer>();
  std::shared_ptr<tk::PictureLayer> page = std::make_shared<tk::PictureLayer>();
  explicit Scene(QSizeF size = QSizeF(400, 300)) {
    host->bounds = QRectF(QPointF(), size);
    page->setPicture(background(size));
    host->append(page);
  }
  // The bar covers y 100 to 120 over the full width. Tests that expect a plain white backdrop
  // sample clear of it, for instance at y 170.
  static tk::PictureRef background(QSizeF size) {
    tk::RecordingCanvas canvas;
    canvas.drawRect(QRectF(QPointF(), size), tk::Paint::ofColor(Qt::white));
    canvas.drawRect(QRectF(0, 100, size.width(), 20), tk::Paint::ofColor(Qt::black));
    return canvas.endRecording();
  }
  // Appends to the host unless `into` names another container. The returned pointer is a second
  // owner, so a test can change the pane between captures or still query it after it has left the
  // tree.
  std::shared_ptr<GlassPaneLayer> pane(const QRectF& rect, double blur, tk::ContainerLayer* into = nullptr) {
    auto p = std::make_shared<GlassPaneLayer>();
    p->rect = rect;
    p->borderRadius = tk::BorderRadius::circular(8);
    p->style = LiquidGlassStyle::neutral().copyWith(blur);
    (into ? into : host.get())->append(p);
    return p;
  }
  // Goes through the host itself, so the panes are captured first. The picture has one pixel per
  // logical unit, which lets tests use scene coordinates as pixel positions.
  QImage render() const { return tk::Compositor::toImage(*host, host->bounds.size().toSize()); }
  // The host's children alone, with no capture (what panes show without a host).
  QImage renderUncaptured() const {
    QImage image(host->bounds.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    tk::PainterCanvas canvas(&painter, QRectF(image.rect()));
    // Compositing the children directly steps around the host, so no capture runs and panes draw
    // their uncaptured frost.
    for (const auto& c : host->children()) c->composite(canvas);
    return image;
  }
};

// Input 8 is the capture's step in logical pixels per texel. A pane without inputs makes `at`
// throw instead of reading past the end.
double step(const GlassPaneLayer& p) { return p.programInputs().at(8); }

TEST(GlassCaptureTest, DownsamplingFollowsBlurScaleAndPixelRatio) {
  struct Case {
    const char* name;
    double blur, dpr, width;
    double step;  // logical pixels per capture texel
  };
  // The step is a whole number of device pixels divided by the pixel ratio. Blur 2.5 at ratio 2 is
  // 5 device pixels, which gives 2 per texel and a step of 2 / 2 = 1. The unblurred pane 4500 wide
  // needs step 3: step 2 would still take 2250 texels, over 2048, while step 3 takes 1500.
  const Case cases[] = {
      {"blur 2.5 at full resolution", 2.5, 1, 100, 1},
      {"blur 20 clamps m to 8", 20, 1, 100, 8},
      {"blur 6 halves thrice", 6, 1, 100, 3},
      {"ratio 2 doubles the texels", 0.5, 2, 100, 0.5},
      {"ratio 2 with blur 2.5 halves them again", 2.5, 2, 100, 1},
      {"a long pane stays within 2048 texels", 0, 1, 4500, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The scene is 5000 wide so that the 4500-wide pane, starting at x 10, lies wholly inside the
    // host.
    Scene scene(QSizeF(5000, 300));
    scene.host->devicePixelRatio = c.dpr;
    auto p = scene.pane(QRectF(10, 50, c.width, 80), c.blur);
    scene.host->capture();
    // 285 is 29 capture values followed by the 256 look values that `look` returns. The check
    // comes first because the step is read out of this list.
    ASSERT_EQ(p->programInputs().size(), 285u);
    EXPECT_NEAR(step(*p), c.step, 1e-12);
    EXPECT_EQ(p->generation, glassCaptureGeneration());
  }
}

TEST(GlassCaptureTest, PanesThatCannotBePlacedShowNothing) {
  Scene scene;
  // The host is 400 x 300, so this pane lies wholly outside it; the next one lies inside but has
  // no width.
  auto outside = scene.pane(QRectF(500, 500, 40, 40), 2.5);
  auto empty = scene.pane(QRectF(10, 10, 0, 40), 2.5);
  auto shown = scene.pane(QRectF(10, 10, 40, 40), 2.5);
  scene.host->capture();
  for (const auto& p : {outside, empty}) {
    // The generation is current although nothing is held: the capture did handle these panes and
    // they count as captured, just with nothing to draw.
    EXPECT_EQ(p->generation, glassCaptureGeneration());
    EXPECT_FALSE(p->heldPicture());
  }
  EXPECT_TRUE(shown->heldPicture());
}

TEST(GlassCaptureTest, OverlappingPanesStackIntoLevelsUnlessGrouped) {
  struct Case {
    const char* name;
    QRectF second;
    bool grouped;
    int level;
  };
  // The first pane covers 20 to 80 on both axes. A second one starting at 40 overlaps it and has
  // to see it through its own glass, so it needs a later level; one starting at x 200 can share
  // level 0.
  const Case cases[] = {
      {"apart", QRectF(200, 20, 60, 60), false, 0},
      {"overlapping", QRectF(40, 40, 60, 60), false, 1},
      {"overlapping in one group", QRectF(40, 40, 60, 60), true, 0},
  };
  // The address of this variable is the group's identity. Both panes must get the same pointer;
  // the number stored here plays no part.
  const int tag = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    auto a = scene.pane(QRectF(20, 20, 60, 60), 2.5);
    auto b = scene.pane(c.second, 2.5);
    if (c.grouped) a->group = b->group = &tag;
    scene.host->capture();
    ASSERT_EQ(scene.host->lastLevels().size(), 2u);
    EXPECT_EQ(scene.host->lastLevels()[0].second, 0);
    EXPECT_EQ(scene.host->lastLevels()[1].second, c.level);
    EXPECT_EQ(scene.host->levels().size(), size_t(c.level + 1));
  }
}

TEST(GlassCaptureTest, PanesOfOneBlurShareABand) {
  Scene scene;
  scene.pane(QRectF(10, 10, 50, 50), 2.5);
  scene.pane(QRectF(100, 10, 50, 50), 2.5);
  scene.pane(QRectF(200, 10, 50, 50), 12);
  scene.pane(QRectF(10, 200, 50, 50), 0);
  scene.pane(QRectF(100, 200, 50, 50), 0);
  scene.host->capture();
  ASSERT_EQ(scene.host->levels().size(), 1u);
  const auto& bands = scene.host->levels()[0].bands;
  ASSERT_EQ(bands.size(), 4u);  // 2.5 shared, 12, and each unblurred pane alone
  for (const auto& b : bands) {
    // Band rectangles are in whole atlas texels, and both sides are rounded to multiples of 32.
    EXPECT_EQ(b.rect.width() % 32, 0);
    EXPECT_EQ(b.rect.height() % 32, 0);
  }
}

TEST(GlassCaptureTest, AtlasKeepsBothSidesWithinTheRasterLimit) {
  // Twenty tall unblurred panes: stacked in one column they would need 40,000 texels.
  Scene scene(QSizeF(600, 2100));
  std::vector<std::shared_ptr<GlassPaneLayer>> panes;
  // The last pane starts at x 5 + 25 * 19 = 480 and ends at 490, so all twenty lie side by side
  // within the 600-wide host without overlapping, and one level is enough.
  for (int i = 0; i < 20; ++i) panes.push_back(scene.pane(QRectF(5 + 25 * i, 20, 10, 1990), 0));
  scene.host->capture();
  ASSERT_EQ(scene.host->levels().size(), 1u);
  const QImage& atlas = scene.host->levels()[0].image;
  EXPECT_LE(atlas.height(), 32767);
  EXPECT_LE(atlas.width(), 32767);
  EXPECT_GT(atlas.width(), 32);  // a second column
  std::vector<QRect> slots;
  for (const auto& p : panes) {
    const auto& in = p->programInputs();
    // Inputs 10 to 13 hold the centres of the slot's first and last texels, so half a texel
    // outward gives its edges: centres 0.5 and 31.5 would mean a slot from 0 to 32.
    const QRectF slot(QPointF(in[10] - 0.5, in[11] - 0.5), QPointF(in[12] + 0.5, in[13] + 0.5));
    EXPECT_TRUE(QRectF(atlas.rect()).contains(slot));
    // Slots may touch but not overlap, since a shared texel would show one pane's backdrop in
    // another. QRect's test does not count a common edge as an intersection.
    for (const QRect& other : slots) EXPECT_FALSE(slot.toRect().intersects(other));
    slots.push_back(slot.toRect());
  }
}

TEST(GlassCaptureTest, AnUnchangedBackdropReusesTheAtlas) {
  Scene scene;
  auto pane = scene.pane(QRectF(20, 80, 100, 60), 2.5);
  auto far = std::make_shared<tk::PictureLayer>(filled(QRectF(300, 250, 20, 20), Qt::red));
  scene.host->append(far);
  scene.host->capture();
  // The counter runs on for the host's lifetime, so the checks below compare against this value
  // and not against absolute counts.
  const int renders = scene.host->atlasRenders();
  const tk::PictureRef held = pane->heldPicture();
  scene.host->capture();
  EXPECT_EQ(scene.host->atlasRenders(), renders);
  EXPECT_EQ(pane->heldPicture(), held);  // same inputs: the glass picture is kept
  // A repaint far from the capture (beyond the 64-pixel slack) changes nothing.
  far->setPicture(filled(QRectF(300, 250, 20, 20), Qt::blue));
  scene.host->capture();
  EXPECT_EQ(scene.host->atlasRenders(), renders);
  // Content behind the pane is captured again.
  scene.page->setPicture(filled(QRectF(0, 0, 400, 300), Qt::green));
  scene.host->capture();
  // The green page reaches behind the pane, so exactly one more atlas is drawn.
  EXPECT_EQ(scene.host->atlasRenders(), renders + 1);
}

TEST(GlassCaptureTest, AnUnchangedBandIsCopiedFromThePreviousAtlas) {
  Scene scene;
  scene.pane(QRectF(20, 80, 100, 60), 2.5);
  // The spot starts at x 240. The first pane ends at 120, and even with 64 pixels of slack its
  // capture ends at 184, so repainting the spot can only touch the second pane's band.
  auto spot = std::make_shared<tk::PictureLayer>(filled(QRectF(240, 190, 80, 80), Qt::red));
  scene.host->append(spot);
  scene.pane(QRectF(250, 200, 60, 60), 12);
  scene.host->capture();
  ASSERT_EQ(scene.host->levels().size(), 1u);
  // Image and bands are taken by value, so the next capture cannot alter what the comparison below
  // uses.
  const QImage before = scene.host->levels()[0].image;
  const auto bands = scene.host->levels()[0].bands;
  ASSERT_EQ(bands.size(), 2u);
  const int renders = scene.host->atlasRenders(), copied = scene.host->bandsCopied();
  // Only what lies behind the second pane changes.
  spot->setPicture(filled(QRectF(240, 190, 80, 80), Qt::blue));
  scene.host->capture();
  const QImage after = scene.host->levels()[0].image;
  EXPECT_EQ(scene.host->atlasRenders(), renders + 1);
  // One atlas is drawn anew, but only one of its two bands: the other is copied over, so both
  // counters rise by one.
  EXPECT_EQ(scene.host->bandsCopied(), copied + 1);
  EXPECT_EQ(after.copy(bands[0].rect), before.copy(bands[0].rect)) << "the first band, blurred before, is kept";
  EXPECT_NE(after.copy(bands[1].rect), before.copy(bands[1].rect)) << "the second band shows the new content";
  // A new atlas from scratch draws both bands alike.
  Scene fresh;
  // The layers are appended in the same order as above, since the atlas layout must match for the
  // whole images to compare equal.
  fresh.pane(QRectF(20, 80, 100, 60), 2.5);
  fresh.host->append(std::make_shared<tk::PictureLayer>(filled(QRectF(240, 190, 80, 80), Qt::blue)));
  fresh.pane(QRectF(250, 200, 60, 60), 12);
  fresh.host->capture();
  EXPECT_EQ(fresh.host->levels()[0].image, after);
}

TEST(GlassCaptureTest, ContentAboveAPaneIsNotItsBackdrop) {
  Scene scene;
  auto pane = scene.pane(QRectF(20, 20, 100, 60), 0);
  pane->style.tint = Qt::transparent;
  pane->style.edgeLight = 0;
  pane->style.saturation = 1;
  // Appended after the pane, so it lies above it. Were this half-transparent red captured, the
  // white texel checked below would turn pink, with green and blue near 127.
  scene.host->append(std::make_shared<tk::PictureLayer>(filled(QRectF(0, 0, 400, 300), QColor(255, 0, 0, 128))));
  scene.host->capture();
  const QImage& atlas = scene.host->levels()[0].image;
  const auto& in = pane->programInputs();
  // Inputs 10 and 11 locate the slot's first texel in the atlas; 20 further on both axes stays
  // well inside the slot.
  const QRgb texel = atlas.pixel(int(in[10] + 20), int(in[11] + 20));
  // Rebuilding the value from its three channels leaves alpha out of the comparison.
  EXPECT_EQ(qRgb(qRed(texel), qGreen(texel), qBlue(texel)), qRgb(255, 255, 255));
}

TEST(GlassCaptureTest, AnEvenVeilTravelsAsAColour) {
  Scene scene;
  auto veil = std::make_shared<GlassVeilLayer>();
  veil->set(QColor(0, 0, 0, 100), QRectF(0, 0, 400, 300));
  scene.host->append(veil);
  auto pane = scene.pane(QRectF(20, 20, 100, 60), 2.5);
  scene.host->capture();
  const int renders = scene.host->atlasRenders();
  // Input 28 carries the veil's opacity, here 100 / 255, about 0.392. The veil covers the whole
  // host, so a single value describes it for the entire capture.
  EXPECT_NEAR(pane->programInputs()[28], 100 / 255.0, 1e-3);
  veil->set(QColor(0, 0, 0, 150), QRectF(0, 0, 400, 300));
  scene.host->capture();
  EXPECT_EQ(scene.host->atlasRenders(), renders);  // only the veil value changed
  EXPECT_NEAR(pane->programInputs()[28], 150 / 255.0, 1e-3);
  // A veil that covers only part of the capture is drawn into it.
  veil->set(QColor(0, 0, 0, 150), QRectF(0, 0, 60, 300));
  scene.host->capture();
  // The veil now ends at x 60, in the middle of a pane that spans 20 to 120. No single value fits
  // that, so the input goes back to 0.
  EXPECT_EQ(pane->programInputs()[28], 0);
}

TEST(GlassCaptureTest, StandardQualityFoldsTheHazeIntoOneCapture) {
  const ThemeDataRef theme = ThemeData::create();
  for (const auto quality : {LiquidGlassQuality::standard, LiquidGlassQuality::ultra}) {
    Scene scene;
    scene.host->quality = quality;
    auto pane = scene.pane(QRectF(20, 20, 100, 60), 0);
    // Replaces the whole style, so the blur of 0 passed above has no effect on this test.
    pane->style = LiquidGlassStyle::pill(theme->colorScheme);
    scene.host->capture();
    const auto& in = pane->programInputs();
    if (quality == LiquidGlassQuality::standard) {
      EXPECT_DOUBLE_EQ(in[32], 15.6);  // the style's blur as captured
      EXPECT_EQ(in[24], 0);            // no haze pass
      // Inputs 16 to 23 describe the haze capture. These are their neutral values when there is
      // none; index 18 is 1 here, which is why the ultra case checks that it differs.
      EXPECT_EQ((std::vector<double>(in.begin() + 16, in.begin() + 24)), (std::vector<double>{0, 0, 1, 1, 0, 0, 0, 0}));
    } else {
      EXPECT_DOUBLE_EQ(in[32], 0);
      EXPECT_DOUBLE_EQ(in[24], 0.72);
      EXPECT_NE(in[18], 1);  // a haze capture with its own sampling
    }
  }
}

TEST(GlassCaptureTest, PanesThatLeaveTheTreeLoseTheirCapture) {
  Scene scene;
  auto kept = scene.pane(QRectF(20, 20, 100, 60), 2.5);
  auto gone = scene.pane(QRectF(200, 20, 100, 60), 2.5);
  auto dropped = scene.pane(QRectF(20, 150, 100, 60), 2.5);
  scene.host->capture();
  ASSERT_TRUE(dropped->heldPicture());
  // Removal drops the tree's reference and the reset below drops the last one, so the next capture
  // must cope with a pane that no longer exists. The `dropped` pane stays alive through the test's
  // pointer and can be asked whether it let go of its picture.
  gone->remove();
  gone.reset();  // destroyed while the host still remembers it
  dropped->remove();
  scene.host->capture();
  EXPECT_TRUE(kept->heldPicture());
  EXPECT_FALSE(dropped->heldPicture());
}

TEST(GlassCaptureTest, AStableReleasedHostLeavesPanesUncaptured) {
  Scene scene;
  auto pane = scene.pane(QRectF(20, 20, 100, 60), 2.5);
  scene.host->capture();
  EXPECT_EQ(pane->generation, glassCaptureGeneration());
  // A pane counts as captured only while its own generation equals the shared one. Advancing the
  // shared counter therefore outdates panes without visiting them.
  advanceGlassCaptureGeneration();  // what a host does when it gives up its layer
  EXPECT_NE(pane->generation, glassCaptureGeneration());
}

TEST(GlassInputsTest, LookValuesAndTheFlatInterior) {
  const ThemeDataRef theme = ThemeData::create();
  GlassPaneLayer pane;
  pane.rect = QRectF(30, 40, 200, 100);
  pane.borderRadius = tk::BorderRadius::circular(20);
  pane.inner = std::pair{QRectF(0, 0, 200, 100), 20.0};
  const LiquidGlassStyle regular = LiquidGlassStyle::regular(theme->colorScheme);
  // The look starts at program input 29, so input i is found at `look[i - 29]`; the subtractions
  // below keep the input's own index readable.
  const auto look = pane.look(regular);
  ASSERT_EQ(look.size(), 256u);
  EXPECT_EQ(look[0], 200);
  EXPECT_EQ(look[2], regular.bezel);
  EXPECT_EQ(look[4], 20);
  EXPECT_EQ(look[85 - 29], regular.refraction);  // index 85
  EXPECT_EQ(look[108 - 29], 0);  // corner shape
  // The flat interior is the inner rectangle inset by its radius of 20 plus 0.01: 20.01 to 179.99
  // across and 20.01 to 79.99 down. It is relative to the pane, so the rect's origin of (30, 40)
  // does not appear.
  const double in[] = {look[281 - 29], look[282 - 29], look[283 - 29], look[284 - 29]};
  EXPECT_NEAR(in[0], 20.01, 1e-9);
  EXPECT_NEAR(in[1], 20.01, 1e-9);
  EXPECT_NEAR(in[2], 179.99, 1e-9);
  EXPECT_NEAR(in[3], 79.99, 1e-9);
  // The lens refracts inward: no flat interior.
  EXPECT_EQ(pane.innerValues(LiquidGlassStyle::lens(theme->colorScheme)), (std::array<double, 4>{0, 0, 0, 0}));
  // A path pane: zero radii, kind 1, its profile.
  GlassPaneLayer path;
  path.rect = QRectF(0, 0, 40, 40);
  QPainterPath circle;
  circle.addEllipse(QRectF(0, 0, 40, 40));
  path.path = circle;
  // The centre must be the circle's own, in the pane's local coordinates, for the profile's
  // distances to equal the radius of 20.
  path.profile = liquidGlassProfile(circle, QPointF(20, 20));
  const auto p = path.look(regular);
  EXPECT_EQ(p[108 - 29], 1);
  EXPECT_EQ(p[33 - 29], 0);
  EXPECT_NEAR(p[109 - 29], 20, 0.05);
  // This pane has no inner rectangle, so it has no flat interior either.
  EXPECT_EQ(p[281 - 29], 0);
}

TEST(GlassFrostTest, OpticsMatrixAndTintAlpha) {
  EXPECT_EQ(glassOptics(1, 1).m, tk::ColorMatrix::identity().m);
  const auto m = glassOptics(2, 1.5).m;
  // With saturation 2 and a gain of 1.5 this is 3 - 0.3189 = 2.6811: the saturated channel less
  // its luminance share. The entry at 18 is the alpha row's own factor, which stays 1.
  EXPECT_NEAR(m[0], 0.2126 * 1.5 * (1 - 2) + 2 * 1.5, 1e-6);
  EXPECT_NEAR(m[1], 0.7152 * 1.5 * (1 - 2), 1e-6);
  EXPECT_EQ(m[18], 1);
  // Uncaptured, a 0.9 tint fills at 1.0; captured without the program it keeps 0.9.
  for (const bool captured : {false, true}) {
    SCOPED_TRACE(captured);
    Scene scene;
    auto pane = scene.pane(QRectF(20, 140, 100, 60), 0);
    pane->style.tint = QColor::fromRgbF(1, 0, 0, 0.9f);
    pane->style.saturation = 1;
    // (70, 170) is the pane's centre, over plain white. A red tint at 0.9 lets a tenth of the
    // white through, 25.5 or about 26 in green; filled at 1.0 it leaves 0.
    const QRgb centre = (captured ? scene.render() : scene.renderUncaptured()).pixel(70, 170);
    EXPECT_EQ(qRed(centre), 255);
    EXPECT_NEAR(qGreen(centre), captured ? 26 : 0, 2);
  }
}

TEST(GlassFrostTest, TheFrostOverACaptureFollowsThePanesLookAndPlace) {
  Scene scene;
  auto pane = scene.pane(QRectF(20, 140, 100, 60), 0);
  pane->style.saturation = 1;
  pane->style.tint = QColor::fromRgbF(1, 0, 0, 0.9f);
  EXPECT_EQ(qRed(scene.render().pixel(70, 170)), 255);
  // The style is changed in place and nothing is told about it, so the frost kept from the first
  // render has to be compared with the pane's current look.
  pane->style.tint = QColor::fromRgbF(0, 0, 1, 0.9f);
  QImage after = scene.render();
  EXPECT_EQ(qBlue(after.pixel(70, 170)), 255) << "the new tint is drawn, not the kept frost";
  EXPECT_NEAR(qRed(after.pixel(70, 170)), 26, 2);
  pane->rect = QRectF(220, 140, 100, 60);
  after = scene.render();
  EXPECT_EQ(qBlue(after.pixel(270, 170)), 255);
  EXPECT_NEAR(qRed(after.pixel(270, 170)), 26, 2);
  EXPECT_EQ(after.pixel(70, 170), 0xffffffffu) << "nothing of the frost stays where the pane was";
}

TEST(GlassFrostTest, FrostPictureIsRecordedOncePerLook) {
  Scene scene;
  auto pane = scene.pane(QRectF(20, 20, 100, 60), 2.5);
  scene.renderUncaptured();
  scene.renderUncaptured();
  EXPECT_EQ(pane->frostRecordings(), 1);
  // Same size and style, only 10 further right: the recording depends on the pane's place too, so
  // it is made again.
  pane->rect = QRectF(30, 20, 100, 60);
  scene.renderUncaptured();
  EXPECT_EQ(pane->frostRecordings(), 2);
}

// Composites the pane alone onto white under `device`, as a window's painter does.
QImage frostOnWhite(const GlassPaneLayer& pane, const QTransform& device) {
  QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  tk::PainterCanvas canvas(&painter, QRectF(image.rect()));
  // Applied before the pane composites, so its logical coordinates pass through the transform as
  // they would under a window's own scale and offset.
  canvas.concat(device);
  pane.composite(canvas);
  return image;
}

TEST(GlassFrostTest, AStillPanesFrostIsDrawnFromDevicePixelsWithTheSamePixels) {
  Scene scene;
  // The fractional origin puts the pane's edges between pixels, so the cached image must also
  // reproduce their antialiasing.
  auto pane = scene.pane(QRectF(20.5, 20.25, 100, 60), 2.5);
  pane->style = LiquidGlassStyle::regular(ThemeData::create({.brightness = tk::Brightness::light})->colorScheme);
  pane->rim = LiquidGlassRim{0.35, 0.22, 0.12, 0.16};
  struct Case {
    const char* name;
    QTransform device;
  } cases[] = {{"at one to one", QTransform()},
               {"at a half-pixel offset", QTransform::fromTranslate(0.5, 0.5)},
               {"at a pixel ratio of 1.5", QTransform::fromScale(1.5, 1.5)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken afresh for each case, because the pane and its counter live on across all of them.
    const int rasters = pane->frostRasters();
    // The first frame at a place draws the vectors; the next ones the image of that place.
    const QImage vectors = frostOnWhite(*pane, c.device);
    EXPECT_EQ(pane->frostRasters(), rasters);
    const QImage cached = frostOnWhite(*pane, c.device);
    EXPECT_EQ(pane->frostRasters(), rasters + 1);
    EXPECT_LE(worstDifference(vectors, cached), 1);
    EXPECT_EQ(frostOnWhite(*pane, c.device), cached);
    EXPECT_EQ(pane->frostRasters(), rasters + 1);
    // Moved by whole device pixels, the image moves along.
    const QImage moved = frostOnWhite(*pane, c.device * QTransform::fromTranslate(7, 3));
    EXPECT_EQ(pane->frostRasters(), rasters + 1);
    EXPECT_EQ(moved.copy(QRect(7, 3, 393, 297)), cached.copy(QRect(0, 0, 393, 297)));
  }
  // A pane gliding by fractions of a pixel is drawn as vectors, never rasterised.
  const int rasters = pane->frostRasters();
  // The offsets are 0.3, 0.6, 0.9 and 1.2, whose fractions all differ, so no frame finds the pane
  // resting at the subpixel place of the one before.
  for (int i = 1; i <= 4; ++i) frostOnWhite(*pane, QTransform::fromTranslate(0.3 * i, 0));
  EXPECT_EQ(pane->frostRasters(), rasters);
  // A new look is drawn anew.
  frostOnWhite(*pane, QTransform());
  // The second draw at one place leaves a cached image in the old tint, which the change below
  // must make obsolete.
  frostOnWhite(*pane, QTransform());
  pane->style.tint = QColor::fromRgbF(0, 0, 1, 0.9f);
  frostOnWhite(*pane, QTransform());
  // The second frame with the new tint is the one served from an image, so the pixel checks cover
  // the cached path as well.
  const QImage blue = frostOnWhite(*pane, QTransform());
  EXPECT_EQ(qBlue(blue.pixel(70, 50)), 255);
  EXPECT_LT(qRed(blue.pixel(70, 50)), 40);
}

TEST(GlassFrostTest, NoPaneIsDrawnWhileSuppressed) {
  Scene scene;
  auto pane = scene.pane(QRectF(20, 140, 100, 60), 0);
  pane->style.tint = Qt::red;
  const QImage image = withoutGlassPanes([&] { return scene.renderUncaptured(); });
  EXPECT_EQ(image.pixel(70, 170), QColor(Qt::white).rgba());
  // The exception must reach the caller and still end the suppression; a count left above 0 would
  // hide the panes in every later drawing.
  EXPECT_THROW(withoutGlassPanes([]() -> int { throw std::runtime_error("capture failed"); }), std::runtime_error);
  EXPECT_EQ(glassPanesSuppressed(), 0);
  EXPECT_EQ(scene.renderUncaptured().pixel(70, 170), QColor(Qt::red).rgba());
}

}  // namespace
}  // namespace tavik
