// Plain single lines set from a font's checked glyphs must equal what the full shaper sets:
// every string, style and width below is laid out both ways and compared field by field.
#include "toolkit/painting/rich_text_painter.h"
#include "toolkit/painting/text_layout_cache.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <limits>
#include <string>

using namespace tk;

namespace {

struct Case {
  QString text;
  double fontSize = 14;
  int weight = 400;
  bool italic = false;
  std::optional<QString> family = std::nullopt;
  TextAlign align = TextAlign::start;
  double minWidth = 0, maxWidth = std::numeric_limits<double>::infinity();
  std::optional<double> height = std::nullopt;
};

// `c` laid out with whatever the layout cache holds.
RichTextPainter layOut(const Case& c) {
  TextStyle s;
  s.fontSize = c.fontSize;
  s.fontWeight = c.weight;
  s.italic = c.italic;
  s.fontFamily = c.family;
  s.height = c.height;
  s.color = QColor(20, 30, 40);
  RichTextPainter p;
  p.setText(TextSpan(c.text));
  p.setBaseStyle(s);
  p.setTextAlign(c.align);
  p.setEllipsis(QStringLiteral("…"));
  p.layout(c.minWidth, c.maxWidth);
  return p;
}

// A case in a failure's trace.
std::string describe(const Case& c) {
  return QStringLiteral("'%1' size %2 weight %3 italic %4 family %5 align %6 width %7")
      .arg(c.text)
      .arg(c.fontSize)
      .arg(c.weight)
      .arg(c.italic)
      .arg(c.family.value_or(QStringLiteral("default")))
      .arg(int(c.align))
      .arg(c.maxWidth)
      .toStdString();
}

RichTextPainter laidOut(const Case& c, bool plain, bool taught = true) {
  TextLayoutCache& cache = TextLayoutCache::instance();
  cache.clear();
  if (plain && taught) {
    // The shaper sets the text once, which teaches the font's plain glyphs; the layout itself
    // is then dropped so that the text is set again, from them.
    laidOut(c, true, false);
    cache.setCapacity(0);
    cache.setCapacity(4096);
  }
  cache.setPlainLines(plain);
  RichTextPainter p = layOut(c);
  cache.setPlainLines(true);
  return p;
}

QImage drawn(const RichTextPainter& p) {
  QImage img(240, 40, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::white);
  QPainter q(&img);
  q.setRenderHint(QPainter::Antialiasing);
  q.setRenderHint(QPainter::TextAntialiasing);
  p.block()->draw(q, QPointF(3.3, 4.6));
  return img;
}

void expectSame(const RichTextPainter& fast, const RichTextPainter& full) {
  EXPECT_EQ(fast.size(), full.size());
  EXPECT_EQ(fast.lineCount(), full.lineCount());
  EXPECT_EQ(fast.didExceedMaxLines(), full.didExceedMaxLines());
  ASSERT_EQ(fast.lineMetrics().size(), full.lineMetrics().size());
  for (size_t i = 0; i < fast.lineMetrics().size(); ++i) {
    const LineMetrics &a = fast.lineMetrics()[i], &b = full.lineMetrics()[i];
    EXPECT_EQ(a.start, b.start);
    EXPECT_EQ(a.end, b.end);
    EXPECT_EQ(a.top, b.top);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.baseline, b.baseline);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.width, b.width);
  }
  const auto blockA = fast.block(), blockB = full.block();
  ASSERT_TRUE(blockA && blockB);
  EXPECT_EQ(blockA->bounds(), blockB->bounds());
  // To the bit: QRectF's own comparison is fuzzy, and the bounds place coverage masks.
  EXPECT_EQ(blockA->bounds().x(), blockB->bounds().x());
  EXPECT_EQ(blockA->bounds().y(), blockB->bounds().y());
  EXPECT_EQ(blockA->bounds().width(), blockB->bounds().width());
  EXPECT_EQ(blockA->bounds().height(), blockB->bounds().height());
  EXPECT_EQ(blockA->uniformColor(), blockB->uniformColor());
  EXPECT_EQ(drawn(fast), drawn(full));
  const int n = int(fast.plainText().size());
  for (int o = 0; o <= n; ++o) {
    EXPECT_EQ(fast.caretRect({o}), full.caretRect({o})) << "offset " << o;
    EXPECT_EQ(fast.boxesForRange(0, o), full.boxesForRange(0, o)) << "offset " << o;
  }
  for (double x = -3; x < fast.width() + 6; x += 1.7)
    EXPECT_EQ(fast.positionForOffset({x, 5}), full.positionForOffset({x, 5})) << "x " << x;
}

}  // namespace

TEST(PlainLines, AreSetAsTheShaperSetsThem) {
  const QStringList texts = {
      "0", "7", "42", "1999", "Hello", "AV", "To", "WAVE", "Ty Yo P.", "fi fl ffi", "office", "Save file",
      "a  b", " lead", "x,y;z", "\"quoted\"", "(1+2)*3=9", "{[<>]}~`|\\^_@#$%&", "Tab\tstop", "trailing ",
      QString::fromUtf8("Äpfel"), "a\nb", "The quick brown fox jumps over the lazy dog"};
  std::vector<Case> styles;
  for (double size : {8.0, 13.0, 14.5, 22.0}) styles.push_back({{}, size});
  styles.push_back({{}, 14, 700});
  styles.push_back({{}, 14, 400, true});
  styles.push_back({{}, 12, 400, false, QStringLiteral("DejaVu Sans")});
  styles.push_back({{}, 12, 400, false, QStringLiteral("DejaVu Serif")});
  styles.push_back({{}, 14, 400, false, {}, TextAlign::center, 97.3, 97.3});
  styles.push_back({{}, 14, 400, false, {}, TextAlign::end, 0, 131.7});
  styles.push_back({{}, 14, 400, false, {}, TextAlign::start, 0, 60, 1.37});  // wraps or cuts the long ones
  styles.push_back({{}, 11, 400, false, {}, TextAlign::center, 0, 23});       // a narrow cell
  for (const Case& style : styles)
    for (const QString& t : texts) {
      Case c = style;
      c.text = t;
      SCOPED_TRACE(describe(c));
      expectSame(laidOut(c, true), laidOut(c, false));
    }
}

TEST(PlainLines, TheDefaultFontLearnsDigitsAndLetters) {
  // Otherwise the test above would compare the shaper with itself.
  TextLayoutCache& cache = TextLayoutCache::instance();
  cache.clear();
  const QString seen = QStringLiteral("0123456789 Hello");
  laidOut({seen, 8}, true, false);
  TextStyle s;
  s.fontSize = 8;
  const PlainGlyphs& g = cache.plainGlyphs(cache.font(s, 1.0).font);
  ASSERT_TRUE(g.known);
  for (qsizetype i = 0; i + 1 < seen.size(); ++i)
    EXPECT_TRUE(g.cleanPair(seen.at(i).unicode(), seen.at(i + 1).unicode())) << qPrintable(seen.mid(i, 2));
  EXPECT_TRUE(g.cleanLast('o'));
  EXPECT_FALSE(g.cleanPair('a', 'b'));  // never seen
  // Cleared with the layouts: a cold start learns again.
  cache.clear();
  EXPECT_FALSE(cache.plainGlyphs(cache.font(s, 1.0).font).known);
}

namespace {

// Lays `c` out after the shaper set `taught` (and only those): pairs of `c` the shaper never
// set can come only from what the font's tables prove.
RichTextPainter laidOutAfter(const QStringList& taught, const Case& c) {
  TextLayoutCache& cache = TextLayoutCache::instance();
  cache.clear();
  for (const QString& t : taught) {
    Case lesson = c;
    lesson.text = t;
    lesson.minWidth = 0;
    lesson.maxWidth = std::numeric_limits<double>::infinity();
    layOut(lesson);
  }
  cache.setCapacity(0);
  cache.setCapacity(4096);
  return layOut(c);
}

const QStringList kLessons = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "A", "T", "W", "f", "r",
                              "0123456789", "9753186420", "abcdefghijklmnopqrstuvwxyz", "zyxwvutsrqponmlkjihgfedcba",
                              "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ZYXWVUTSRQPONMLKJIHGFEDCBA", "a b.c,d-e(f)g!h?i:j;k'l\"m"};

}  // namespace

TEST(PlainLines, PairsProvedFromTheFontAreSetAsTheShaperSetsThem) {
  const QStringList texts = {"1999", "2000", "42", "808", "Hello", "AV", "To", "WAVE", "Ty Yo P.", "fi fl ffi", "office",
                             "Save file", "x,y;z", "(1+2)*3=9", "Ll", "LT", "r.", "quick brown fox", "Yes", "1,000.50"};
  std::vector<Case> styles;
  for (double size : {8.0, 11.0, 14.5, 22.0}) styles.push_back({{}, size});
  styles.push_back({{}, 14, 700});
  styles.push_back({{}, 14, 400, true});
  styles.push_back({{}, 12, 400, false, QStringLiteral("DejaVu Sans")});
  styles.push_back({{}, 12, 400, false, QStringLiteral("DejaVu Serif")});
  styles.push_back({{}, 12, 400, false, QStringLiteral("DejaVu Sans Mono")});
  styles.push_back({{}, 11, 400, false, {}, TextAlign::center, 0, 23});
  for (const Case& style : styles)
    for (const QString& t : texts) {
      Case c = style;
      c.text = t;
      SCOPED_TRACE(describe(c));
      const RichTextPainter fast = laidOutAfter(kLessons, c);
      expectSame(fast, laidOut(c, false));
    }
}

TEST(PlainLines, TheDefaultFontProvesDigitPairsButNotKerningOrLigatures) {
  // Otherwise the test above would compare the shaper with itself.
  TextLayoutCache& cache = TextLayoutCache::instance();
  laidOutAfter({"012345678", "9"}, {"x", 8});
  TextStyle s;
  s.fontSize = 8;
  PlainGlyphs& g = cache.plainGlyphs(cache.font(s, 1.0).font);
  ASSERT_TRUE(g.known);
  EXPECT_FALSE(g.cleanPair('9', '9'));
  for (char a = '0'; a <= '9'; ++a)  // '9' never led a pair, its advance was seen alone
    for (char b = '0'; b <= '9'; ++b) EXPECT_TRUE(g.setPair(a, b)) << a << b;
  ASSERT_EQ(g.proof, PlainGlyphs::Proof::done);
  EXPECT_FALSE(g.setPair('a', 'b'));  // the advance of 'a' was never seen
  EXPECT_FALSE(g.untouched('A', 'V'));  // kerned
  EXPECT_FALSE(g.untouched('T', 'o'));
  EXPECT_FALSE(g.untouched('f', 'i'));  // a ligature
  EXPECT_FALSE(g.untouched('f', 'f'));
}

TEST(PlainLines, EveryPairProvedUntouchedIsSetAtItsAdvance) {
  // The proof against the shaper itself, pair by pair, in fonts with kerning and ligatures.
  // The DejaVu faces keep a legacy kerning table beside GPOS, which the proof does not follow.
  const std::vector<std::pair<Case, bool>> fonts = {{{{}, 8}, true},
                                                    {{{}, 14, 700}, true},
                                                    {{{}, 13, 400, true}, true},
                                                    {{{}, 12, 400, false, QStringLiteral("DejaVu Sans")}, false},
                                                    {{{}, 12, 400, false, QStringLiteral("DejaVu Serif")}, false}};
  TextLayoutCache& cache = TextLayoutCache::instance();
  for (const auto& [f, proves] : fonts) {
    laidOutAfter({"0123456789"}, {"x", f.fontSize, f.weight, f.italic, f.family});
    TextStyle s;
    s.fontSize = f.fontSize;
    s.fontWeight = f.weight;
    s.italic = f.italic;
    s.fontFamily = f.family;
    const QFont font = cache.font(s, 1.0).font;
    PlainGlyphs& g = cache.plainGlyphs(font);
    ASSERT_TRUE(g.known);
    g.prove();
    ASSERT_EQ(g.proof, proves ? PlainGlyphs::Proof::done : PlainGlyphs::Proof::none) << qPrintable(font.family());
    if (!proves) continue;
    int proved = 0;
    for (int a = PlainGlyphs::kFirst; a < PlainGlyphs::kFirst + PlainGlyphs::kCount; ++a)
      for (int b = PlainGlyphs::kFirst; b < PlainGlyphs::kFirst + PlainGlyphs::kCount; ++b) {
        if (!g.untouched(a, b)) continue;
        ++proved;
        const QString text = QString(QChar(a)) + QChar(b);
        QTextLayout layout(text, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        ASSERT_EQ(runs.size(), 1) << qPrintable(text);
        const QList<quint32> glyphs = runs.front().glyphIndexes();
        const QList<QPointF> at = runs.front().positions();
        ASSERT_EQ(glyphs.size(), 2) << qPrintable(text);
        EXPECT_EQ(glyphs[0], g.glyph[size_t(a - PlainGlyphs::kFirst)]) << qPrintable(text);
        EXPECT_EQ(glyphs[1], g.glyph[size_t(b - PlainGlyphs::kFirst)]) << qPrintable(text);
        EXPECT_EQ(qRound64((at[1].x() - at[0].x()) * 64), g.advance[size_t(a - PlainGlyphs::kFirst)]) << qPrintable(text);
        EXPECT_EQ(at[0].y(), at[1].y()) << qPrintable(text);
      }
    EXPECT_GT(proved, 5000) << qPrintable(font.family());  // most of printable ASCII
  }
}
