/*
 * Checks the way from SVG path data to pixels in stages: parsing into path operations, painting a
 * glyph at a given fill, the GlyphIcon widget, and the sidebar glyph's geometry. Parser results go
 * to small PathSink classes, which record them as text or build a QPainterPath. Painter results
 * come from paintGlyph as a 48 pixel image on white, so a glyph on the 24 unit grid is drawn at
 * two pixels per unit and unit (12, 12) is pixel (24, 24). Widget tests render a whole frame at
 * one pixel per unit instead.
 */
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "tests/app/tavik_ui/icons/paint_glyph.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"
#include "toolkit/painting/svg_path.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/view_tester.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace tavik {
namespace {

using ov::GlyphRole;

// Records what the parser reports, one line per operation.
class Recorder final : public tk::PathSink {
 public:
  // QString::arg prints doubles with six significant digits and no trailing zeros, so a computed
  // 2.0 compares as "2" and tiny rounding errors in the control points don't show.
  QStringList ops;
  void moveTo(double x, double y) override { ops << QStringLiteral("M %1 %2").arg(x).arg(y); }
  void lineTo(double x, double y) override { ops << QStringLiteral("L %1 %2").arg(x).arg(y); }
  void cubicTo(double a, double b, double c, double d, double e, double f) override {
    ops << QStringLiteral("C %1 %2 %3 %4 %5 %6").arg(a).arg(b).arg(c).arg(d).arg(e).arg(f);
  }
  void close() override { ops << QStringLiteral("Z"); }
};

TEST(SvgPathTest, CommandsBecomeAbsoluteOperations) {
  struct Case {
    const char* data;
    bool ok;
    QStringList ops;
  };
  // Lower-case commands are relative, and further pairs after a move are lines: "m1,2 3,4" gives a
  // line to (1+3, 2+4) = (4, 6). After z the current point is the subpath's start again, so "l1 1"
  // ends at (2, 3). A quadratic becomes a cubic whose controls lie two thirds of the way to its
  // own control: (3, 3) gives (2, 2) and (4, 2). T and S mirror the last control about the current
  // point. On an error the operations already reported stay with the sink.
  const Case cases[] = {
      {"M1 2L3 4Z", true, {"M 1 2", "L 3 4", "Z"}},
      {"m1,2 3,4 h5 v-1 z l1 1", true, {"M 1 2", "L 4 6", "L 9 6", "L 9 5", "Z", "L 2 3"}},
      {"M0 0Q3 3 6 0T12 0", true, {"M 0 0", "C 2 2 4 2 6 0", "C 8 -2 10 -2 12 0"}},
      {"M0 0C1 1 2 1 3 0S5 -1 6 0", true, {"M 0 0", "C 1 1 2 1 3 0", "C 4 -1 5 -1 6 0"}},
      {"M1-2.5.5.5e1", true, {"M 1 -2.5", "L 0.5 5"}},  // "-" and a second "." start new numbers
      {"M0 0 L5", false, {"M 0 0"}},
      {"M0 0 X 1 1", false, {"M 0 0"}},
      {"10 10", false, {}},
  };
  for (const Case& c : cases) {
    Recorder r;
    EXPECT_EQ(tk::parseSvgPathData(QString::fromLatin1(c.data), r), c.ok) << c.data;
    EXPECT_EQ(r.ops, c.ops) << c.data;
  }
}

TEST(SvgPathTest, ArcsAreEllipseQuarters) {
  // A half circle of radius 5 from (0, 5) to (10, 5) over the top: two quarter cubics through (5, 0).
  QPainterPath path;
  // Keeps a reference to the path rather than a copy, so the operations land in the test's own
  // `path`, which must outlive it.
  struct Writer final : tk::PathSink {
    QPainterPath& p;
    explicit Writer(QPainterPath& p) : p(p) {}
    void moveTo(double x, double y) override { p.moveTo(x, y); }
    void lineTo(double x, double y) override { p.lineTo(x, y); }
    void cubicTo(double a, double b, double c, double d, double e, double f) override { p.cubicTo(a, b, c, d, e, f); }
    void close() override { p.closeSubpath(); }
  } writer(path);
  ASSERT_TRUE(tk::parseSvgPathData(u"M0 5 A5 5 0 0 1 10 5", writer));
  EXPECT_EQ(path.elementCount(), 1 + 2 * 3);
  // Element 0 is the move and each cubic takes three elements, two controls and an end point, so
  // element 3 is where the first quarter ends.
  EXPECT_NEAR(path.elementAt(3).x, 5, 1e-9);
  EXPECT_NEAR(path.elementAt(3).y, 0, 1e-9);
  // The end points alone would not show a wrong curve. A quarter cubic strays from a true circle
  // by less than 0.03 % of its radius, about 0.0014 here, well within the 0.01 allowed.
  for (double t : {0.1, 0.3, 0.5, 0.7, 0.9}) {
    const QPointF p = path.pointAtPercent(t);
    EXPECT_NEAR(std::hypot(p.x() - 5, p.y() - 5), 5, 0.01) << t;
    EXPECT_LE(p.y(), 5 + 1e-9);  // sweep 1 runs over the top in y-down coordinates
  }
  // Flags may run together; a zero radius is a straight line.
  Recorder r;
  // After the radii 0 and 4 and the rotation 0, "1010" reads as flag 1, flag 0 and x = 10, because
  // a flag is a single digit; the last 0 is y.
  ASSERT_TRUE(tk::parseSvgPathData(u"M0 0a0 4 0 1010 0", r));
  EXPECT_EQ(r.ops, (QStringList{"M 0 0", "L 10 0"}));
}

ov::Glyph testGlyph() {
  ov::Glyph g;
  g.shapes.append(ov::GlyphShape(ov::GlyphBox{GlyphRole::body, false, 3, 3, 21, 21, 5}));
  ov::GlyphPolyline check;
  check.role = GlyphRole::detail;
  check.vertices = {ov::GlyphVertex{8, 12, 0}, ov::GlyphVertex{11, 15, 1}, ov::GlyphVertex{16, 9, 0}};
  g.shapes.append(ov::GlyphShape(check));
  g.shapes.append(ov::GlyphShape(ov::GlyphCircle{GlyphRole::detail, true, 17, 17, 1.5}));
  return g;
}

TEST(GlyphPainterTest, MatchesReferencesAtThreeFills) {
  const struct {
    double fill;
    const char* name;
  } levels[] = {{0, "glyph_fill_0"}, {0.25, "glyph_fill_25"}, {1, "glyph_fill_100"}};
  // The same glyph at each fill, so the three pictures differ only in what the fill changes. The
  // name selects the reference and has to stay in step with the stored image.
  for (const auto& l : levels) expectMatchesReference(paintGlyph(testGlyph(), l.fill, QColor(0x1D, 0x1B, 0x20)), l.name);
}

TEST(GlyphPainterTest, LayerOnlyForTranslucencyOrCutOuts) {
  // The glyph has details, yet an opaque colour at fill 0 needs no layer, as nothing is erased
  // yet. The `plain` glyph below shows the other half of the rule: at 0.8 but without details
  // there is nothing to erase either.
  EXPECT_FALSE(GlyphPainter(testGlyph(), 0, Qt::black).usesLayer());
  EXPECT_TRUE(GlyphPainter(testGlyph(), 0.8, Qt::black).usesLayer());
  EXPECT_FALSE(GlyphPainter(testGlyph(), 0.5, Qt::black).usesLayer());  // d = 0: nothing to cut
  EXPECT_TRUE(GlyphPainter(testGlyph(), 0, QColor(0, 0, 0, 128)).usesLayer());
  ov::Glyph plain;
  plain.shapes.append(ov::GlyphShape(ov::GlyphCircle{GlyphRole::body, false, 12, 12, 6}));
  EXPECT_FALSE(GlyphPainter(plain, 0.8, Qt::black).usesLayer());
}

TEST(GlyphPainterTest, DetailsVanishAtTheMiddleAndCutOutAtTheEnd) {
  ov::Glyph detailOnly;
  detailOnly.shapes.append(ov::GlyphShape(ov::GlyphCircle{GlyphRole::detail, true, 12, 12, 4}));
  const QImage half = paintGlyph(detailOnly, 0.5, Qt::black);
  // Pixel (24, 24) is the circle's centre, unit (12, 12). White there means the detail is gone
  // altogether at 0.5, not merely fainter.
  EXPECT_EQ(half.pixel(24, 24), qRgb(255, 255, 255));
  EXPECT_EQ(paintGlyph(detailOnly, 0, Qt::black).pixel(24, 24), qRgb(0, 0, 0));

  // At fill 1 a solid body is filled and its detail erased down to the white page.
  ov::Glyph cut;
  cut.shapes.append(ov::GlyphShape(ov::GlyphBox{GlyphRole::body, false, 2, 2, 22, 22, 2}));
  cut.shapes.append(ov::GlyphShape(ov::GlyphCircle{GlyphRole::detail, true, 12, 12, 4}));
  const QImage full = paintGlyph(cut, 1, Qt::black);
  EXPECT_EQ(full.pixel(24, 24), qRgb(255, 255, 255));
  // Pixel (10, 10) is unit (5, 5): inside the box but about 9.9 from the centre, beyond the
  // circle's radius of 4, so the erasing must not reach it.
  EXPECT_EQ(full.pixel(10, 10), qRgb(0, 0, 0));
}

TEST(GlyphPainterTest, TranslucentCrossingsDoNotDarken) {
  ov::Glyph cross;
  cross.shapes.append(ov::GlyphShape(ov::GlyphLink{GlyphRole::line, false, {2, 12}, {22, 12}, -1.8}));
  cross.shapes.append(ov::GlyphShape(ov::GlyphLink{GlyphRole::line, false, {12, 2}, {12, 22}, -1.8}));
  const QImage image = paintGlyph(cross, 0, QColor(0, 0, 0, 128));
  // Blending each stroke on its own would leave the crossing at about 63 instead of 127, since the
  // second stroke would halve what the first one left. Pixel (8, 24) is unit (4, 12), on the
  // horizontal stroke only.
  EXPECT_EQ(image.pixel(24, 24), image.pixel(8, 24));  // crossing as light as a single stroke
  EXPECT_NEAR(qRed(image.pixel(8, 24)), 127, 2);
}

TEST(GlyphIconTest, SizeColourOpacityAndDirection) {
  ov::Glyph left;  // a solid block in the left half only
  left.shapes.append(ov::GlyphShape(ov::GlyphBox{GlyphRole::body, true, 0, 0, 12, 24, 0}));
  left.matchTextDirection = true;

  tk::ViewTester tester(QSizeF(100, 100));
  auto key = std::make_shared<tk::ValueKey<int>>(1);
  IconThemeData theme;
  theme.opacity = 0.5;
  // On a white page, so the frame's pixels read as composited colours.
  tester.pumpWidget(tk::ColoredBox(
      Qt::white, tk::make<tk::Align>(tk::Alignment::topLeft(),
                                     tk::make<IconTheme>(theme, tk::make<GlyphIcon>(left, 1.0, std::nullopt,
                                                                                    QColor(0, 0, 0, 204), key)))));
  const tk::RenderBox* box = tester.renderBoxOf(key);
  ASSERT_TRUE(box);
  // No size is passed to the icon, so 24 comes from the theme's default.
  EXPECT_EQ(box->size(), QSizeF(24, 24));
  QImage frame = tester.render();
  // Alpha 0.8 times opacity 0.5 is 0.4 of black over the white view.
  EXPECT_NEAR(qRed(frame.pixel(6, 12)), 153, 2);
  // Without a Directionality asking for right to left, the half at the right stays blank. The
  // second tree below swaps the two halves, because the glyph sets matchTextDirection.
  EXPECT_EQ(frame.pixel(18, 12), qRgb(255, 255, 255));

  tester.pumpWidget(tk::ColoredBox(
      Qt::white, tk::make<tk::Align>(tk::Alignment::topLeft(),
                                     tk::make<tk::Directionality>(tk::TextDirection::rtl,
                                                                  tk::make<GlyphIcon>(left, 1.0, 24.0, QColor(0, 0, 0))))));
  frame = tester.render();
  EXPECT_EQ(frame.pixel(18, 12), qRgb(0, 0, 0));
  EXPECT_EQ(frame.pixel(6, 12), qRgb(255, 255, 255));
}

TEST(GlyphsTest, SidebarDividerSlides) {
  const ov::Glyph start = Glyphs::sidebar(0), end = Glyphs::sidebar(1);
  ASSERT_EQ(start.shapes.size(), 5);
  EXPECT_TRUE(start.matchTextDirection);
  // Shapes are picked by index, so reordering them inside the sidebar glyph breaks these checks
  // even when the picture stays the same. From 0 to 1 the left edge of shape 1 moves three units.
  EXPECT_EQ(glyphShapePath(start.shapes[1]).boundingRect().left(), 8.5);
  EXPECT_EQ(glyphShapePath(end.shapes[1]).boundingRect().left(), 11.5);
  EXPECT_EQ(glyphShapePath(end.shapes[2]).boundingRect().right(), 9);
}

}  // namespace
}  // namespace tavik
