// The colour palette as a user meets it: a tap on a swatch, drags across the spectrum past its
// edges, the HSV sliders keeping a grey's hue, and a colour set from outside; pictures of the
// three modes beside the hex field.

#include "app/common/ui/palette.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/hex_color_field.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/controls/slider.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"
#include "toolkit/rendering/box.h"
#include "toolkit/rendering/semantics.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

using namespace std::chrono_literals;

// The palette and the hex field share one colour holder, so a change made in either, or by a test,
// reaches the other. The tests act through pointer events at positions measured from the laid-out
// tree, so show() must run before the helpers below.
class PaletteTest : public ::testing::Test {
 protected:
  void show(tk::Brightness brightness = tk::Brightness::light, bool scrolling = false) {
    auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create({.brightness = brightness}));
    app->navigatorKey = tavik::rootNavigatorKey();
    // The closures capture this shared pointer by value, so they keep the holder alive by
    // themselves.
    const ColorHolder holder = color;
    auto sheet = tk::make<tk::Column>(std::vector<tk::WidgetRef>{
        tk::make<Palette>(holder), tk::make<tk::SizedBox>(std::nullopt, 16.0),
        tk::make<tk::ValueListenableBuilder<QColor>>(holder, [holder](tk::BuildContext&, const QColor& c, const tk::WidgetRef&) -> tk::WidgetRef {
          // Rebuilt with each new colour, while a colour entered in the field goes back into the
          // holder.
          return tk::make<HexColorField>(c, [holder](QColor picked) { holder->setValue(picked); });
        })});
    static_cast<tk::Column&>(*sheet).crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    static_cast<tk::Column&>(*sheet).mainAxisSize = tk::MainAxisSize::min;
    tk::WidgetRef body = tk::make<tk::Padding>(tk::EdgeInsets::all(20), sheet);
    // The 800 high filler makes the content taller than the 760 view, so the scroll view really
    // has room to scroll and competes for vertical drags.
    if (scrolling) body = tk::make<tk::SingleChildScrollView>(tk::make<tk::Column>(std::vector<tk::WidgetRef>{body, tk::make<tk::SizedBox>(std::nullopt, 800.0)}));
    app->home = tk::make<tk::Align>(tk::Alignment::topCenter(), body);
    // The locale is fixed to English because the tests find the mode segments by their English
    // labels.
    tester.pumpWidget(tk::make<AppLocalizationsRoot>(app, [] { return QList<Locale>{Locale{"en", {}, {}}}; }));
    tester.pumpAndSettle();
  }
  PaletteState& palette() { return *tester.findState<PaletteState>(); }
  tk::SemanticsNode tree() { return tk::buildSemanticsTree(tester.view().renderView()); }
  void choose(const QString& segment) {
    // The tree needs a name here: the node found below points into it and is used after the
    // search.
    const tk::SemanticsNode t = tree();
    const tk::SemanticsNode* s = t.find([&](const tk::SemanticsNode& n) { return n.label == segment && n.isButton; });
    ASSERT_NE(s, nullptr) << segment.toStdString();
    pointer.tap(s->rect.center());
    tester.pumpAndSettle();
  }
  // The pick area (grid or spectrum) in view coordinates.
  QRectF pickArea() {
    // Many widgets contain gesture detectors, so the area is recognised by its shape: over 100
    // high and 1.2 times as wide as high, the ratio of 12 columns to 10 rows of square cells.
    for (tk::Element* e : tester.findAll([](tk::Element& x) { return dynamic_cast<const tk::RawGestureDetector*>(&x.widget()) != nullptr; })) {
      auto* box = dynamic_cast<tk::RenderBox*>(e->findRenderObject());
      if (!box) continue;
      const QRectF r(box->localToGlobal(QPointF()), box->size());
      if (r.height() > 100 && std::abs(r.width() / r.height() - 1.2) < 0.01) return r;  // the grid and the spectrum
    }
    // Not fatal, so the caller goes on with an empty rectangle and the test is already marked
    // failed.
    ADD_FAILURE() << "no pick area";
    return {};
  }
  // The sliders (hue, saturation, brightness) in view coordinates.
  std::vector<QRectF> sliders() {
    std::vector<QRectF> out;
    // Callers index the result, 0 for hue and 1 for saturation, so they depend on the order in
    // which the search meets the sliders.
    for (tk::Element* e : tester.findAll([](tk::Element& x) { return dynamic_cast<const tavik::Slider*>(&x.widget()) != nullptr; })) {
      auto* box = dynamic_cast<tk::RenderBox*>(e->findRenderObject());
      if (box) out.emplace_back(box->localToGlobal(QPointF()), box->size());
    }
    return out;
  }
  // Where a slider's thumb sits at the fraction `t` of its range.
  static QPointF thumbAt(const QRectF& slider, double t) {
    // The thumb's centre travels between points 14 in from each end. On a slider 228 wide the
    // travel is 200, so a fraction of 0.5 lies 114 from the left.
    return {slider.left() + 14 + (slider.width() - 28) * t, slider.center().y()};
  }
  bool showsText(const QString& text) {
    const tk::SemanticsNode t = tree();
    // A whole line of the label or the whole value has to match, so looking for "0°" is not
    // satisfied by "360°".
    return t.find([&](const tk::SemanticsNode& n) { return n.label.split(u'\n').contains(text) || n.value == text; }) != nullptr;
  }

  tk::ViewTester tester{QSizeF(420, 760)};
  tk::PointerTester pointer{tester};
  ColorHolder color = std::make_shared<tk::ValueNotifier<QColor>>(QColor(0x33, 0x66, 0x99));
};

TEST(PaletteRows, GreysThenNineTonesOfTwelveHues) {
  const PaletteRows& rows = paletteRows();
  EXPECT_EQ(rows[0][0], QColor(Qt::white));
  EXPECT_EQ(rows[0][11], QColor(Qt::black));
  for (int col = 0; col < kPaletteColumns; ++col) {
    const QColor grey = rows[0][size_t(col)];
    // Equal channels mean no tint; the first row runs from white at column 0 to black at column
    // 11.
    EXPECT_TRUE(grey.red() == grey.green() && grey.green() == grey.blue()) << col;
    // Each hue's column lightens downwards, the darkest row first.
    for (int row = 2; row < kPaletteRows; ++row)
      EXPECT_GT(rows[size_t(row)][size_t(col)].lightnessF(), rows[size_t(row - 1)][size_t(col)].lightnessF()) << row << "," << col;
  }
  // Clamped cells: a pick on or past an edge lands on the edge's swatch.
  EXPECT_EQ(paletteCellAt({-5, -5}, {120, 100}), std::make_pair(0, 0));
  // Cells here are 10 x 10 and the pair is row, then column. The point (120, 100) would be row 10,
  // column 12 and is clamped to 9 and 11; (15, 25) falls in row 2, column 1.
  EXPECT_EQ(paletteCellAt({120, 100}, {120, 100}), std::make_pair(9, 11));
  EXPECT_EQ(paletteCellAt({15, 25}, {120, 100}), std::make_pair(2, 1));
}

TEST(HsvColorTest, RoundTripsAndTheHueEnds) {
  const struct {
    HsvColor hsv;
    QColor rgb;
  } cases[] = {
      {{0, 1, 1}, QColor(255, 0, 0)},   {{360, 1, 1}, QColor(255, 0, 0)}, {{120, 1, 1}, QColor(0, 255, 0)},
      {{240, 1, 0.5}, QColor(0, 0, 128)}, {{200, 0, 1}, QColor(255, 255, 255)}, {{90, 0.7, 0}, QColor(0, 0, 0)},
  };
  // Hue 360 gives the same red as 0. With saturation 0 or value 0 the hue has no effect, and value
  // 0.5 gives 127.5, which rounds to 128.
  for (const auto& c : cases) EXPECT_EQ(c.hsv.color().rgb(), c.rgb.rgb()) << c.hsv.hue << " " << c.hsv.saturation << " " << c.hsv.value;
  const HsvColor back = HsvColor::of(QColor(0x33, 0x66, 0x99));
  // The channels are 51, 102 and 153, with blue the largest and a spread of 102, so the hue is 60
  // * (4 + (51 - 102) / 102) = 210.
  EXPECT_NEAR(back.hue, 210, 1e-9);  // from whole channels, exactly
  EXPECT_EQ(back.color().rgb(), QColor(0x33, 0x66, 0x99).rgb());
  EXPECT_EQ(HsvColor::of(QColor(128, 128, 128)).hue, 0) << "a grey has hue 0";
}

TEST_F(PaletteTest, ATapOnASwatchPicksItAtOnceAlsoInsideAScrollView) {
  show(tk::Brightness::light, true);
  EXPECT_EQ(palette().mode(), PaletteMode::grid);
  const QRectF area = pickArea();
  // Row 4, column 6 of 10 x 12.
  const QPointF at(area.left() + area.width() * 6.5 / 12, area.top() + area.height() * 4.5 / 10);
  // The half steps in the position aim at the middle of the cell, away from its borders.
  pointer.down(at);
  tester.pump(16ms);
  EXPECT_EQ(color->value(), paletteRows()[4][6]) << "picked on the way down, before the scroll view could claim the drag";
  // Two tenths of the height is two rows, from row 4 to row 6 in the same column.
  pointer.moveTo(at + QPointF(0, area.height() * 2 / 10));
  tester.pump(16ms);
  pointer.up();
  tester.pumpAndSettle();
  EXPECT_EQ(color->value(), paletteRows()[6][6]) << "the drag keeps picking";
  // QColor::name() gives "#rrggbb" in lower case, while the field holds upper-case digits without
  // the sign.
  EXPECT_EQ(tester.findState<HexColorFieldState>()->controller().text(), paletteRows()[6][6].name().mid(1).toUpper());
}

TEST_F(PaletteTest, DragsPastTheSpectrumsEdgesStopBelowHue360AndAtWhite) {
  show();
  choose(u"Spectrum"_qs);
  ASSERT_EQ(palette().mode(), PaletteMode::spectrum);
  const QRectF area = pickArea();
  EXPECT_NEAR(area.width() / area.height(), 1.2, 0.01);
  // Pressing the centre already picks, at fractions 0.5 and 0.5, before any movement.
  pointer.down(area.center());
  tester.pump(16ms);
  EXPECT_EQ(color->value().rgb(), spectrumColorAt(0.5, 0.5).rgb());
  // 40 past the right edge counts as a fraction of 1. The pointer stays down, so the drag goes on
  // outside the area.
  pointer.moveTo(QPointF(area.right() + 40, area.center().y()));
  tester.pump(16ms);
  EXPECT_EQ(color->value().rgb(), spectrumColorAt(1, 0.5).rgb());
  // Past the top edge the pick is white whatever the horizontal position.
  pointer.moveTo(QPointF(area.center().x(), area.top() - 40));
  tester.pump(16ms);
  pointer.up();
  tester.pumpAndSettle();
  EXPECT_EQ(color->value().rgb(), QColor(Qt::white).rgb());
}

TEST_F(PaletteTest, TheSlidersKeepAGreysHueAndAGreySwatchReadsHueZero) {
  color->setValue(HsvColor{200, 0.5, 0.8}.color());
  show();
  choose(u"Sliders"_qs);
  std::vector<QRectF> s = sliders();
  ASSERT_EQ(s.size(), 3u);
  // Saturation to 0: the colour turns grey.
  pointer.drag(thumbAt(s[1], palette().hsv().saturation), QPointF(-s[1].width() - 60, 0), 12);
  tester.pumpAndSettle();
  // The drag is 60 longer than the slider itself, so it runs past the left end wherever the thumb
  // began, and the value must stop at exactly 0.
  EXPECT_EQ(palette().hsv().saturation, 0);
  const QColor grey = color->value();
  EXPECT_TRUE(grey.red() == grey.green() && grey.green() == grey.blue());
  // The hue moves though the colour stays the same grey.
  const double hueBefore = palette().hsv().hue;
  // Positions are measured again after each change, before the next drag is aimed.
  s = sliders();
  pointer.drag(thumbAt(s[0], hueBefore / 360), QPointF(-60, 0));
  tester.pumpAndSettle();
  // Inside the 20 padding a slider is at most 380 wide, with 352 of travel, so 60 to the left is
  // worth at least about 61 degrees. The margin of 20 leaves room for movement lost before the
  // drag is recognised.
  EXPECT_LT(palette().hsv().hue, hueBefore - 20);
  // A grey holds no hue, so the moved hue can only come from the palette's own state and not from
  // the colour in the holder.
  EXPECT_EQ(color->value(), grey);
  EXPECT_TRUE(showsText(QString::number(qRound(palette().hsv().hue)) + QChar(0x00B0)));

  // The hue slider's end reads 360° and gives the same red as 0.
  color->setValue(QColor(255, 0, 0));
  // Red set from outside puts the hue at 0, so the next drag can start from the slider's left end.
  tester.pumpAndSettle();
  s = sliders();
  pointer.drag(thumbAt(s[0], 0), QPointF(s[0].width() + 60, 0), 12);
  tester.pumpAndSettle();
  // The exact 360 has to survive. Recomputing the hue from the red in the holder would give 0 and
  // throw the thumb back to the other end.
  EXPECT_EQ(palette().hsv().hue, 360);
  EXPECT_TRUE(showsText(u"360°"_qs));
  EXPECT_EQ(color->value().rgb(), QColor(255, 0, 0).rgb());

  // A grey swatch picked in the grid shows hue 0 in the sliders.
  choose(u"Grid"_qs);
  const QRectF area = pickArea();
  // The middle of row 0, column 3, one of the greys.
  pointer.tap(QPointF(area.left() + area.width() * 3.5 / 12, area.top() + area.height() * 0.5 / 10));
  tester.pumpAndSettle();
  EXPECT_EQ(color->value(), paletteRows()[0][3]);
  choose(u"Sliders"_qs);
  // The hue was 360 before this pick, so 0 shows that a swatch replaces the remembered hue where
  // the saturation slider keeps it.
  EXPECT_EQ(palette().hsv().hue, 0);
  EXPECT_TRUE(showsText(u"0°"_qs));
}

TEST_F(PaletteTest, AColourFromOutsideIsFollowedAndTheModeSurvivesRebuilds) {
  show();
  choose(u"Sliders"_qs);
  color->setValue(QColor(0, 0, 255));
  tester.pumpAndSettle();
  EXPECT_EQ(palette().hsv(), (HsvColor{240, 1, 1}));
  EXPECT_TRUE(showsText(u"240°"_qs));
  // Builds a new app widget over the mounted one; the palette's state is kept, and the chosen mode
  // with it.
  show();  // a rebuild from above
  EXPECT_EQ(palette().mode(), PaletteMode::sliders);
  // The hex field's code reaches the palette through the holder.
  EXPECT_EQ(tester.findState<HexColorFieldState>()->controller().text(), u"0000FF"_qs);
}

// The three modes with the hex field below, in both themes; the grid's current swatch outlined.
TEST_F(PaletteTest, Pictures) {
  for (const tk::Brightness b : {tk::Brightness::light, tk::Brightness::dark}) {
    const std::string theme = b == tk::Brightness::dark ? "dark" : "light";
    // Set before the palette is shown, so the grid picture has row 5, column 2 as its current
    // swatch.
    color->setValue(paletteRows()[5][2]);
    show(b);
    tavik::expectMatchesReference(tester.render(), ("palette_grid_" + theme).c_str());
    choose(u"Spectrum"_qs);
    tavik::expectMatchesReference(tester.render(), ("palette_spectrum_" + theme).c_str());
    choose(u"Sliders"_qs);
    tavik::expectMatchesReference(tester.render(), ("palette_sliders_" + theme).c_str());
    // Takes the tree down so the next theme starts with a new palette in grid mode; otherwise the
    // sliders mode would survive into its first picture.
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
  }
}

}  // namespace
}  // namespace ov
