/*
 * Tests the sparkle bursts at three depths: the pure curve functions, the array of shader inputs,
 * and whole bursts running on a ticker. For the last, a fake loader hands out a program whose
 * shaders record their inputs and count their fills instead of drawing. SparkleFixture supplies
 * the ticker source and a paint helper, and resets the program shared by all bursts around each
 * test.
 */
#include "app/tavik_ui/press/press_sparkle.h"

#include "toolkit/painting/canvas.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/view_tester.h"

#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>

namespace tavik {
namespace {

using namespace std::chrono_literals;

TEST(PressSparkleCurves, SegmentsAtTheirBreakpoints) {
  // Segment lengths are proportional to their weights: the ripple's breakpoints lie at 0.13 and
  // 0.40, the sparkle's (weights summing to 90) at 13/90 and 40/90.
  struct Case {
    // A radius of -1 means that row does not check it. At t = 0.75 the ripple is 1 - 0.35 / 0.6,
    // about 0.417, and the sparkle 1 - 0.3056 / 0.5556 = 0.45.
    double t, ripple, sparkle, radius;
  } cases[] = {
      {0.0, 0.0, 0.0, 0.0},
      {0.065, 0.5, 0.065 * 90 / 13, -1},
      {0.13, 1.0, 0.13 * 90 / 13, -1},
      {0.40, 1.0, 1.0, -1},
      {0.75, 1.0 - 0.35 / 0.6, 1.0 - (0.75 - 40.0 / 90) / (50.0 / 90), 1.0},
      {1.0, 0.0, 0.0, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    EXPECT_NEAR(PressSparkles::rippleAlpha(c.t), c.ripple, 1e-9);
    EXPECT_NEAR(PressSparkles::sparkleAlpha(c.t), c.sparkle, 1e-9);
    if (c.radius >= 0) {
      EXPECT_NEAR(PressSparkles::radiusScale(c.t), c.radius, 1e-9);
    }
  }
  // The radius grows along its easing over the first three quarters.
  EXPECT_GT(PressSparkles::radiusScale(0.375), 0.5);
  // 0.375 is half of the growth time, where linear growth would give exactly 0.5; a value strictly
  // between 0.5 and 1 shows that the radius grows faster at first.
  EXPECT_LT(PressSparkles::radiusScale(0.375), 1.0);
}

TEST(PressSparkleUniforms, FillTheProgramInputsInOrder) {
  const QColor c = QColor::fromRgbF(0.2f, 0.4f, 0.6f, 0.1f);
  // A 300 by 400 size has a diagonal of exactly 500, which keeps the expected radius at 250 * 2.3
  // = 575.
  const auto u = PressSparkles::uniforms(QSizeF(300, 400), QPointF(150, 200), 1.0, 500, c);
  EXPECT_FLOAT_EQ(u[0], 0.2f);
  // Alpha gets a tolerance because QColor stores channels as integers and 0.1 falls between two
  // steps, while 0.2 is hit exactly.
  EXPECT_NEAR(u[3], 0.1f, 1.0 / 255);
  EXPECT_FLOAT_EQ(u[6], 1.0f);
  EXPECT_FLOAT_EQ(u[7], 1.0f);
  EXPECT_FLOAT_EQ(u[8], 150);
  EXPECT_FLOAT_EQ(u[10], 250 * 2.3f);  // half the diagonal, times 2.3
  EXPECT_FLOAT_EQ(u[11], 1 / 300.f);
  EXPECT_FLOAT_EQ(u[14], 2.1f / 400);
  const double p = 501;  // seed + radius scale
  EXPECT_FLOAT_EQ(u[15], float(p / 1000));
  // Expected values are computed in double and narrowed to float last, so only the final rounding
  // enters the comparison.
  EXPECT_FLOAT_EQ(u[16], float(0.75 + 0.01 * p * std::cos(0.825)));
  EXPECT_FLOAT_EQ(u[21], float(1.5 - 0.0066 * p * std::sin(0.525)));
  EXPECT_FLOAT_EQ(u[22], float(std::cos(1.7 * M_PI + p * M_PI / 128)));
  EXPECT_FLOAT_EQ(u[27], float(std::sin(2.75 * M_PI + p * M_PI / 128)));
}

// A program that records the centre and the fills of its shaders.
struct RecordingShader final : tk::FragmentShader {
  // Both pointers refer to members of the program that made the shader, so the program has to
  // outlive it.
  std::array<float, 28>* last;
  int* fills;
  void setFloat(int i, float v) override { (*last)[size_t(i)] = v; }
  void fillRect(tk::Canvas&, const QRectF&) override { ++*fills; }
};
// All shaders of one program write to the same fields: fills adds up over bursts, while last holds
// only the most recently set inputs.
struct RecordingProgram final : tk::FragmentProgram {
  std::array<float, 28> last{};
  int fills = 0;
  std::unique_ptr<tk::FragmentShader> makeShader() override {
    auto s = std::make_unique<RecordingShader>();
    s->last = &last;
    s->fills = &fills;
    return s;
  }
};
// Calls ok before load() returns, so a burst can be painted right after it starts, without waiting
// for a frame.
struct ImmediateLoader final : tk::FragmentProgramLoader {
  std::shared_ptr<RecordingProgram> program = std::make_shared<RecordingProgram>();
  int loads = 0;
  bool isAvailable() const override { return true; }
  void load(const QString&, std::function<void(std::shared_ptr<tk::FragmentProgram>)> ok,
            std::function<void(const QString&)>) override {
    ++loads;
    ok(program);
  }
};

// Bursts run on a state's tickers, driven by the tester's clock.
class SparkleFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    PressSparkles::resetProgramForTesting();
    // The builder is there only to mount a state that can drive tickers; what it shows does not
    // matter.
    tester.pumpWidget(tk::make<tk::StatefulBuilder>([](tk::BuildContext&, const tk::StatefulBuilder::SetState&) -> tk::WidgetRef { return tk::make<tk::SizedBox>(1, 1); }));
    vsync = tester.find([](tk::Element& e) { return e.stateBase() != nullptr; })->stateBase();
  }
  // Tests install a loader that is local to their body, so the global pointer must be cleared
  // before the next test runs. The reset likewise keeps a recording program from reaching later
  // tests.
  void TearDown() override {
    sparkles.clear();
    tk::FragmentProgramLoader::setInstance(nullptr);
    PressSparkles::resetProgramForTesting();
  }
  void paint(QSizeF size) {
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    // Declared after the image so that it is destroyed first; a QPainter must end before its
    // device goes away.
    QPainter painter(&image);
    tk::PainterCanvas canvas(&painter, QRectF(image.rect()));
    // The surface sits at (10, 10) so that a centre given in canvas coordinates would be noticed:
    // a 100 by 50 surface must report (50, 25), not (60, 35).
    sparkles.paint(canvas, QRectF(QPointF(10, 10), size), QPointF(10, 10), QColor(0, 0, 0, 25));
  }
  // Leaves durations unchanged, which means full motion.
  static tk::Duration same(tk::Duration d) { return d; }
  tk::ViewTester tester{QSizeF(100, 100)};
  tk::StateBase* vsync = nullptr;
  // Declared last, so the bursts are destroyed before the tester whose state drives them.
  PressSparkles sparkles;
};

TEST_F(SparkleFixture, PaintingBeforeTheProgramLoadsDrawsNothingAndBurstsStillExpire) {
  sparkles.start(QPointF(5, 5), same, *vsync);  // the default loader has no programs
  EXPECT_FALSE(PressSparkles::programLoaded());
  paint(QSizeF(100, 50));
  tester.pump();
  // Time counts from the frame above: at 600 ms the burst is still alive, and 20 ms more takes it
  // past its end.
  tester.pump(600ms);
  EXPECT_FALSE(sparkles.isEmpty());
  tester.pump(20ms);
  EXPECT_TRUE(sparkles.isEmpty()) << "gone after 617 ms";
}

TEST_F(SparkleFixture, BurstsPaintThroughTheProgramAndLoadItOnce) {
  ImmediateLoader loader;
  tk::FragmentProgramLoader::setInstance(&loader);
  sparkles.start(std::nullopt, same, *vsync);
  sparkles.start(QPointF(0, 0), same, *vsync);
  EXPECT_EQ(loader.loads, 1);
  paint(QSizeF(100, 50));
  EXPECT_EQ(loader.program->fills, 2);
  // A burst without origin (keyboard) is centred; its centre is in the surface's coordinates.
  sparkles.clear();
  sparkles.start(std::nullopt, same, *vsync);
  tester.pump();
  tester.pump(300ms);
  paint(QSizeF(100, 50));
  EXPECT_FLOAT_EQ(loader.program->last[8], 50);
  EXPECT_FLOAT_EQ(loader.program->last[9], 25);
  // A zero-sized surface draws no burst.
  const int fills = loader.program->fills;
  paint(QSizeF(0, 50));
  EXPECT_EQ(loader.program->fills, fills);
}

TEST_F(SparkleFixture, AnOriginDriftsToTheCentreByHalfGrowth) {
  ImmediateLoader loader;
  tk::FragmentProgramLoader::setInstance(&loader);
  sparkles.start(QPointF(10, 10), same, *vsync);
  paint(QSizeF(100, 50));
  EXPECT_FLOAT_EQ(loader.program->last[8], 10);
  EXPECT_FLOAT_EQ(loader.program->last[9], 10);
  tester.pump();
  // 400 of 617 ms is about 0.65 of the burst, and the radius has already passed half its size at
  // 0.375.
  tester.pump(400ms);  // radius scale past 0.5
  paint(QSizeF(100, 50));
  EXPECT_FLOAT_EQ(loader.program->last[8], 50);
  EXPECT_FLOAT_EQ(loader.program->last[9], 25);
}

TEST_F(SparkleFixture, ClearNotifiesOnceAndOnlyWhenThereWereBursts) {
  int notified = 0;
  sparkles.addListener([&] { ++notified; });
  sparkles.clear();
  EXPECT_EQ(notified, 0);
  sparkles.start(std::nullopt, same, *vsync);
  sparkles.start(std::nullopt, same, *vsync);
  // Starting may notify too, so the count is reset to measure clear() alone.
  notified = 0;
  sparkles.clear();
  EXPECT_EQ(notified, 1);
  EXPECT_TRUE(sparkles.isEmpty());
}

TEST_F(SparkleFixture, WithoutMotionABurstEndsAtOnce) {
  // Maps every duration to zero, so the first frame already finds the burst finished.
  sparkles.start(std::nullopt, [](tk::Duration) { return tk::Duration(0); }, *vsync);
  tester.pump();
  EXPECT_TRUE(sparkles.isEmpty());
}

}  // namespace
}  // namespace tavik
