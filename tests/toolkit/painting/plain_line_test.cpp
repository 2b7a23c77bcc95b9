// Plain single lines set from a font's checked glyphs must equal what the full shaper sets:
// every string, style and width below is laid out both ways and compared field by field.
#include "toolkit/painting/rich_text_painter.h"
#include "toolkit/painting/text_layout_cache.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <limits>

using namespace tk;

namespace {

struct Case {
  QString text;
  double fontSize = 14;
  int weight = 400;
  bool italic = false;
  std::optional<QString> family;
  TextAlign align = TextAlign::start;
  double minWidth = 0, maxWidth = std::numeric_limits<double>::infinity();
  std::optional<double> height;
};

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
      SCOPED_TRACE(qPrintable(QStringLiteral("'%1' size %2 weight %3 italic %4 align %5 width %6")
                                  .arg(t)
                                  .arg(c.fontSize)
                                  .arg(c.weight)
                                  .arg(c.italic)
                                  .arg(int(c.align))
                                  .arg(c.maxWidth)));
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
