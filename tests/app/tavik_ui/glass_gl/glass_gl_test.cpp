// Fragment programs through the offscreen OpenGL loader: what reaches a program and how its
// output lands on the canvas, load failures, and the kit's glass drawn by its program.
#include "../glass/glass_scene.h"
#include "../shapes/reference_image.h"
#include "app/tavik_ui/glass/glass_pane.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/host/gl_fragment_program.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/view_tester.h"

#include <QCoreApplication>
#include <QPainter>
#include <gtest/gtest.h>

namespace tavik {
namespace {

class GlFixture : public ::testing::Test {
 protected:
  // Made and ended inside the gui application's life, as the context needs.
  static void SetUpTestSuite() { loader = new tk::GlFragmentProgramLoader(); }
  static void TearDownTestSuite() {
    delete loader;
    loader = nullptr;
  }
  void SetUp() override {
    if (!loader->makeContext()) GTEST_SKIP() << "no OpenGL context can be made here";
  }
  static tk::GlFragmentProgramLoader* loader;
};
tk::GlFragmentProgramLoader* GlFixture::loader = nullptr;

// Left of x = 30 the three inputs as a colour; right of it the image laid on (30, 10)–(50, 30).
const char* kProbe = R"(
uniform float tkFloats[3];
uniform sampler2D tkSampler0;
varying vec2 tkPosition;
void main() {
  if (tkPosition.x < 30.0) gl_FragColor = vec4(tkFloats[0], tkFloats[1], tkFloats[2], 1.0);
  else gl_FragColor = texture2D(tkSampler0, (tkPosition - vec2(30.0, 10.0)) / 20.0);
}
)";

TEST_F(GlFixture, InputsAndImagesReachTheProgramAndItsOutputLandsTheRightWayUp) {
  QString error;
  const auto program = loader->compile(QString::fromLatin1(kProbe), &error);
  ASSERT_TRUE(program) << error.toStdString();
  // The image: red above, blue below, with a green top-left texel block.
  QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::blue);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) image.setPixelColor(x, y, x < 5 && y < 5 ? Qt::green : Qt::red);
  for (const double ratio : {1.0, 2.0}) {
    SCOPED_TRACE(ratio);
    auto shader = program->makeShader();
    ASSERT_TRUE(shader);
    shader->setFloat(0, 0.2f);
    shader->setFloat(1, 0.4f);
    shader->setFloat(2, 0.6f);
    shader->setFloat(7, 1.0f);  // beyond what the program declares: ignored
    shader->setImage(0, image);
    shader->setPixelRatio(ratio);
    QImage out(int(60 * ratio), int(40 * ratio), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::white);
    {
      QPainter painter(&out);
      tk::PainterCanvas canvas(&painter);
      canvas.scale(ratio, ratio);
      shader->fillRect(canvas, QRectF(10, 10, 40, 20));
    }
    auto at = [&](double x, double y) { return out.pixelColor(int(x * ratio), int(y * ratio)); };
    EXPECT_EQ(at(5, 5), QColor(Qt::white)) << "nothing outside the rectangle";
    EXPECT_EQ(at(55, 20), QColor(Qt::white));
    const QColor inputs = at(20, 20);
    EXPECT_NEAR(inputs.redF(), 0.2, 0.01);
    EXPECT_NEAR(inputs.greenF(), 0.4, 0.01);
    EXPECT_NEAR(inputs.blueF(), 0.6, 0.01);
    EXPECT_EQ(at(31, 11), QColor(Qt::green)) << "the image's first row is its top";
    EXPECT_EQ(at(45, 14), QColor(Qt::red));
    EXPECT_EQ(at(45, 28), QColor(Qt::blue));
  }
}

TEST_F(GlFixture, LoadsDeliverOnTheEventLoopAndFailuresSayWhy) {
  struct Case {
    const char* asset;
    bool loads;
    const char* said;  // part of the error
  };
  for (const Case c : {Case{"packages/tavik_ui/shaders/liquid_glass.frag", true, ""},
                       Case{"packages/tavik_ui/shaders/missing.frag", false, "no program asset"}}) {
    SCOPED_TRACE(c.asset);
    int loaded = 0, failed = 0;
    QString error;
    loader->load(
        QString::fromLatin1(c.asset), [&](std::shared_ptr<tk::FragmentProgram> p) { loaded += p ? 1 : 0; },
        [&](const QString& e) {
          ++failed;
          error = e;
        });
    EXPECT_EQ(loaded + failed, 0) << "nothing arrives while the caller is still painting";
    QCoreApplication::processEvents();
    EXPECT_EQ(loaded, c.loads ? 1 : 0);
    EXPECT_EQ(failed, c.loads ? 0 : 1);
    EXPECT_TRUE(error.contains(QLatin1String(c.said))) << error.toStdString();
  }
  QString error;
  EXPECT_FALSE(loader->compile(QStringLiteral("void main() { gl_FragColor = nothing; }"), &error));
  EXPECT_FALSE(error.isEmpty()) << "the driver's compile log is handed on";
}

// A driver's context costs tens of MiB: asking whether programs may run never makes it; the
// first program asked for does, where one can be made, and a failed try is remembered.
TEST(GlLoaderTest, TheContextIsMadeByTheFirstProgramNotByAvailabilityChecks) {
  tk::GlFragmentProgramLoader loader;
  EXPECT_TRUE(loader.isAvailable());
  EXPECT_FALSE(loader.hasContext());
  int loaded = 0, failed = 0;
  const auto load = [&](const char* asset) {
    loader.load(
        QString::fromLatin1(asset), [&](std::shared_ptr<tk::FragmentProgram>) { ++loaded; }, [&](const QString&) { ++failed; });
    QCoreApplication::processEvents();
  };
  // No asset, no program: nothing to make a context for.
  load("packages/tavik_ui/shaders/missing.frag");
  EXPECT_EQ(failed, 1);
  EXPECT_FALSE(loader.hasContext());
  EXPECT_TRUE(loader.isAvailable());
  load("packages/tavik_ui/shaders/liquid_glass.frag");
  const bool made = loader.hasContext();
  EXPECT_EQ(loaded, made ? 1 : 0);
  EXPECT_EQ(failed, made ? 1 : 2);
  // After the try the answer is the context's.
  EXPECT_EQ(loader.isAvailable(), made);
  EXPECT_EQ(loader.makeContext(), made);
  EXPECT_EQ(loader.renderer().isEmpty(), !made);
}

const tk::KeyRef kPane = tk::valueKey(QStringLiteral("pane"));

// Stripes under a regular pane and a lens.
tk::WidgetRef glassScene() {
  using glass_scene::at;
  const ThemeDataRef theme = ThemeData::create();
  auto regular = tk::make<LiquidGlass>(LiquidGlassStyle::regular(theme->colorScheme), tk::SizedBox::expand(), kPane);
  regular->borderRadius = tk::BorderRadius::circular(16);
  auto lens = tk::make<LiquidGlass>(LiquidGlassStyle::lens(theme->colorScheme), tk::SizedBox::expand());
  std::vector<tk::WidgetRef> children{tk::Positioned::fill(glass_scene::stripes()), at(16, 20, 120, 60, regular),
                                      at(130, 40, 56, 56, lens)};
  return tk::make<Theme>(theme, tk::make<LiquidGlassHost>(true, tk::make<tk::Stack>(children)));
}

TEST_F(GlFixture, GlassTakesItsProgramOnceLoadedAndDrawsThroughIt) {
  tk::FragmentProgramLoader::setInstance(loader);
  GlassProgram::resetForTesting();
  tk::ViewTester tester(QSizeF(200, 120));
  tester.pumpWidget(glassScene());
  const QImage before = tester.render();
  EXPECT_EQ(GlassProgram::waitingCount(), 2u) << "both panes wait for the program";
  QCoreApplication::processEvents();
  tester.pump();
  const QImage after = tester.render();
  EXPECT_EQ(GlassProgram::waitingCount(), 0u);
  auto* glass = dynamic_cast<RenderLiquidGlass*>(tester.renderBoxOf(kPane));
  ASSERT_TRUE(glass);
  ASSERT_TRUE(glass->pane().layer());
  EXPECT_TRUE(glass->pane().layer()->program) << "the pane was repainted with the program";
  EXPECT_NE(before, after) << "the program's drawing replaced the frost from the capture";
  expectMatchesReference(after, "glass_program_over_content");
  tk::FragmentProgramLoader::setInstance(nullptr);
  GlassProgram::resetForTesting();
}

}  // namespace
}  // namespace tavik
