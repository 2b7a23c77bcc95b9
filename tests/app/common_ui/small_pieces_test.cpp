/*
 * Tests a set of small, mostly unrelated interface pieces: delay colours, two inherited scopes,
 * the system text scale, the morphing play and pause glyph, and a pan recognizer that claims its
 * pointer at once. The scopes and scales are tested with tiny reader widgets, which copy what they
 * find in their context into variables of the test during build. A test therefore changes an
 * input, pumps a frame and then looks at those variables.
 */
#include "app/common/ui/small_pieces.h"

#include "app/common/ui/app_glyphs.h"
#include "app/providers/app_state.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/app_root/view_scope.h"
#include "app/tavik_ui/hct/kit_colors.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "tests/app/managers/manager_fixture.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace ov::testing {
namespace {

TEST(DelayColor, FailuresAreErrorsAndSlowDelaysWarnings) {
  const tavik::ColorScheme scheme = tavik::ThemeData::create({.brightness = tk::Brightness::light})->colorScheme;
  const QColor success = tavik::ColorSchemeExtension::success(scheme), warning = tavik::ColorSchemeExtension::warning(scheme);
  // The rows on both sides of the limit pin it down: 599 is still a success and 600 already a
  // warning. Zero counts as a success, and -1 stands for a failure.
  const std::pair<int, QColor> cases[] = {{-1, scheme.error}, {0, success}, {599, success}, {600, warning}, {5000, warning}};
  for (const auto& [delay, colour] : cases) EXPECT_EQ(DelayColorScheme::delayColor(scheme, delay), colour) << delay;
}

// Counts its builds and reads the id.
class IdReader final : public tk::StatelessWidget {
 public:
  explicit IdReader(int* builds, std::optional<qint64>* seen) : builds(builds), seen(seen) {}
  int* builds;
  std::optional<qint64>* seen;
  tk::WidgetRef build(tk::BuildContext& context) const override {
    // Build is const, so the counter and the value are reached through pointers that the test
    // owns.
    ++*builds;
    *seen = ProfileIdProvider::of(context);
    return tk::make<tk::SizedBox>(0.0, 0.0);
  }
};

TEST(ProfileIdProvider, DependantsRebuildOnlyWhenTheIdChanges) {
  tk::ViewTester tester;
  int builds = 0;
  std::optional<qint64> seen;
  // One reader instance: only the scope's notification rebuilds it.
  auto reader = tk::make<IdReader>(&builds, &seen);
  tester.pumpWidget(reader);
  EXPECT_EQ(seen, std::nullopt);
  // The pump without a provider was build 1. Placing the reader under a provider with 7 makes
  // build 2, repeating 7 adds none because the reader is the same instance and the id is equal,
  // and 8 makes build 3.
  for (const auto& [id, expectedBuilds] : {std::pair<qint64, int>{7, 2}, {7, 2}, {8, 3}}) {
    tester.pumpWidget(tk::make<ProfileIdProvider>(id, reader));
    EXPECT_EQ(seen, std::optional<qint64>(id));
    EXPECT_EQ(builds, expectedBuilds) << id;
  }
}

// The vertices of every shape of the glyph, in order.
std::vector<std::vector<QPointF>> verticesOf(const Glyph& glyph) {
  std::vector<std::vector<QPointF>> shapes;
  for (const GlyphShape& shape : glyph.shapes) {
    const GlyphPolyline* line = shape.as<GlyphPolyline>();
    // The function returns a value, which rules out fatal assertions. A shape of another kind is
    // reported and skipped, and the caller's count check then stops the test.
    EXPECT_NE(line, nullptr);
    if (!line) continue;
    EXPECT_TRUE(line->closed);
    EXPECT_EQ(line->role, GlyphRole::body);
    std::vector<QPointF> points;
    for (const GlyphVertex& v : line->vertices) {
      EXPECT_DOUBLE_EQ(v.radius, 1.2);
      points.emplace_back(v.x, v.y);
    }
    shapes.push_back(points);
  }
  return shapes;
}

QPointF turnedAboutCentre(QPointF p, double degrees) {
  // The glyph's centre is (12, 12). As an example, (18, 12) turned by 90 degrees has dx = 6 and dy
  // = 0, which gives (12, 18).
  const double a = degrees * std::numbers::pi / 180, dx = p.x() - 12, dy = p.y() - 12;
  return {12 + dx * std::cos(a) - dy * std::sin(a), 12 + dx * std::sin(a) + dy * std::cos(a)};
}

TEST(PlayPauseGlyph, MorphsFromTheTriangleToTurnedBarsAndKeepsTurningPastTheEnd) {
  struct Case {
    double t;
    double degrees;
    // The outline before the turn; the turn itself is 90 degrees times t, so 1.1 gives 99. At 0
    // there is one triangle, afterwards two outlines of four points. At 0.5 each point is midway
    // between its triangle and bar positions: x goes from 8.3 to 5.9 and stands at 7.1, and the
    // tip's y goes from 12 to 6.9 and stands at 9.45.
    std::vector<std::vector<QPointF>> unturned;
  } cases[] = {
      {0, 0, {{{8.3, 5.6}, {18.8, 12.0}, {8.3, 18.4}}}},
      {0.5, 45, {{{7.1, 6.25}, {18.45, 9.45}, {18.45, 10.55}, {7.1, 10.55}}, {{7.1, 13.45}, {18.45, 13.45}, {18.45, 14.55}, {7.1, 17.75}}}},
      // The morph has ended; only the turn goes on.
      {1.1, 99, {{{5.9, 6.9}, {18.1, 6.9}, {18.1, 9.1}, {5.9, 9.1}}, {{5.9, 14.9}, {18.1, 14.9}, {18.1, 17.1}, {5.9, 17.1}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    EXPECT_FALSE(AppGlyphs::playPause(c.t).matchTextDirection);
    const auto shapes = verticesOf(AppGlyphs::playPause(c.t));
    // Both size checks are fatal because the loops below index the expected lists with the same
    // positions.
    ASSERT_EQ(shapes.size(), c.unturned.size());
    for (size_t s = 0; s < shapes.size(); ++s) {
      ASSERT_EQ(shapes[s].size(), c.unturned[s].size());
      for (size_t v = 0; v < shapes[s].size(); ++v) {
        const QPointF expected = turnedAboutCentre(c.unturned[s][v], c.degrees);
        // Compared with a tolerance, since sine and cosine leave rounding errors in the turned
        // points.
        EXPECT_NEAR(shapes[s][v].x(), expected.x(), 1e-9) << s << "/" << v;
        EXPECT_NEAR(shapes[s][v].y(), expected.y(), 1e-9) << s << "/" << v;
      }
    }
  }
}

// Reads the text scales where it stands.
class ScaleReader final : public tk::StatelessWidget {
 public:
  ScaleReader(double* system, double* shown) : system(system), shown(shown) {}
  // `system` gets the factor of the platform, `shown` the one that the texts at this place really
  // use.
  double *system, *shown;
  tk::WidgetRef build(tk::BuildContext& context) const override {
    *system = systemTextScaleOf(context);
    *shown = tk::MediaQuery::textScalerOf(context).factor;
    return tk::make<tk::SizedBox>(0.0, 0.0);
  }
};

TEST(SystemTextScale, IsThePlatformsFactorNotTheOneTheAppChose) {
  tk::ViewTester tester;
  double system = 0, shown = 0;
  auto app = [&](std::optional<double> chosen) {
    auto root = tk::make<tavik::TavikApp>(tavik::ThemeData::create({}));
    root->home = tk::make<ScaleReader>(&system, &shown);
    // Without a chosen factor the platform's own one is shown, as the first case expects.
    root->textScaleFactor = chosen;
    return root;
  };
  // The last two cases change only the platform's factor: the shown one stays at 2.0, while the
  // system one follows from 1.5 to 1.25.
  struct Case {
    double platform;
    std::optional<double> chosen;
    double shown;
  } cases[] = {{1.0, std::nullopt, 1.0}, {1.5, 2.0, 2.0}, {1.25, 2.0, 2.0}};
  for (const Case& c : cases) {
    tk::MediaQueryData media = tester.mediaData();
    media.textScaler = tk::TextScaler::linear(c.platform);
    tester.setMediaData(media);
    tester.pumpWidget(app(c.chosen));
    tester.pumpAndSettle();
    EXPECT_EQ(system, c.platform) << c.platform;
    EXPECT_EQ(shown, c.shown) << c.platform;
  }
  // Outside the app root: the media data's own factor.
  tester.pumpWidget(tk::make<ScaleReader>(&system, &shown));
  // 1.25 is left in the tester's media data by the last case of the loop.
  EXPECT_EQ(system, 1.25);
}

// Copies of the scope's values, so that the test can read them after the build without holding on
// to the scope.
struct SeenScope {
  QSizeF size;
  bool isMobile = false;
  QSizeF windowControls;
};

// Reads the view scope where it stands.
class ScopeReader final : public tk::StatelessWidget {
 public:
  explicit ScopeReader(std::optional<SeenScope>* seen, double* topPadding) : seen(seen), topPadding(topPadding) {}
  std::optional<SeenScope>* seen;
  double* topPadding;
  tk::WidgetRef build(tk::BuildContext& context) const override {
    // The results of these two calls are dropped; the point is only that the lookups run here.
    tavik::ViewScope::isMobileOf(context);
    tavik::ViewScope::listInsetsOf(context);
    // Without a scope the earlier value stays, so an empty optional at the start means that none
    // has been seen yet.
    if (const tavik::ViewScope* scope = tavik::ViewScope::maybeOf(context))
      *seen = SeenScope{scope->size, scope->isMobile, scope->windowControls};
    *topPadding = tk::MediaQuery::paddingOf(context).top;
    return tk::make<tk::SizedBox>(0.0, 0.0);
  }
};

class AppViewScopeTest : public ManagerFixture {};

TEST_F(AppViewScopeTest, PublishesTheAppStatesViewAndCapsAHugeTopPadding) {
  std::optional<SeenScope> seen;
  // A negative start value cannot be mistaken for a padding that was read.
  double top = -1;
  auto reader = tk::make<ScopeReader>(&seen, &top);
  // Mounted first: the scope's watch keeps the view size alive.
  tester.pumpWidget(tk::make<AppViewScope>(reader));
  container().notifier(viewSizeProvider).setValue(QSizeF(1000, 700));
  tester.pump();
  // Fatal, because the lines below dereference the optional.
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->size, QSizeF(1000, 700));
  EXPECT_FALSE(seen->isMobile);
  EXPECT_EQ(seen->windowControls, QSizeF(0, 0));

  container().notifier(viewSizeProvider).setValue(QSizeF(500, 700));
  // The reader is still the same instance and nothing is mounted again, so the new values can
  // reach it only through the scope.
  tester.pump();
  EXPECT_EQ(seen->size, QSizeF(500, 700));
  EXPECT_TRUE(seen->isMobile);

  // The tester's view is 300 high: above 90 the system's top padding is replaced by 20.
  for (const auto& [padding, shown] : {std::pair{24.0, 24.0}, {90.0, 90.0}, {91.0, 20.0}}) {
    // Only the top padding is changed on a copy of the current media data. 90 itself passes
    // through unchanged, and 91 is the first tested value that is replaced.
    tk::MediaQueryData media = tester.mediaData();
    media.padding.top = padding;
    tester.setMediaData(media);
    tester.pump();
    EXPECT_EQ(top, shown) << padding;
  }
}

// A finger that goes down on the pan and moves straight down: a plain pan loses the pointer to the
// outer vertical drag, which claims it at a shorter slop; the immediate pan has it from the down.
TEST_F(AppViewScopeTest, TheImmediatePanWinsItsPointerBeforeAnyMoveAgainstAnOuterDrag) {
  struct Case {
    const char* name;
    bool immediate;
    bool panStartsAtDown;
    bool outerDrags;
  } cases[] = {{"immediate", true, true, false}, {"plain pan", false, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int panStarts = 0, outerStarts = 0;
    // The callback takes the common drag base class, so both kinds of recognizer are set up and
    // counted in the same way.
    auto count = [&panStarts](tk::DragGestureRecognizer& r) { r.onStart = [&panStarts](const tk::DragStartDetails&) { ++panStarts; }; };
    std::vector<tk::GestureRecognizerFactory> gestures;
    if (c.immediate)
      gestures.push_back(tk::recognizerFactory<_ImmediatePanGestureRecognizer>(count));
    else
      gestures.push_back(tk::recognizerFactory<tk::PanGestureRecognizer>(count));
    auto inner = tk::make<tk::RawGestureDetector>(gestures, tk::make<tk::SizedBox>(100.0, 100.0));
    // An empty box is never hit itself: the pan's area takes the pointer.
    inner->behavior = tk::HitTestBehavior::opaque;
    auto outer = tk::make<tk::GestureDetector>(tk::make<tk::Center>(inner));
    // The outer detector covers the inner one, so both recognizers compete for the same finger.
    outer->onVerticalDragStart = [&outerStarts](const tk::DragStartDetails&) { ++outerStarts; };
    tester.pumpWidget(outer);
    tk::PointerTester pointer(tester, tk::PointerDeviceKind::touch);
    // Has to fall inside the centred box of 100 by 100, or the inner recognizer would never see
    // the pointer.
    const QPointF centre(200, 150);
    pointer.down(centre);
    // Checked before the first move, as this is where the two recognizers differ.
    EXPECT_EQ(panStarts > 0, c.panStartsAtDown);
    // Eight steps of 5 take the finger 40 down. Small steps let the shorter slop be passed first,
    // where one big jump could pass both together.
    for (int step = 1; step <= 8; ++step) pointer.moveTo(centre + QPointF(0, 5.0 * step));
    pointer.up();
    tester.pumpAndSettle();
    // Exactly one side may win, so the two counts are always 1 and 0 or the reverse.
    EXPECT_EQ(panStarts, c.outerDrags ? 0 : 1);
    EXPECT_EQ(outerStarts, c.outerDrags ? 1 : 0);
  }
}

}  // namespace
}  // namespace ov::testing
