#include "toolkit/painting/canvas.h"
#include "toolkit/painting/rich_text_painter.h"
#include "toolkit/text/text_editing.h"

#include <QFontDatabase>
#include <set>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace tk;

namespace {

TextStyle style(double size, QColor color = Qt::black, int weight = 400) {
  TextStyle s;
  s.fontSize = size;
  s.color = color;
  s.fontWeight = weight;
  return s;
}

QImage paint(const RichTextPainter& p) {
  QImage img(QSize(int(p.width()) + 4, int(p.height()) + 4), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::white);
  QPainter qp(&img);
  PainterCanvas canvas(&qp);
  p.paint(canvas, QPointF(2, 2));
  return img;
}

// Pixels clearly of one hue: red, or blue.
int countWhere(const QImage& img, const std::function<bool(QColor)>& pred) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) n += pred(img.pixelColor(x, y));
  return n;
}

const QString kLong = QStringLiteral("The quick brown fox jumps over the lazy dog and keeps running through the field");

}  // namespace

TEST(RichText, SpansKeepTheirOwnStylesAndColours) {
  TextSpan root(QStringLiteral("Big "), style(30, QColor(220, 0, 0), 700),
                {TextSpan(QStringLiteral("small"), style(10, QColor(0, 0, 220))), TextSpan(QStringLiteral(" tail"))});
  RichTextPainter p;
  p.setText(root);
  p.layout();
  EXPECT_EQ(p.plainText(), QStringLiteral("Big small tail"));
  // The tail inherits the root's style; the child in between has its own.
  ASSERT_EQ(p.runs().size(), 3u);
  EXPECT_EQ(p.runs()[1].style.fontSize, 10);
  EXPECT_EQ(p.runs()[2].style.fontSize, 30);
  EXPECT_EQ(p.lineCount(), 1);
  EXPECT_GT(p.height(), 30) << "the line is as tall as its biggest run";

  const QImage img = paint(p);
  const int red = countWhere(img, [](QColor c) { return c.red() > 150 && c.green() < 90 && c.blue() < 90; });
  const int blue = countWhere(img, [](QColor c) { return c.blue() > 150 && c.red() < 90 && c.green() < 90; });
  EXPECT_GT(red, 60);
  EXPECT_GT(blue, 5);
  // "small" sits on the shared baseline: its boxes end where the line ends.
  const int at = int(p.plainText().indexOf(QStringLiteral("small")));
  auto boxes = p.boxesForRange(at, at + 5);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NEAR(boxes[0].bottom(), p.height(), 1.0);
}

TEST(RichText, MaxLinesCutsWithAnEllipsisAndReportsTheExcess) {
  struct Case {
    std::optional<int> maxLines;
    QString ellipsis;
    int lines;
    bool exceeded;
  };
  const Case cases[] = {
      {std::nullopt, {}, -1, false},
      {2, QStringLiteral("\u2026"), 2, true},
      {2, {}, 2, true},
      {40, QStringLiteral("\u2026"), -1, false},
  };
  RichTextPainter full;
  full.setText(TextSpan(kLong, style(16)));
  full.layout(0, 200);
  ASSERT_GT(full.lineCount(), 2);
  for (const Case& c : cases) {
    RichTextPainter p;
    p.setText(TextSpan(kLong, style(16)));
    p.setMaxLines(c.maxLines);
    p.setEllipsis(c.ellipsis);
    p.layout(0, 200);
    EXPECT_EQ(p.lineCount(), c.lines < 0 ? full.lineCount() : c.lines);
    EXPECT_EQ(p.didExceedMaxLines(), c.exceeded);
    EXPECT_LE(p.width(), 200);
    if (c.exceeded && !c.ellipsis.isEmpty()) {
      // The cut line ends in the ellipsis and the hidden text maps onto it: the end of the
      // text lies on the last line.
      const QRectF caret = p.caretRect({int(kLong.size())});
      EXPECT_NEAR(caret.top(), p.lineMetrics().back().top, 0.5);
      EXPECT_LE(caret.x(), 200.5);
    }
  }
  // A single unwrapped line that runs past the width is ellipsised too.
  RichTextPainter one;
  one.setText(TextSpan(kLong, style(16)));
  one.setSoftWrap(false);
  one.setEllipsis(QStringLiteral("\u2026"));
  one.layout(0, 150);
  EXPECT_EQ(one.lineCount(), 1);
  EXPECT_TRUE(one.didExceedMaxLines());
  EXPECT_LE(one.width(), 150);
}

TEST(RichText, IntrinsicWidthsBoundTheLayout) {
  RichTextPainter p;
  p.setText(TextSpan(QStringLiteral("a extraordinarily "), style(14), {TextSpan(QStringLiteral("long words"), style(20))}));
  const double minW = p.minIntrinsicWidth(), maxW = p.maxIntrinsicWidth();
  EXPECT_GT(minW, 0);
  EXPECT_LT(minW, maxW);
  p.layout(0, maxW);
  EXPECT_EQ(p.lineCount(), 1) << "the max intrinsic width fits the text on one line";
  p.layout(0, minW);
  for (const LineMetrics& m : p.lineMetrics()) EXPECT_LE(m.width, minW + 0.5);
  EXPECT_GE(p.lineCount(), 3);
  // Below the min intrinsic width a word has to break: more lines.
  p.layout(0, minW / 2);
  EXPECT_GT(p.lineCount(), 4);
}

struct Script {
  const char* name;
  QString text;
  bool rtl;
};

class RichTextScripts : public ::testing::TestWithParam<Script> {};

// Caret positions and hit tests agree at every grapheme boundary, in each script; across a
// wrap each line keeps its own boxes.
TEST_P(RichTextScripts, CaretAndHitTestRoundTrip) {
  const Script& s = GetParam();
  RichTextPainter p;
  p.setText(TextSpan(s.text, style(18)));
  p.setTextDirection(s.rtl ? TextDirection::rtl : TextDirection::ltr);
  p.layout(0, 400);
  ASSERT_EQ(p.lineCount(), 1);
  for (int off = 0; off <= s.text.size(); off = off == s.text.size() ? off + 1 : nextGrapheme(s.text, off)) {
    const QRectF caret = p.caretRect({off});
    const TextPosition hit = p.positionForOffset(QPointF(caret.x(), caret.center().y()));
    EXPECT_EQ(hit.offset, off) << s.name << " at " << off;
  }
  const double startX = p.caretRect({0}).x(), endX = p.caretRect({int(s.text.size())}).x();
  if (s.rtl) EXPECT_GT(startX, endX) << "right-to-left text starts at the right";
  else EXPECT_LT(startX, endX);
  // Points beyond either end clamp to the ends.
  EXPECT_EQ(p.positionForOffset({s.rtl ? 1000.0 : -50.0, 5}).offset, 0);
  EXPECT_EQ(p.positionForOffset({s.rtl ? -50.0 : 1000.0, 5}).offset, s.text.size());

  // Wrapped: the whole range gives boxes on at least two lines, all within the paragraph.
  RichTextPainter narrow;
  narrow.setText(TextSpan(s.text + s.text + s.text, style(18)));
  narrow.setTextDirection(s.rtl ? TextDirection::rtl : TextDirection::ltr);
  narrow.layout(0, 120);
  ASSERT_GE(narrow.lineCount(), 2);
  const auto boxes = narrow.boxesForRange(0, int(narrow.plainText().size()));
  std::set<int> tops;
  for (const QRectF& b : boxes) {
    tops.insert(int(b.top()));
    EXPECT_GE(b.left(), -0.5);
    EXPECT_LE(b.right(), narrow.width() + 0.5);
  }
  EXPECT_EQ(int(tops.size()), narrow.lineCount());
}

INSTANTIATE_TEST_SUITE_P(Scripts, RichTextScripts,
                         ::testing::Values(Script{"latin", QStringLiteral("Hello wide world"), false},
                                           Script{"cjk", QStringLiteral("\u4f60\u597d\u4e16\u754c\u6b22\u8fce"), false},
                                           Script{"hebrew", QStringLiteral("\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd"), true},
                                           Script{"arabic", QStringLiteral("\u0645\u0631\u062d\u0628\u0627 \u0628\u0643"), true}),
                         [](const ::testing::TestParamInfo<Script>& i) { return std::string(i.param.name); });

TEST(RichText, EmojiRunsUseTheEmojiFont) {
  if (!QFontDatabase::families().contains(QStringLiteral("Noto Color Emoji"))) GTEST_SKIP() << "no emoji font";
  const QString text = QStringLiteral("hi \U0001F600 and \U0001F44D\U0001F3FD ok");
  RichTextPainter p;
  p.setText(TextSpan(text, style(16)));
  p.setEmojiFont(QStringLiteral("Noto Color Emoji"));
  p.layout();
  // The emoji (a face, and a thumb with its skin tone as one cluster) are one grapheme each
  // and their boxes are as wide as one emoji.
  const int face = int(text.indexOf(QChar(0xD83D)));
  const auto faceBox = p.boxesForRange(face, nextGrapheme(text, face));
  ASSERT_EQ(faceBox.size(), 1u);
  const int thumb = int(text.indexOf(QStringLiteral("\U0001F44D")));
  EXPECT_EQ(nextGrapheme(text, thumb), thumb + 4);
  const auto thumbBox = p.boxesForRange(thumb, thumb + 4);
  ASSERT_EQ(thumbBox.size(), 1u);
  EXPECT_NEAR(thumbBox[0].width(), faceBox[0].width(), faceBox[0].width() * 0.25);
  // Colour emoji: painting gives pixels that are neither black nor white nor grey.
  const QImage img = paint(p);
  const int coloured = countWhere(img, [](QColor c) { return std::abs(c.red() - c.blue()) > 60; });
  EXPECT_GT(coloured, 20);
}

// A height factor sets the line height to that multiple of the font size, even below the
// glyphs' own height; a run without one on the same line keeps the line as tall as its glyphs.
TEST(RichText, HeightFactorsSetTheLineHeight) {
  auto withHeight = [](double size, std::optional<double> height) {
    TextStyle s = style(size);
    s.height = height;
    return s;
  };
  RichTextPainter natural;
  natural.setText(TextSpan(QStringLiteral("Ag"), style(20)));
  natural.layout();
  const double glyphs = natural.lineMetrics().front().height;
  ASSERT_GT(glyphs, 21) << "the font's ascent and descent exceed its size";
  struct Case {
    const char* what;
    TextSpan span;
    double lineHeight;
  };
  const Case cases[] = {
      {"tall", TextSpan(QStringLiteral("Ag"), withHeight(20, 2.0)), 40},
      {"short", TextSpan(QStringLiteral("Ag"), withHeight(20, 1.0)), 20},
      {"short beside natural",
       TextSpan(QStringLiteral("Ag"), style(20), {TextSpan(QStringLiteral(" Ag"), withHeight(20, 1.0))}), glyphs},
      {"tallest run wins",
       TextSpan(QStringLiteral("Ag"), withHeight(20, 1.0), {TextSpan(QStringLiteral(" Ag"), withHeight(10, 3.0))}), 30},
  };
  for (const Case& c : cases) {
    RichTextPainter p;
    p.setText(c.span);
    p.layout();
    ASSERT_EQ(p.lineCount(), 1) << c.what;
    EXPECT_NEAR(p.lineMetrics().front().height, c.lineHeight, 0.01) << c.what;
    EXPECT_EQ(p.height(), std::ceil(c.lineHeight)) << c.what;
    // The glyphs sit centred in the line box: the baseline moves by half the change.
    EXPECT_NEAR(p.firstBaseline() - natural.firstBaseline(), (c.lineHeight - glyphs) / 2, 0.01) << c.what;
  }
}

// Text of one colour may be drawn again from a one-colour coverage mask; colour glyphs must
// keep their own colours on every draw.
TEST(RichText, ColourEmojiKeepTheirColoursWhenDrawnAgain) {
  if (!QFontDatabase::families().contains(QStringLiteral("Noto Color Emoji"))) GTEST_SKIP() << "no emoji font";
  RichTextPainter p;
  p.setText(TextSpan(QStringLiteral("ok \U0001F600"), style(16)));
  p.setEmojiFont(QStringLiteral("Noto Color Emoji"));
  p.layout();
  PainterCanvas::clearCaches();
  for (int pass = 0; pass < 3; ++pass) {
    const QImage img = paint(p);
    EXPECT_GT(countWhere(img, [](QColor c) { return std::abs(c.red() - c.blue()) > 60; }), 20) << "pass " << pass;
  }
}

namespace {

// A long line drawn under a narrow clip, at a scroll offset, as a scrolled field draws it.
QImage paintClipped(const RichTextPainter& p, double scroll, bool clip) {
  QImage img(QSize(200, 40), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::white);
  QPainter qp(&img);
  PainterCanvas canvas(&qp);
  if (clip) canvas.clipRect(QRectF(20, 0, 160, 40));
  p.paint(canvas, QPointF(-scroll, 8));
  qp.end();
  return img.copy(20, 0, 160, 40);
}

}  // namespace

// Only the glyphs near the clip are drawn, and what shows is what drawing them all shows: at
// the start, in the middle and at the end of a long line of mixed scripts and emoji.
TEST(RichTextPainter, LongLineUnderAClipDrawsTheSamePixels) {
  QString text;
  while (text.size() < 3000) text += QString::fromUtf8("wide words 日本語 قاعدة \U0001F310 ");
  RichTextPainter p;
  p.setSoftWrap(false);
  p.setText(TextSpan(text, style(16)));
  p.layout(0, std::numeric_limits<double>::infinity());
  for (const double scroll : {0.0, p.width() / 2, p.width() - 180}) {
    const QImage culled = paintClipped(p, scroll, true);
    EXPECT_EQ(culled, paintClipped(p, scroll, false)) << scroll;
    std::set<QRgb> colours;
    for (int y = 0; y < culled.height(); ++y)
      for (int x = 0; x < culled.width(); ++x) colours.insert(culled.pixel(x, y));
    EXPECT_GT(colours.size(), 4u) << scroll << ": glyphs are drawn";
  }
}
