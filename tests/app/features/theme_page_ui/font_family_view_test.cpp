// The font family page: "Default" then the installed families, the check on the stored choice
// (on no row for a family gone since), choosing storing the name or none, the names switching to
// their own font one per frame and at once on a later opening, and its pictures. The font the
// app applies for a stored family that is no longer installed.
#include "app/features/font_family/ui/font_family_view.h"

#include "app/features/font_family/ui/installed_font_family.h"
#include "app/tavik_ui/status/null_status.h"
#include "tests/app/features/theme_page_ui/theme_fixture.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QPromise>
#include <QFontDatabase>

#include <cmath>

namespace ov::testing {
namespace {

using namespace Qt::StringLiterals;

QCoro::Task<QList<QString>> awaitedFontFamilies(QFuture<QList<QString>> future) { co_return co_await future; }

class FontFamilyViewTest : public ThemeFixture {
 protected:
  void mountFonts(QList<QString> families, QSizeF size = {800, 700}, tk::Brightness brightness = tk::Brightness::light) {
    mountWithFonts(tk::make<FontFamilyView>(), std::move(families), size, brightness);
    settleLabels();
  }
  // Frames until every waiting name had its turn.
  void settleLabels() {
    for (int i = 0; i < 200 && _FontLabelState::queue().waiting() > 0; ++i) tester.pump(std::chrono::milliseconds(16));
    tester.pumpAndSettle();
  }
  // The families whose labels draw in their own font now.
  QStringList labelsInTheirFont() {
    QStringList out;
    for (tk::Element* e : tester.findAll([](tk::Element& x) { return typeid(x.widget()) == typeid(FontLabel); })) {
      const auto& label = static_cast<const FontLabel&>(e->widget());
      if (_FontLabelState::queue().isShown(label.family)) out.append(label.family);
    }
    return out;
  }
  QStringList selectedRows() {
    QStringList out;
    probe.tree().find([&](const tk::SemanticsNode& n) {
      if (n.isSelected) out.append(n.label.section(QLatin1Char('\n'), 0, 0));
      return false;
    });
    return out;
  }
};

TEST_F(FontFamilyViewTest, WithoutFamiliesOnlyDefaultShowsWithoutAHeader) {
  theme([](ThemeProps& p) { p.fontFamily = std::nullopt; });
  mountFonts({});
  EXPECT_EQ(frontTitle(), u"Font family"_s);
  EXPECT_TRUE(probe.shows(u"Default"_s)) << probe.describe();
  EXPECT_FALSE(probe.showsText(u"Installed fonts"_s));
  EXPECT_TRUE(std::isnan(textTop(u"Installed fonts"_s)));
  EXPECT_EQ(selectedRows(), QStringList{u"Default"_s});
  EXPECT_EQ(tester.findWidget<tavik::NullStatus>(), nullptr) << "loaded: no status";
}

TEST_F(FontFamilyViewTest, ChoosingStoresTheNameOrNoneAndMovesTheCheck) {
  theme([](ThemeProps& p) { p.fontFamily = std::nullopt; });
  mountFonts({u"Choice Serif"_s, u"Choice Sans"_s, u"Choice Mono"_s});
  EXPECT_EQ(shownInOrder({u"Installed fonts"_s, u"Default"_s, u"Choice Mono"_s, u"Choice Serif"_s, u"Choice Sans"_s}),
            (QStringList{u"Default"_s, u"Installed fonts"_s, u"Choice Serif"_s, u"Choice Sans"_s, u"Choice Mono"_s}))
      << "in the order received";
  EXPECT_EQ(selectedRows(), QStringList{u"Default"_s});

  ASSERT_TRUE(probe.tap(u"Choice Sans"_s));
  EXPECT_EQ(themeProps().fontFamily, std::optional<QString>(u"Choice Sans"_s));
  EXPECT_EQ(selectedRows(), QStringList{u"Choice Sans"_s});
  EXPECT_EQ(frontTitle(), u"Font family"_s) << "the page stays open";

  ASSERT_TRUE(probe.tap(u"Default"_s));
  EXPECT_EQ(themeProps().fontFamily, std::nullopt) << "none, not an empty name";
  EXPECT_EQ(selectedRows(), QStringList{u"Default"_s});
}

TEST_F(FontFamilyViewTest, AStoredFamilyNoLongerInstalledMarksNoRowAndTheAppKeepsItsDefaultFont) {
  theme([](ThemeProps& p) { p.fontFamily = u"Gone Sans"_s; });
  mountFonts({u"Left Serif"_s, u"Left Sans"_s});
  EXPECT_TRUE(selectedRows().isEmpty()) << probe.describe();
  EXPECT_EQ(themeProps().fontFamily, std::optional<QString>(u"Gone Sans"_s)) << "nothing is rewritten";

  // What the app's theme is given for the stored family.
  const QStringList installed = QFontDatabase::families();
  ASSERT_FALSE(installed.isEmpty());
  EXPECT_EQ(installedFontFamily(u"Gone Sans"_s), std::nullopt);
  EXPECT_EQ(installedFontFamily(std::nullopt), std::nullopt);
  EXPECT_EQ(installedFontFamily(installed.first()), std::optional<QString>(installed.first()));
}

TEST_F(FontFamilyViewTest, TheStatusShowsUntilTheFamiliesArrive) {
  theme([](ThemeProps& p) { p.fontFamily = std::nullopt; });
  // A reader that answers only when told to.
  auto answer = std::make_shared<QPromise<QList<QString>>>();
  answer->start();
  setViewSize({800, 700});
  tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
  tester.pumpWidget(tk::make<FontFamiliesSource>([future = answer->future()] { return awaitedFontFamilies(future); },
                                                 app(tk::make<FontFamilyView>())));
  tester.pumpAndSettle();
  EXPECT_NE(tester.findWidget<tavik::NullStatus>(), nullptr) << "loading";
  EXPECT_FALSE(probe.shows(u"Late Sans"_s));
  answer->addResult(QList<QString>{u"Late Sans"_s});
  answer->finish();
  for (int i = 0; i < 50 && !tester.findState<_FontFamilyViewState>()->installed(); ++i) QCoreApplication::processEvents();
  tester.pumpAndSettle();
  EXPECT_EQ(tester.findWidget<tavik::NullStatus>(), nullptr);
  EXPECT_TRUE(probe.shows(u"Late Sans"_s)) << probe.describe();
}

TEST_F(FontFamilyViewTest, NamesSwitchToTheirFontOnePerFrameAndAtOnceWhenOpenedAgain) {
  const QList<QString> families{u"Stagger A"_s, u"Stagger B"_s, u"Stagger C"_s, u"Stagger D"_s};
  setViewSize({800, 700});
  tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
  tester.pumpWidget(tk::make<FontFamiliesSource>([families] { return readyFontFamilies(families); },
                                                 app(tk::make<FontFamilyView>())));
  // Every name starts in the default font; then each frame switches at most one.
  qsizetype shown = labelsInTheirFont().size();
  EXPECT_LE(shown, 1) << "the first frame switches one at most";
  for (int frame = 0; frame < 20 && shown < families.size(); ++frame) {
    tester.pump(std::chrono::milliseconds(16));
    const qsizetype now = labelsInTheirFont().size();
    EXPECT_LE(now - shown, 1) << "frame " << frame;
    shown = now;
  }
  EXPECT_EQ(labelsInTheirFont().size(), families.size());

  // Opened again: the names shown before draw in their font from the first build; a new one waits.
  mount(tk::make<tk::SizedBox>(0.0, 0.0));
  mountWithFonts(tk::make<FontFamilyView>(), {u"Stagger A"_s, u"Stagger New"_s, u"Stagger C"_s});
  const QStringList first = labelsInTheirFont();
  EXPECT_TRUE(first.contains(u"Stagger A"_s) && first.contains(u"Stagger C"_s));
  settleLabels();
  EXPECT_TRUE(labelsInTheirFont().contains(u"Stagger New"_s));
}

TEST_F(FontFamilyViewTest, Pictures) {
  theme([](ThemeProps& p) { p.fontFamily = u"Noto Sans"_s; });
  // Families of the tests' own fonts, each name drawn in its family.
  const QList<QString> families{u"JetBrains Mono"_s, u"Noto Sans"_s, u"Noto Serif"_s, u"Noto Sans Mono CJK JP"_s};
  for (const auto& [width, name] : {std::pair{400.0, "compact"}, std::pair{900.0, "wide"}}) {
    for (const auto brightness : {tk::Brightness::light, tk::Brightness::dark}) {
      const std::string file = std::string("font_family_") + name + (brightness == tk::Brightness::light ? "_light" : "_dark");
      SCOPED_TRACE(file);
      mountFonts(families, {width, 520}, brightness);
      tavik::expectMatchesReference(tester.render(), file.c_str());
    }
  }
}

}  // namespace
}  // namespace ov::testing
