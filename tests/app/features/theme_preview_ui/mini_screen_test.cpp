// The miniature screen: its geometry, when it repaints, what the glass setting shows on each bar
// and its pictures (light, dark, floating with glass, docked, caught in a slide and a fade, the
// thumbnails and the diagonal split). The pictures are drawn with the program loader the app
// installs, which here can make no OpenGL context: glass keeps its frost.

#include "app/features/theme/ui/mini_screen.h"

#include <gtest/gtest.h>

#include "app/models/theme_props.h"
#include "app/providers/theme/theme_state.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"
#include "toolkit/host/gl_fragment_program.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/view_tester.h"

namespace ov::testing {
namespace {

// Checks the miniature at three depths: the geometry as plain numbers, the painter's decision to
// repaint, and whole widgets rendered to images. Behaviour is tested by comparing two renderings
// with each other, and only the last test compares with stored references. Schemes come from the
// cached lookup and depend on seed and brightness alone, with vivid style fixed, so equal
// arguments give equal colours. The fixture must have its program loader installed before anything
// is painted.
tavik::ColorScheme miniScheme(Brightness brightness, qint64 seed = kDefaultPrimaryColor) {
  return cachedColorScheme(ColorSchemeKey{seed, brightness, ColorStyle::vivid, false});
}

// The height comes to about 317.33. Writing 168.0 keeps the division in floating point; with whole
// numbers it would be cut to 317.
constexpr double kLiveWidth = 168, kLiveHeight = 168.0 * 17 / 9;

class MiniScreenTest : public ::testing::Test {
 protected:
  MiniScreenTest() { tk::FragmentProgramLoader::setInstance(&programs); }
  // Order matters: the widgets are taken down while the loader is still installed, and only then
  // is the global pointer cleared, before `programs` itself is destroyed.
  ~MiniScreenTest() override {
    tester.pumpWidget(tk::SizedBox::shrink());
    tk::FragmentProgramLoader::setInstance(nullptr);
  }
  // The view and the box around the widget get the same size, so the image holds the widget
  // without a border and two calls of equal size can be compared pixel by pixel. Settling first
  // keeps a half-finished frame out of the comparison.
  QImage paint(tk::WidgetRef widget, QSizeF size = {kLiveWidth, kLiveHeight}) {
    tk::MediaQueryData media = tester.mediaData();
    media.size = size;
    tester.setMediaData(media);
    tester.pumpWidget(tk::make<tk::Center>(tk::make<tk::SizedBox>(size.width(), size.height(), std::move(widget))));
    tester.pumpAndSettle();
    return tester.render();
  }
  // Returns the concrete type, not a plain widget reference, so that a test can still set
  // previousPage, progress and tabAnimation before it mounts the screen.
  std::shared_ptr<MiniScreen> screen(Brightness b, bool floating, bool glass, int page) {
    return tk::make<MiniScreen>(miniScheme(b), floating, glass, page);
  }
  // Declared before the tester and so destroyed after it, since members go in reverse order.
  tk::GlFragmentProgramLoader programs;
  tk::ViewTester tester{QSizeF(kLiveWidth, kLiveHeight)};
};

TEST(MiniGeometryTest, LengthsAreInTwentiethsOfTheWidth) {
  struct Case {
    bool floating;
    QRectF bar;
    double pageBottom;
  };
  // A screen 200 by 400: u = 10, margin 15.
  const Case cases[] = {
      {true, QRectF(15, 400 - 15 - 32, 170, 32), 0},  // a capsule inset by the margin; pages run under it
      {false, QRectF(0, 400 - 36, 200, 36), 36},      // the full width at the bottom; pages end above it
  };
  for (const Case& c : cases) {
    // For a width of 200, u is 200 / 20 = 10 and the margin 1.5 times that, 15. The floating bar
    // is 200 - 2 * 15 = 170 wide and 32 high; the docked one is 36 high and leaves no margin.
    const _MiniGeometry g(QSizeF(200, 400), c.floating);
    EXPECT_DOUBLE_EQ(g.u, 10);
    EXPECT_DOUBLE_EQ(g.margin, 15);
    EXPECT_EQ(g.bar, c.bar);
    EXPECT_DOUBLE_EQ(g.pageBottom, c.pageBottom);
    // The argument shifts the page sideways: 15 - 20 puts its left edge at -5, partly off the
    // screen. Its height is 400 - 0 - 15 = 385 under a floating bar and 400 - 36 - 15 = 349 above
    // a docked one.
    EXPECT_EQ(g.page(-20), QRectF(-5, 15, 170, 400 - c.pageBottom - 15));
  }
}

TEST(MiniGeometryTest, SketchCornersSnapDownToTheAppsSteps) {
  struct Case {
    double u, e, radius;
  };
  // Multiplied out, the pairs give 42, 24, 50, 100, 24.36, 10 and 0. Both 24 and 42 stay at radius
  // 8 while 50 reaches 16, so a length between two steps takes the lower one, and 10 is too short
  // for any rounding.
  const Case cases[] = {{8.4, 5, 8}, {4.8, 5, 8}, {10, 5, 16}, {20, 5, 28}, {8.4, 2.9, 8}, {2, 5, 0}, {0, 5, 0}};
  for (const Case& c : cases) EXPECT_EQ(_PageSketch::cornerRadius(c.u, c.e), c.radius) << c.u << " " << c.e;
}

TEST(MiniScreenPainterTest, RepaintsOnlyForAnotherLook) {
  const MiniScreenLook base{miniScheme(Brightness::light), true, false, 0, std::nullopt, 1, TabAnimation::slide};
  const _MiniScreenPainter painter(base);
  struct Case {
    const char* name;
    std::function<void(MiniScreenLook&)> change;
    bool repaints;
  };
  // Each case starts from a fresh copy of the base and changes one field at most. The first shows
  // that schemes are compared by value: a copy at another address must not cause a repaint.
  const Case cases[] = {
      {"an equal scheme built anew", [](MiniScreenLook& l) { l.colorScheme = tavik::ColorScheme(l.colorScheme); }, false},
      {"nothing", [](MiniScreenLook&) {}, false},
      {"another seed", [](MiniScreenLook& l) { l.colorScheme = miniScheme(Brightness::light, 0xFF34C759); }, true},
      {"dark", [](MiniScreenLook& l) { l.colorScheme = miniScheme(Brightness::dark); }, true},
      {"docked", [](MiniScreenLook& l) { l.floatingBar = false; }, true},
      {"glass", [](MiniScreenLook& l) { l.liquidGlass = true; }, true},
      {"page", [](MiniScreenLook& l) { l.page = 2; }, true},
      {"a change", [](MiniScreenLook& l) { l.previousPage = 1; }, true},
      {"progress", [](MiniScreenLook& l) { l.progress = 0.5; }, true},
      {"fade", [](MiniScreenLook& l) { l.tabAnimation = TabAnimation::fade; }, true},
  };
  for (const Case& c : cases) {
    MiniScreenLook look = base;
    c.change(look);
    EXPECT_EQ(_MiniScreenPainter(look).shouldRepaint(painter), c.repaints) << c.name;
  }
}

TEST_F(MiniScreenTest, GlassShowsOnlyOnAFloatingBar) {
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const QImage dockedPlain = paint(screen(b, false, false, 1));
    const QImage dockedGlass = paint(screen(b, false, true, 1));
    EXPECT_EQ(dockedPlain, dockedGlass) << "glass on a docked bar changes nothing";
    const QImage floatingPlain = paint(screen(b, true, false, 1));
    const QImage floatingGlass = paint(screen(b, true, true, 1));
    EXPECT_NE(floatingPlain, floatingGlass) << "a floating bar shows the glass";
    // The pages above the bar are the same either way.
    const QRect above(0, 0, int(kLiveWidth), int(kLiveHeight / 2));
    EXPECT_EQ(floatingPlain.copy(above), floatingGlass.copy(above));
  }
}

TEST_F(MiniScreenTest, EveryPageDrawsItsOwnSketch) {
  std::vector<QImage> pages;
  for (int page = 0; page < 4; ++page) pages.push_back(paint(screen(Brightness::light, true, false, page)));
  // Compares each of the six pairs once, so two pages sharing a sketch are named by their numbers.
  for (int a = 0; a < 4; ++a)
    for (int b = a + 1; b < 4; ++b) EXPECT_NE(pages[size_t(a)], pages[size_t(b)]) << a << " and " << b;
  // Numbers are taken modulo 4.
  EXPECT_EQ(paint(screen(Brightness::light, true, false, 5)), pages[1]);
}

TEST_F(MiniScreenTest, AChangeAtItsEndShowsTheNewPageAlone) {
  const QImage still = paint(screen(Brightness::dark, true, false, 2));
  for (TabAnimation animation : {TabAnimation::slide, TabAnimation::fade}) {
    auto moving = screen(Brightness::dark, true, false, 2);
    moving->previousPage = 0;
    moving->tabAnimation = animation;
    moving->progress = 1;
    // At progress 1 the whole image must match, bar included, so nothing of page 0 may be left
    // behind in either animation.
    EXPECT_EQ(paint(moving), still);
    moving = screen(Brightness::dark, true, false, 2);
    moving->previousPage = 0;
    moving->tabAnimation = animation;
    moving->progress = 0;
    // Above the bar (which marks the page chosen) the page left is all there is at 0.
    const QRect pages(0, 0, int(kLiveWidth), int(kLiveHeight * 0.8));
    EXPECT_EQ(paint(moving).copy(pages), paint(screen(Brightness::dark, true, false, 0)).copy(pages));
  }
}

TEST_F(MiniScreenTest, Pictures) {
  struct Shot {
    const char* name;
    // A factory instead of a finished widget: each screen is built only when its shot is taken.
    std::function<tk::WidgetRef()> make;
    QSizeF size;
  };
  auto caught = [this](TabAnimation animation, Brightness b) {
    auto s = screen(b, true, false, 1);
    s->previousPage = 0;
    s->progress = 0.55;
    s->tabAnimation = animation;
    return s;
  };
  auto thumbs = [this] {
    // The same split widget is used twice below, once in a thumbnail and once in a box of 96 by
    // 128, so one picture shows the diagonal at two sizes.
    auto split = tk::make<MiniSplitScreen>(screen(Brightness::light, true, true, 0), screen(Brightness::dark, true, true, 0));
    std::vector<tk::WidgetRef> row{
        tk::make<MiniScreenThumb>(split),
        tk::make<MiniScreenThumb>(screen(Brightness::light, false, false, 0)),
        tk::make<MiniScreenThumb>(screen(Brightness::dark, true, true, 1)),
    };
    auto r = tk::make<tk::Row>(row);
    r->mainAxisAlignment = tk::MainAxisAlignment::spaceEvenly;
    std::vector<tk::WidgetRef> column{r, tk::make<tk::SizedBox>(96.0, 128.0, split)};
    auto c = tk::make<tk::Column>(column);
    c->mainAxisAlignment = tk::MainAxisAlignment::spaceEvenly;
    tk::BoxDecoration grey;
    grey.color = QColor(0x80, 0x80, 0x80);
    return tk::make<tk::DecoratedBox>(grey, c);
  };
  // The light docked shot asks for glass and the dark one does not; on a docked bar the flag has
  // no effect on the picture. The range-for keeps the list's array alive until the loop ends.
  for (const Shot& s : std::initializer_list<Shot>{
           {"mini_light", [this] { return screen(Brightness::light, true, false, 0); }, {kLiveWidth, kLiveHeight}},
           {"mini_dark", [this] { return screen(Brightness::dark, true, false, 0); }, {kLiveWidth, kLiveHeight}},
           {"mini_floating_glass_light", [this] { return screen(Brightness::light, true, true, 1); }, {kLiveWidth, kLiveHeight}},
           {"mini_floating_glass_dark", [this] { return screen(Brightness::dark, true, true, 1); }, {kLiveWidth, kLiveHeight}},
           {"mini_docked_light", [this] { return screen(Brightness::light, false, true, 2); }, {kLiveWidth, kLiveHeight}},
           {"mini_docked_dark", [this] { return screen(Brightness::dark, false, false, 3); }, {kLiveWidth, kLiveHeight}},
           {"mini_slide_light", [&] { return caught(TabAnimation::slide, Brightness::light); }, {kLiveWidth, kLiveHeight}},
           {"mini_fade_dark", [&] { return caught(TabAnimation::fade, Brightness::dark); }, {kLiveWidth, kLiveHeight}},
           {"mini_thumbs", thumbs, {200, 200}},
       }) {
    tavik::expectMatchesReference(paint(s.make(), s.size), s.name);
  }
}

}  // namespace
}  // namespace ov::testing
