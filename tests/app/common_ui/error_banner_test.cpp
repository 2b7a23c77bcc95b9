/*
 * Mounts the error banner in a themed app and drives it through a shared notifier, so that a
 * message can appear and vanish without the banner being rebuilt from scratch. The tests measure
 * the banner through a global key and read its text from the semantics tree, at chosen moments of
 * the animation. Reference pictures cover both themes.
 */
#include "app/common/ui/error_banner.h"

#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"
#include "toolkit/rendering/box.h"
#include "toolkit/rendering/semantics.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace ov::testing {
namespace {

class ErrorBannerTest : public ::testing::Test {
 protected:
  // The banner at the top of a 400 wide column, in the app root's theme. The root is mounted
  // once per brightness and the message changed through a notifier: a new root with another
  // home would keep its navigator and with it the first home.
  void show(std::optional<QString> message, tk::Brightness brightness = tk::Brightness::light) {
    if (!mounted || *mounted != brightness) {
      // Pumping an empty box first takes the old root down, so the next one starts with its own
      // navigator and home.
      tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
      // The notifier is set before the tree is built, so the first frame already has this message
      // and no stale one from the previous brightness.
      shown->setValue(message);
      auto home = tk::make<tk::ValueListenableBuilder<std::optional<QString>>>(
          shown, [this](tk::BuildContext&, const std::optional<QString>& m, const tk::WidgetRef&) -> tk::WidgetRef {
            // The stretched column gives the banner the full 400 width even when it has no height.
            auto column = tk::make<tk::Column>(std::vector<tk::WidgetRef>{tk::make<ErrorBanner>(m, key)});
            column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
            return column;
          });
      auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create({.brightness = brightness}));
      app->home = home;
      tester.pumpWidget(app);
      mounted = brightness;
      return;
    }
    shown->setValue(std::move(message));
  }
  QSizeF size() {
    tk::Element* e = key->currentElement();
    // A negative size marks a banner that is not in the tree, which keeps it distinct from a
    // mounted banner of zero height.
    return e ? static_cast<tk::RenderBox*>(e->findRenderObject())->size() : QSizeF(-1, -1);
  }
  bool shows(const QString& text) {
    const tk::SemanticsNode tree = tk::buildSemanticsTree(tester.view().renderView());
    return tree.find([&](const tk::SemanticsNode& n) { return n.label.contains(text); }) != nullptr;
  }

  tk::ViewTester tester{QSizeF(400, 300)};
  tk::GlobalKeyRef key = tk::makeGlobalKey();
  std::shared_ptr<tk::ValueNotifier<std::optional<QString>>> shown =
      std::make_shared<tk::ValueNotifier<std::optional<QString>>>(std::nullopt);
  std::optional<tk::Brightness> mounted;
};

TEST_F(ErrorBannerTest, WithoutAMessageItTakesTheWidthAndNoHeight) {
  show(std::nullopt);
  tester.pumpAndSettle();
  EXPECT_EQ(size(), QSizeF(400, 0));
}

TEST_F(ErrorBannerTest, AMessageGrowsInOverThreeHundredMillisecondsAndShrinksAwayAgain) {
  show(std::nullopt);
  tester.pumpAndSettle();
  show(QStringLiteral("The port is taken"));
  // A pump without a duration builds the frame that starts the animation; the two 150 ms steps are
  // then counted from there.
  tester.pump();
  EXPECT_TRUE(shows(QStringLiteral("The port is taken")));
  tester.pump(std::chrono::milliseconds(150));
  const double halfway = size().height();
  tester.pump(std::chrono::milliseconds(150));
  const double full = size().height();
  EXPECT_GT(full, 40);
  // Linear: half the time, half the height.
  EXPECT_NEAR(halfway, full / 2, full * 0.1);
  EXPECT_EQ(size().width(), 400);

  show(std::nullopt);
  tester.pump();
  tester.pump(std::chrono::milliseconds(300));
  tester.pumpAndSettle();
  EXPECT_EQ(size().height(), 0);
  EXPECT_FALSE(shows(QStringLiteral("The port is taken")));
}

TEST_F(ErrorBannerTest, Pictures) {
  for (const tk::Brightness b : {tk::Brightness::light, tk::Brightness::dark}) {
    // Clearing the message first also remounts the root when the brightness changed, so the second
    // call only changes the notifier.
    show(std::nullopt, b);
    tester.pumpAndSettle();
    show(QStringLiteral("The mixed port 7890 is in use by another program"), b);
    tester.pumpAndSettle();
    tavik::expectMatchesReference(tester.render(), b == tk::Brightness::dark ? "error_banner_dark" : "error_banner_light");
  }
}

}  // namespace
}  // namespace ov::testing
