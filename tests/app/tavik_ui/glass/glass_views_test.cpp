// The glass views in a real view: pictures of glass over content and of the frost fallback,
// the press glow, the host switch, the fade, the veil and the shared program's waiting set.
#include "../shapes/reference_image.h"
#include "glass_scene.h"
#include "app/tavik_ui/glass/glass_pane.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

using namespace std::chrono_literals;

// Mounts glass panes over striped content and inspects both the rendered pictures and the render
// objects behind them. The helpers build the whole tree anew for each pump, and this key marks the
// pane so that its render object can be found and carries its press state from one pump to the
// next. Time moves only when a test pumps a duration, which makes the glow's rise and fall
// repeatable. The last tests drive the fade, the veil and the program's waiting list directly, the
// latter through a loader that finishes on demand.
const tk::KeyRef kPane = tk::valueKey(QStringLiteral("pane"));

// Four stripes and a bar under two panes.
tk::WidgetRef scene(bool hosted, std::function<tk::WidgetRef(const ColorScheme&)> first,
                    std::function<tk::WidgetRef(const ColorScheme&)> second = nullptr) {
  using glass_scene::at;
  // The stripes are 4 * 30 = 120 high, the height of the 200 by 120 view the tests use. The first
  // pane spans y 20 to 80 and so crosses three of them, which gives the glass colour edges to work
  // on.
  const ThemeDataRef theme = ThemeData::create();
  std::vector<tk::WidgetRef> children{tk::Positioned::fill(glass_scene::stripes()),
                                      at(16, 20, 120, 60, first(theme->colorScheme))};
  // Added last, so it lies on top; it overlaps the first pane in x 100 to 136 and y 50 to 80,
  // which puts glass over glass in the picture.
  if (second) children.push_back(at(100, 50, 90, 50, second(theme->colorScheme)));
  return tk::make<Theme>(theme, tk::make<LiquidGlassHost>(hosted, tk::make<tk::Stack>(children)));
}

// The key is fixed, so a tree may hold only one pane made here; a second pane has to be built by
// hand, as the picture test does.
tk::WidgetRef glass(LiquidGlassStyle style, std::optional<double> radius = 16) {
  // A child that takes the pointer, as a button's content does.
  auto content = tk::make<tk::Listener>(tk::SizedBox::expand());
  content->behavior = tk::HitTestBehavior::opaque;
  auto g = tk::make<LiquidGlass>(std::move(style), content, kPane);
  // A null radius leaves borderRadius unset, which is not the same as a radius of 0.
  g->borderRadius = radius ? std::optional(tk::BorderRadius::circular(*radius)) : std::nullopt;
  return g;
}

TEST(GlassPictureTest, GlassOverContentAndItsFrostFallback) {
  struct Case {
    const char* reference;
    bool hosted;
  };
  for (const Case c : {Case{"glass_over_content", true}, Case{"glass_frost_fallback", false}}) {
    SCOPED_TRACE(c.reference);
    // A new view per case, so no capture from the hosted picture can reach the frost one.
    tk::ViewTester tester(QSizeF(200, 120));
    tester.pumpWidget(scene(
        c.hosted, [](const ColorScheme& s) { return glass(LiquidGlassStyle::regular(s)); },
        [](const ColorScheme& s) {
          auto g = tk::make<LiquidGlass>(LiquidGlassStyle::menu(s), tk::SizedBox::expand());
          g->borderRadius = tk::BorderRadius::circular(12);
          g->shadows = menuShadows(s);
          return g;
        }));
    expectMatchesReference(tester.render(), c.reference);
  }
}

TEST(GlassViewTest, PressGlowRisesQuicklyAndDrainsSlowlyWhileWidening) {
  tk::ViewTester tester(QSizeF(200, 120));
  auto pump = [&](bool pressed) {
    // The press is set on the widget here, without a pointer; the pointer's part is tested
    // separately.
    tester.pumpWidget(scene(true, [pressed](const ColorScheme& s) {
      auto g = tk::make<LiquidGlass>(LiquidGlassStyle::regular(s), tk::SizedBox::expand(), kPane);
      g->pressed = pressed;
      return g;
    }));
  };
  // The box is looked up on each use because a pump may replace it. The cast is unchecked, so the
  // key must stay on a LiquidGlass.
  auto box = [&] { return static_cast<RenderLiquidGlass*>(tester.renderBoxOf(kPane)); };
  pump(false);
  EXPECT_EQ(box()->press(), 0);
  pump(true);
  tester.pump(60ms);
  EXPECT_GT(box()->press(), 0.2);
  EXPECT_LT(box()->press(), 1);
  // 130 ms in all: the rise has to be complete by now, and to land on exactly 1.
  tester.pump(70ms);
  EXPECT_EQ(box()->press(), 1);
  EXPECT_FALSE(box()->fading());
  const double height = 60;
  // The radius at full press follows the pane's height of 60: 60 / 1.414 is about 42.4.
  EXPECT_NEAR(box()->currentGlow().radius, height / std::sqrt(2.0), 1e-9);
  EXPECT_NEAR(box()->currentGlow().strength, 0.16, 1e-9);
  pump(false);
  // Fading starts with the release itself, before any time has passed.
  EXPECT_TRUE(box()->fading());
  tester.pump(200ms);
  EXPECT_GT(box()->press(), 0);
  const LiquidGlassGlow draining = box()->currentGlow();
  // While draining the glow grows wider as it gets weaker, so it spreads out instead of shrinking
  // back.
  EXPECT_GT(draining.radius, height / std::sqrt(2.0));
  EXPECT_LT(draining.strength, 0.16);
  // 400 ms after the release the glow must be gone, against at most 130 ms for the rise.
  tester.pump(200ms);
  EXPECT_EQ(box()->press(), 0);
}

TEST(GlassViewTest, PointerPositionCentresTheGlowUntilThePressDrains) {
  tk::ViewTester tester(QSizeF(200, 120));
  tester.pumpWidget(scene(true, [](const ColorScheme& s) { return glass(LiquidGlassStyle::regular(s)); }));
  auto* box = static_cast<RenderLiquidGlass*>(tester.renderBoxOf(kPane));
  // With no pointer yet the glow sits at the middle of the 120 by 60 pane.
  EXPECT_EQ(box->currentGlow().center, QPointF(60, 30));
  tk::PointerTester mouse(tester);
  // The pointer works in view coordinates while pressPoint is local to the pane, hence the
  // conversion.
  mouse.down(box->localToGlobal(QPointF(10, 12)));
  EXPECT_EQ(box->pressPoint(), QPointF(10, 12));
  // No time is pumped between down and up, so the press never leaves 0 and there is no drain to
  // wait for.
  mouse.up();
  EXPECT_FALSE(box->pressPoint());  // press 0: forgotten
}

TEST(GlassViewTest, HostSwitchDecidesBetweenCaptureAndFrost) {
  tk::ViewTester tester(QSizeF(200, 120));
  auto pump = [&](bool hosted) {
    tester.pumpWidget(scene(hosted, [](const ColorScheme& s) { return glass(LiquidGlassStyle::regular(s)); }));
  };
  auto layer = [&] { return static_cast<RenderLiquidGlass*>(tester.renderBoxOf(kPane))->pane().layer(); };
  pump(true);
  // The layer's generation and picture are settled by painting, so each switch is rendered before
  // it is checked.
  tester.render();
  EXPECT_EQ(layer()->generation, glassCaptureGeneration());
  EXPECT_TRUE(layer()->heldPicture());
  pump(false);
  tester.render();
  // A layer that carries the current generation took part in the latest capture; a frosted pane
  // must not match it, and must let go of the picture it held.
  EXPECT_NE(layer()->generation, glassCaptureGeneration());
  EXPECT_FALSE(layer()->heldPicture());
  pump(true);
  tester.render();
  EXPECT_EQ(layer()->generation, glassCaptureGeneration());
}

TEST(GlassViewTest, FadeAlphaDecidesPaintAndSemantics) {
  struct Case {
    double opacity;
    int alpha;
  };
  // Opacity is clamped to 0..1 and rounded to 8 bits: 0.002 * 255 = 0.51 gives 1, 0.001 * 255 =
  // 0.255 gives 0, and 127.5 gives 128. Visibility follows the rounded alpha, so 0.001 counts as
  // hidden although it is above zero.
  for (const Case c : {Case{0.002, 1}, Case{0.001, 0}, Case{-1, 0}, Case{3, 255}, Case{0.5, 128}}) {
    SCOPED_TRACE(c.opacity);
    RenderLiquidGlassFade fade(tk::constantAnimation(c.opacity));
    EXPECT_EQ(fade.alpha(), c.alpha);
    EXPECT_EQ(fade.visible(), c.alpha > 0);
  }
}

TEST(GlassViewTest, VeilAddsItsLayerOnlyOnceItHasColour) {
  tk::ViewTester tester(QSizeF(100, 100));
  const tk::KeyRef key = tk::valueKey(QStringLiteral("veil"));
  auto pump = [&](QColor c) {
    tester.pumpWidget(tk::make<LiquidGlassVeil>(tk::constantAnimation(c), tk::make<tk::SizedBox>(50, 50, nullptr, key)));
  };
  pump(Qt::transparent);
  auto veil = [&] {
    // The key is on the child, so the veil is found by climbing its parents; running out of
    // parents yields null, which the ASSERT below catches.
    tk::RenderObject* r = tester.renderBoxOf(key);
    while (r && !dynamic_cast<RenderLiquidGlassVeil*>(r)) r = r->parent();
    return static_cast<RenderLiquidGlassVeil*>(r);
  };
  ASSERT_TRUE(veil());
  EXPECT_FALSE(veil()->hasVeilLayer());
  pump(QColor(0, 0, 0, 90));
  EXPECT_TRUE(veil()->hasVeilLayer());
}

// A loader that holds the load until the test finishes it.
struct HeldLoader final : tk::FragmentProgramLoader {
  std::function<void(std::shared_ptr<tk::FragmentProgram>)> finish;
  bool isAvailable() const override { return true; }
  void load(const QString&, std::function<void(std::shared_ptr<tk::FragmentProgram>)> onLoaded,
            std::function<void(const QString&)>) override {
    // Only the latest load is held, and its error callback is dropped, so a test can finish a load
    // but not fail it.
    finish = std::move(onLoaded);
  }
};

TEST(GlassProgramTest, ADisposedPaneIsNotCalledWhenTheProgramArrives) {
  HeldLoader loader;
  tk::FragmentProgramLoader::setInstance(&loader);
  // The program and its waiting list are shared by the whole process, so the test clears them
  // after putting its loader in and again at the end.
  GlassProgram::resetForTesting();
  int kept = 0, disposed = 0;
  // Only the addresses matter: they identify who is waiting, and stay distinct although both
  // values are 0.
  const int a = 0, b = 0;
  // False means not ready yet: the callback is kept and called when the program arrives.
  EXPECT_FALSE(GlassProgram::request(&a, [&] { ++kept; }));
  EXPECT_FALSE(GlassProgram::request(&b, [&] { ++disposed; }));
  EXPECT_EQ(GlassProgram::waitingCount(), 2u);
  GlassProgram::forget(&b);
  ASSERT_TRUE(loader.finish);
  loader.finish(std::make_shared<tk::FragmentProgram>());
  EXPECT_EQ(kept, 1);
  EXPECT_EQ(disposed, 0);
  // Once the program is there a request answers true at once.
  EXPECT_TRUE(GlassProgram::request(&a, [] {}));
  // The loader is a local, so the shared pointer to it must be taken back before the test returns.
  tk::FragmentProgramLoader::setInstance(nullptr);
  GlassProgram::resetForTesting();
  // The raster renderer runs no programs: none is ever handed out or waited for.
  EXPECT_FALSE(GlassProgram::request(&a, [] {}));
  EXPECT_EQ(GlassProgram::waitingCount(), 0u);
}

}  // namespace
}  // namespace tavik
