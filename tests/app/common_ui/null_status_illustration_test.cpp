/*
 * Checks the table of status illustrations against the glyphs it should yield, then draws them
 * all. One test covers rules that hold for every entry: the error flag, mirroring and the grid
 * bounds. Another pins shape counts, solid shapes, first roles and whether certain outlines are
 * closed. The last lays the pictures out in a grid for each theme and compares them with reference
 * images.
 */
#include "app/common/ui/null_status_illustrations.h"

#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace ov::testing {
namespace {

using I = NullStatusIllustration;

TEST(NullStatusIllustration, OnlyTheErrorPictureIsAnErrorAndOnlyTheRulesPictureMirrors) {
  for (const I value : kNullStatusIllustrations) {
    SCOPED_TRACE(int(value));
    const tavik::IllustrationRef view = illustrationOf(value);
    // Comparing against the value being visited checks both directions: the error picture must
    // have the flag, and the others must not.
    EXPECT_EQ(view->isError(), value == I::error);
    EXPECT_EQ(view->glyph().matchTextDirection, value == I::rules);
    EXPECT_EQ(view->glyph(), glyphOf(value));
    // Every shape stays on the 24 x 24 grid.
    for (const GlyphShape& shape : view->glyph().shapes) {
      const QRectF bounds = tavik::glyphShapePath(shape).boundingRect();
      EXPECT_TRUE(bounds.left() >= 0 && bounds.top() >= 0 && bounds.right() <= 24 && bounds.bottom() <= 24)
          << shape.toText().toStdString();
    }
  }
  // Asking twice for the same value must give references that compare equal.
  EXPECT_EQ(illustrationOf(I::dns), illustrationOf(I::dns));
}

// What is filled and which role each shape plays decides how the kit draws it; a slip in the
// table shows here.
TEST(NullStatusIllustration, ShapesOfTheTable) {
  // Expected total of shapes, how many of them are solid, and the role of the first one. Editing a
  // glyph in the table means updating its row here.
  struct Case {
    I value;
    int shapes, solid;
    GlyphRole firstRole;
  } cases[] = {
      {I::data, 3, 0, GlyphRole::body},     {I::proxies, 3, 0, GlyphRole::body},  {I::profile, 4, 0, GlyphRole::body},
      {I::scripts, 3, 0, GlyphRole::line},  {I::rules, 7, 3, GlyphRole::body},    {I::connections, 5, 0, GlyphRole::body},
      {I::requests, 5, 0, GlyphRole::body}, {I::dns, 4, 2, GlyphRole::body},      {I::ntp, 2, 0, GlyphRole::body},
      {I::sniffer, 2, 0, GlyphRole::body},  {I::tun, 3, 1, GlyphRole::body},      {I::wifi, 3, 1, GlyphRole::line},
      {I::icons, 3, 1, GlyphRole::body},    {I::fonts, 2, 0, GlyphRole::line},    {I::error, 3, 1, GlyphRole::body},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.value));
    const Glyph g = glyphOf(c.value);
    // Fatal on purpose: the expected counts are all above zero, so passing this also makes the
    // front() call below valid.
    ASSERT_EQ(g.shapes.size(), c.shapes);
    EXPECT_EQ(std::count_if(g.shapes.begin(), g.shapes.end(), [](const GlyphShape& s) { return s.solid(); }), c.solid);
    EXPECT_EQ(g.shapes.front().role(), c.firstRole);
  }
  // The profile's outline is closed, its fold open; the shield's outline closed.
  EXPECT_TRUE(glyphOf(I::profile).shapes[0].as<GlyphPolyline>()->closed);
  // These checks go by position: shape 0 is the outline and shape 1 the fold, so reordering the
  // profile's shapes breaks them.
  EXPECT_FALSE(glyphOf(I::profile).shapes[1].as<GlyphPolyline>()->closed);
  EXPECT_TRUE(glyphOf(I::tun).shapes[0].as<GlyphPolyline>()->closed);
}

// All fifteen pictures, drawn by the kit's glyph painter in the theme's colours (the error one
// in the error colour).
TEST(NullStatusIllustration, ThePicturesInBothThemes) {
  for (const tk::Brightness b : {tk::Brightness::light, tk::Brightness::dark}) {
    const std::string name = b == tk::Brightness::light ? "null_status_illustrations_light" : "null_status_illustrations_dark";
    SCOPED_TRACE(name);
    const tavik::ColorScheme scheme = tavik::ThemeData::create({.brightness = b})->colorScheme;
    std::vector<tk::WidgetRef> rows;
    for (size_t row = 0; row < 3; ++row) {
      std::vector<tk::WidgetRef> cells;
      for (size_t col = 0; col < 5; ++col) {
        // Three rows of five cover indices 0 to 14; row 2, column 4 gives 2 * 5 + 4 = 14, the last
        // picture. Another illustration would need a larger grid here.
        const tavik::IllustrationRef view = illustrationOf(kNullStatusIllustrations[row * 5 + col]);
        auto paint = tk::make<tk::CustomPaint>(std::make_shared<tavik::GlyphPainter>(
            view->glyph(), 0.0, view->isError() ? scheme.error : scheme.primary));
        // A 72 box with 8 of padding on each side makes an 88 cell, so five columns by three rows
        // fill the 440 x 264 view below exactly.
        auto cell = tk::make<tk::Container>(tk::make<tk::SizedBox>(72.0, 72.0, paint));
        cell->padding = tk::EdgeInsets::all(8);
        cells.push_back(cell);
      }
      rows.push_back(tk::make<tk::Row>(std::move(cells)));
    }
    auto column = tk::make<tk::Column>(std::move(rows));
    auto page = tk::make<tk::Container>(column);
    page->color = scheme.surface;
    tk::ViewTester tester({440, 264});
    tester.pumpWidget(page);
    tavik::expectMatchesReference(tester.render(), name.c_str());
  }
}

}  // namespace
}  // namespace ov::testing
