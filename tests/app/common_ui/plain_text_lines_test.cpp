/*
 * Mounts a stack of plain text lines in a real widget tree and checks the render object behind it.
 * The fixture's mount pumps the lines and hands back the live RenderPlainTextLines, whose size,
 * baselines and painters are then compared, or whose ink is searched for in the rendered frame.
 * Mounts within one test share a tester, so a later one updates the tree already there, and a
 * reference from an earlier mount can come to show the new lines. The picture test stands apart:
 * it builds its own tester for each theme and compares the frame with a stored image.
 */
#include "app/common/ui/plain_text_lines.h"

#include "app/tavik_ui/theme/theme_data.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"
#include "toolkit/rendering/semantics.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace ov::testing {
namespace {

tk::TextStyle style(std::optional<QColor> color, double size) {
  tk::TextStyle s;
  s.color = color;
  s.fontSize = size;
  return s;
}

class PlainTextLinesTest : public ::testing::Test {
 protected:
  // The lines in a box of `width` (tight when `tight`, else loose from 0), in `direction`.
  RenderPlainTextLines& mount(std::vector<PlainTextLine> lines, double width, bool tight = false,
                              tk::TextDirection direction = tk::TextDirection::ltr) {
    tk::WidgetRef view = tk::make<PlainTextLines>(std::move(lines));
    // Only the width is made tight; the height stays free, so the lines still choose it
    // themselves.
    if (tight) view = tk::make<tk::SizedBox>(width, std::nullopt, view);
    auto limit = tk::make<tk::ConstrainedBox>(tk::BoxConstraints(0, width, 0, 400), view);
    // Align passes loose constraints down and puts the lines at the frame's origin, so rows and
    // columns of the image can be compared directly with sizes of the render object.
    auto page = tk::make<tk::Container>(tk::make<tk::Align>(tk::Alignment::topLeft(), limit));
    // inkColumns counts pixels darker than mid grey, so the page must be white and the text black
    // for it to find the glyphs alone.
    page->color = Qt::white;
    tester.pumpWidget(tk::make<tk::Directionality>(
        direction, tk::make<tk::DefaultTextStyle>(style(QColor(Qt::black), 14), page)));
    return lines_();
  }
  // Looks the render object up afresh, for use after an update that may have replaced it. A
  // PlainTextLines must be mounted: the result is dereferenced, and the cast is not checked.
  RenderPlainTextLines& lines_() {
    return static_cast<RenderPlainTextLines&>(*tester.findWidget<PlainTextLines>()->renderObject());
  }
  // The first and last columns with ink in rows [top, bottom) of the rendered frame; {-1, -1}
  // when the band is blank.
  std::pair<int, int> inkColumns(int top, int bottom) {
    const QImage frame = tester.render();
    int first = -1, last = -1;
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < frame.width(); ++x)
        if (qGray(frame.pixel(x, y)) < 128) {
          if (first < 0 || x < first) first = x;
          last = std::max(last, x);
        }
    return {first, last};
  }
  tk::ViewTester tester{{400, 200}};
};

PlainTextLine line(QString text, std::optional<double> size = std::nullopt) {
  PlainTextLine l;
  l.text = std::move(text);
  // A size comes without a colour. With no size the style is left unset, and the 14 px style that
  // mount puts around the page applies.
  if (size) l.style = style(std::nullopt, *size);
  return l;
}

TEST_F(PlainTextLinesTest, SizeIsTheWidestLineAndTheStackedHeightsWithTwoPixelGaps) {
  // No lines at all is a valid input: the size is zero and there is no baseline, rather than a
  // baseline of 0.
  RenderPlainTextLines& none = mount({}, 300);
  EXPECT_EQ(none.size(), QSizeF(0, 0));
  EXPECT_EQ(none.getDistanceToBaseline(true), std::nullopt);
  EXPECT_EQ(none.computeDryBaseline(tk::BoxConstraints(0, 300, 0, 300)), std::nullopt);

  RenderPlainTextLines& one = mount({line("12.5 KB/s")}, 300);
  const double h1 = one.painter(0)->height(), w1 = one.painter(0)->width();
  EXPECT_GT(h1, 0);
  EXPECT_EQ(one.size(), QSizeF(w1, h1));
  EXPECT_NEAR(*one.getDistanceToBaseline(), one.painter(0)->firstBaseline(), 1e-9);

  RenderPlainTextLines& two = mount({line("12.5 KB/s"), line("1.25 GB total", 20)}, 300);
  const double h2 = two.painter(1)->height();
  EXPECT_GT(two.painter(1)->width(), two.painter(0)->width());
  // The gap lies between lines only. One line is exactly as high as its painter, while two add 2:
  // heights of 16 and 23 would give 16 + 2 + 23 = 41.
  EXPECT_EQ(two.size(), QSizeF(two.painter(1)->width(), two.painter(0)->height() + 2 + h2));
  EXPECT_EQ(two.getMaxIntrinsicWidth(100), two.painter(1)->width());
  // The widest word of the widest line ("total" at 20 px is wider than any 14 px word).
  EXPECT_LT(two.getMinIntrinsicWidth(100), two.getMaxIntrinsicWidth(100));
  EXPECT_GT(two.getMinIntrinsicWidth(100), 0);
  EXPECT_EQ(two.getMinIntrinsicHeight(300), two.size().height());
  // Tight constraints win over the content, which is smaller than 350 by 90.
  EXPECT_EQ(two.getDryLayout(tk::BoxConstraints::tight({350, 90})), QSizeF(350, 90));
  // The first line's baseline, whatever the second line's style.
  EXPECT_NEAR(*two.computeDryBaseline(tk::BoxConstraints(0, 300, 0, 300)), two.painter(0)->firstBaseline(), 1e-9);
}

TEST_F(PlainTextLinesTest, ALineTooLongIsCutWithAnEllipsisOnOneLine) {
  RenderPlainTextLines& r = mount({line("a very long line of traffic figures that cannot fit"), line("ok")}, 80);
  EXPECT_LE(r.size().width(), 80);
  // Two separate facts: the text did not wrap to a second line, and (next check) some of it was
  // left out.
  EXPECT_EQ(r.painter(0)->lineCount(), 1);
  EXPECT_TRUE(r.painter(0)->didExceedMaxLines());
  EXPECT_EQ(r.size().height(), r.painter(0)->height() + 2 + r.painter(1)->height());
}

// Lines end at the end side of the box: the right edge in left-to-right text, also when a tight
// box is wider than the lines; the left edge in right-to-left text.
TEST_F(PlainTextLinesTest, LinesEndAtTheEndSide) {
  struct Case {
    const char* name;
    tk::TextDirection direction;
    bool tight;
  } cases[] = {{"ltr loose", tk::TextDirection::ltr, false},
               {"ltr tight and wider", tk::TextDirection::ltr, true},
               {"rtl tight and wider", tk::TextDirection::rtl, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenderPlainTextLines& r = mount({line("88 KB/s"), line("1.5 GB in total")}, 300, c.tight, c.direction);
    const double width = r.size().width();
    // A loose box shrinks to its widest line, here the second, while a tight one keeps all 300
    // pixels. The edge that the ink must reach moves accordingly.
    EXPECT_EQ(width, c.tight ? 300 : r.painter(1)->width());
    const int top = int(r.painter(0)->height());
    const auto [first0, last0] = inkColumns(0, top);
    const auto [first1, last1] = inkColumns(top + 2, int(r.size().height()));
    // A blank band gives -1, which could slip through the comparisons below, so ink is required
    // first.
    ASSERT_GE(first0, 0);
    ASSERT_GE(first1, 0);
    if (c.direction == tk::TextDirection::ltr) {
      // Both lines' ink ends within a glyph's side bearing of the right edge.
      EXPECT_NEAR(last0, last1, 3);
      EXPECT_NEAR(last0, width, 4);
      // The shorter line must start well to the right of the longer one; equal starts would mean
      // that the lines are aligned at the start side.
      EXPECT_GT(first0, first1 + 20);
    } else {
      EXPECT_NEAR(first0, first1, 3);
      EXPECT_LT(first0, 4);
      EXPECT_GT(last1, last0 + 20);
    }
  }
}

TEST_F(PlainTextLinesTest, PaintersAreKeptWhileTheCountOfLinesStays) {
  RenderPlainTextLines& r = mount({line("1 KB/s"), line("2 MB")}, 300);
  // Kept only to compare identity later: equal addresses show that a painter was updated in place.
  const tk::RichTextPainter* first = r.painter(0);
  const tk::RichTextPainter* second = r.painter(1);

  // The same lines again: nothing to lay out.
  r.setLines({tk::TextSpan("1 KB/s", r.painter(0)->text().style), tk::TextSpan("2 MB", r.painter(1)->text().style)});
  // The spans reuse the styles the painters already hold, so neither text nor style differs from
  // the current state.
  EXPECT_FALSE(r.needsLayout());
  mount({line("1 KB/s"), line("2 MB")}, 300);
  EXPECT_EQ(r.painter(0), first);
  EXPECT_FALSE(r.needsLayout());

  // One text changed: both painters stay, the changed one holds the new text, layout is due.
  r.setLines({tk::TextSpan("1 KB/s", r.painter(0)->text().style), tk::TextSpan("3 MB", r.painter(1)->text().style)});
  // setLines was called on the render object with no pump after it, so the layout mark is still
  // there to be seen.
  EXPECT_TRUE(r.needsLayout());
  EXPECT_EQ(r.painter(0), first);
  EXPECT_EQ(r.painter(1), second);
  EXPECT_EQ(r.painter(1)->text().text, "3 MB");

  // Two lines to one: a new painter.
  mount({line("4 MB")}, 300);
  ASSERT_EQ(lines_().lineCount(), 1u);
  EXPECT_EQ(lines_().painter(0)->text().text, "4 MB");
  EXPECT_EQ(lines_().size().height(), lines_().painter(0)->height());
}

TEST_F(PlainTextLinesTest, DirectionAndScaleReachEveryPainter) {
  RenderPlainTextLines& r = mount({line("1 KB/s"), line("2 MB")}, 300);
  const double before = r.size().height();
  tk::MediaQueryData data = tester.mediaData();
  data.textScaler = tk::TextScaler::linear(2);
  tester.setMediaData(data);
  tester.pump();
  // The factor is below 2 because the gap need not grow with the text: lines of 16 would go from
  // 34 to 32 + 2 + 32 = 66, about 1.94 times.
  EXPECT_GT(lines_().size().height(), before * 1.8);
  lines_().setTextDirection(tk::TextDirection::rtl);
  EXPECT_EQ(lines_().painter(1)->settings().direction, tk::TextDirection::rtl);
  // Changing the direction must leave the scale set through the media data in place.
  EXPECT_EQ(lines_().painter(1)->settings().scale, 2);
}

TEST_F(PlainTextLinesTest, TheLabelIsEveryLineJoinedByALineBreak) {
  mount({line("12 KB/s"), line("3.4 GB")}, 300);
  const tk::SemanticsNode tree = tk::buildSemanticsTree(tester.view().renderView());
  EXPECT_NE(tree.findByLabel("12 KB/s\n3.4 GB"), nullptr);
}

// Speed over total in the theme's text colours, left to right and right to left.
TEST(PlainTextLinesPicture, BothThemes) {
  for (const tk::Brightness b : {tk::Brightness::light, tk::Brightness::dark}) {
    const std::string name = b == tk::Brightness::light ? "plain_text_lines_light" : "plain_text_lines_dark";
    SCOPED_TRACE(name);
    const tavik::ColorScheme scheme = tavik::ThemeData::create({.brightness = b})->colorScheme;
    // Each stack gets a box of 140 pixels, so that the side where the lines end can be seen in the
    // picture.
    auto stack = [&](tk::TextDirection d) {
      PlainTextLine speed{style(scheme.onSurface, 13), QStringLiteral("128.4 KB/s")};
      PlainTextLine total{style(scheme.onSurfaceVariant, 11), QStringLiteral("1.26 GB")};
      return tk::make<tk::Directionality>(d, tk::make<tk::SizedBox>(140.0, std::nullopt,
                                                                   tk::make<PlainTextLines>(std::vector{speed, total})));
    };
    auto row = tk::make<tk::Row>(std::vector<tk::WidgetRef>{stack(tk::TextDirection::ltr), tk::make<tk::SizedBox>(20.0, 0.0),
                                                            stack(tk::TextDirection::rtl)});
    auto page = tk::make<tk::Container>(row);
    page->padding = tk::EdgeInsets::all(10);
    page->color = scheme.surface;
    // The width is the two stacks, the space between them and the padding: 140 + 20 + 140 + 2 × 10
    // = 320.
    tk::ViewTester tester({320, 56});
    tester.pumpWidget(page);
    tavik::expectMatchesReference(tester.render(), name.c_str());
  }
}

}  // namespace
}  // namespace ov::testing
