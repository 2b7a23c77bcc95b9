#include "toolkit/painting/text_layout_cache.h"
#include "toolkit/painting/text_painter.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tk;

namespace {

TextStyle baseStyle() {
  TextStyle s;
  s.fontSize = 14;
  s.color = QColor(10, 10, 10);
  return s;
}

TextPainter laidOut(const std::function<void(TextPainter&)>& setup, double maxWidth = 200) {
  TextPainter p;
  p.setText(QStringLiteral("The quick brown fox jumps"));
  p.setStyle(baseStyle());
  setup(p);
  p.layout(0, maxWidth);
  return p;
}

class TextLayoutCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { TextLayoutCache::instance().clear(); }
  void TearDown() override {
    TextLayoutCache::instance().setCapacity(4096);
    TextLayoutCache::instance().setIdleLife(TextLayoutCache::kIdleLife);
    TextLayoutCache::instance().clear();
  }
};

}  // namespace

TEST_F(TextLayoutCacheTest, EqualTextStyleAndWidthShareOneLayout) {
  auto& cache = TextLayoutCache::instance();
  const TextPainter a = laidOut([](TextPainter&) {});
  const qsizetype misses = cache.misses();
  const TextPainter b = laidOut([](TextPainter&) {});
  EXPECT_EQ(a.block().get(), b.block().get());
  EXPECT_EQ(cache.misses(), misses);
  EXPECT_EQ(a.size(), b.size());
  EXPECT_EQ(a.firstBaseline(), b.firstBaseline());
  EXPECT_EQ(a.didExceedMaxLines(), b.didExceedMaxLines());
}

// Anything the layout depends on makes a fresh one, and the fresh one shows the change.
TEST_F(TextLayoutCacheTest, AChangedInputLaysOutAfresh) {
  const TextPainter base = laidOut([](TextPainter&) {});
  struct Case {
    const char* what;
    std::function<void(TextPainter&)> change;
    double maxWidth;
    std::function<bool(const TextPainter&)> showsChange;
  };
  const Case cases[] = {
      {"text", [](TextPainter& p) { p.setText(QStringLiteral("The quick brown fox jumps!!")); }, 200,
       [&](const TextPainter& p) { return p.width() > base.width(); }},
      {"font size",
       [](TextPainter& p) {
         TextStyle s = baseStyle();
         s.fontSize = 20;
         p.setStyle(s);
       },
       400, [&](const TextPainter& p) { return p.height() > base.height(); }},
      {"colour",
       [](TextPainter& p) {
         TextStyle s = baseStyle();
         s.color = QColor(200, 0, 0);
         p.setStyle(s);
       },
       200, [&](const TextPainter& p) { return p.size() == base.size(); }},
      {"width", [](TextPainter&) {}, 60, [&](const TextPainter& p) { return p.lineCount() > base.lineCount(); }},
      {"text scale", [](TextPainter& p) { p.setTextScale(1.5); }, 400,
       [&](const TextPainter& p) { return p.height() > base.height(); }},
      {"max lines", [](TextPainter& p) { p.setMaxLines(1); }, 60,
       [&](const TextPainter& p) { return p.lineCount() == 1 && p.didExceedMaxLines(); }},
  };
  for (const Case& c : cases) {
    const TextPainter changed = laidOut(c.change, c.maxWidth);
    EXPECT_NE(changed.block().get(), base.block().get()) << c.what;
    EXPECT_TRUE(c.showsChange(changed)) << c.what;
  }
  // The original is still served from the cache.
  EXPECT_EQ(laidOut([](TextPainter&) {}).block().get(), base.block().get());
}

TEST_F(TextLayoutCacheTest, KeepsAtMostItsCapacityAndClears) {
  auto& cache = TextLayoutCache::instance();
  cache.setCapacity(2);
  for (const char* t : {"one", "two", "three"}) laidOut([t](TextPainter& p) { p.setText(QString::fromLatin1(t)); });
  EXPECT_EQ(cache.size(), 2);
  // "one" went first; laying it out again shapes it again.
  const qsizetype misses = cache.misses();
  laidOut([](TextPainter& p) { p.setText(QStringLiteral("one")); });
  EXPECT_EQ(cache.misses(), misses + 1);
  cache.clear();
  EXPECT_EQ(cache.size(), 0);
}

// The least recently used layout goes first: a hit counts as a use, and a full cache keeps
// serving what it kept.
TEST_F(TextLayoutCacheTest, EvictsTheLeastRecentlyUsed) {
  auto& cache = TextLayoutCache::instance();
  cache.setCapacity(2);
  auto lay = [](const char* t) { return laidOut([t](TextPainter& p) { p.setText(QString::fromLatin1(t)); }).block(); };
  const auto one = lay("one");
  lay("two");
  EXPECT_EQ(lay("one").get(), one.get());  // a hit, and now the newest
  lay("three");                            // "two" goes
  EXPECT_EQ(cache.size(), 2);
  const qsizetype misses = cache.misses();
  EXPECT_EQ(lay("one").get(), one.get());
  EXPECT_EQ(cache.misses(), misses);
  lay("two");
  EXPECT_EQ(cache.misses(), misses + 1);
  // Shrinking drops the oldest first: "three", then "one".
  cache.setCapacity(1);
  EXPECT_EQ(cache.size(), 1);
  EXPECT_NE(lay("two"), nullptr);
  EXPECT_EQ(cache.misses(), misses + 1);
  cache.setCapacity(0);
  EXPECT_EQ(cache.size(), 0);
  lay("two");
  EXPECT_EQ(cache.size(), 0);
  EXPECT_EQ(cache.misses(), misses + 2);
}

namespace {
// The idle life's clock, moved by hand.
TextLayoutCache::Clock::time_point handClock;
TextLayoutCache::Clock::time_point handNow() { return handClock; }
}  // namespace

// A label whose text changes every second (a running clock) leaves one layout per value: those
// no longer asked for go once unused for the idle life, at the next insert, so the cache holds
// what was shown lately rather than filling to its capacity; a layout still in use stays.
TEST_F(TextLayoutCacheTest, LayoutsUnusedForTheIdleLifeGo) {
  using std::chrono::seconds;
  auto& cache = TextLayoutCache::instance();
  handClock = TextLayoutCache::Clock::time_point{} + std::chrono::hours(1);
  cache.setIdleLife(seconds(120), &handNow);
  auto lay = [](const QString& t) { return laidOut([t](TextPainter& p) { p.setText(t); }).block(); };
  const auto title = lay(QStringLiteral("Uptime"));
  for (int second = 0; second < 600; ++second) {
    handClock += seconds(1);
    lay(QStringLiteral("00:%1:%2").arg(second / 60, 2, 10, QChar('0')).arg(second % 60, 2, 10, QChar('0')));
    if (second % 10 == 0) {
      EXPECT_EQ(lay(QStringLiteral("Uptime")).get(), title.get()) << "used every 10 s";
    }
  }
  // The last 120 values and the title, whatever the capacity (4096).
  EXPECT_LE(cache.size(), 122);
  EXPECT_GE(cache.size(), 120);
  const qsizetype misses = cache.misses();
  lay(QStringLiteral("00:09:59"));
  EXPECT_EQ(cache.misses(), misses) << "the newest value is kept";
  lay(QStringLiteral("00:00:00"));
  EXPECT_EQ(cache.misses(), misses + 1) << "the first value went";
  // With nothing inserted nothing is dropped; the next insert after a long pause drops the rest.
  handClock += seconds(121);
  EXPECT_NE(lay(QStringLiteral("00:09:59")), nullptr);
  EXPECT_EQ(cache.misses(), misses + 1) << "a hit inserts nothing";
  lay(QStringLiteral("00:10:00"));
  EXPECT_EQ(cache.size(), 2) << "the hit one and the new one";
}

namespace {

TextSpan tree(QString tail = QStringLiteral(" fox jumps"), QColor tailColor = QColor(0, 0, 200)) {
  TextStyle bold = baseStyle();
  bold.fontWeight = 700;
  TextStyle tailStyle;
  tailStyle.color = tailColor;
  return TextSpan(QStringLiteral("The "), baseStyle(),
                  {TextSpan(QStringLiteral("quick brown"), bold), TextSpan(std::move(tail), tailStyle)});
}

RichTextPainter richLaidOut(const TextSpan& span, double maxWidth = 200) {
  RichTextPainter p;
  p.setText(span);
  p.layout(0, maxWidth);
  return p;
}

}  // namespace

// Span trees are keyed by their content: an equal tree, built anew, reuses the layout (and
// answers hit tests from it); a change anywhere in the tree lays out afresh.
TEST_F(TextLayoutCacheTest, EqualSpanTreesShareOneLayout) {
  auto& cache = TextLayoutCache::instance();
  const RichTextPainter a = richLaidOut(tree());
  const qsizetype misses = cache.misses();
  const RichTextPainter b = richLaidOut(tree());
  EXPECT_EQ(cache.misses(), misses);
  EXPECT_EQ(a.block().get(), b.block().get());
  EXPECT_EQ(b.plainText(), QStringLiteral("The quick brown fox jumps"));
  EXPECT_EQ(b.runs().size(), 3u);
  for (int offset : {0, 5, 17, 25}) EXPECT_EQ(a.caretRect({offset}), b.caretRect({offset})) << offset;
  EXPECT_EQ(b.positionForOffset(a.caretRect({9}).center()).offset, 9);

  struct Case {
    const char* what;
    TextSpan span;
  };
  TextSpan restyled = tree();
  restyled.children[0].style->fontWeight = 400;
  TextSpan regrouped = tree();
  regrouped.children.push_back(TextSpan(QStringLiteral(" again")));
  const Case cases[] = {
      {"a child's text", tree(QStringLiteral(" fox leaps"))},
      {"a child's colour", tree(QStringLiteral(" fox jumps"), QColor(200, 0, 0))},
      {"a child's weight", restyled},
      {"an added child", regrouped},
  };
  for (const Case& c : cases) {
    const RichTextPainter changed = richLaidOut(c.span);
    EXPECT_NE(changed.block().get(), a.block().get()) << c.what;
  }
  EXPECT_EQ(richLaidOut(tree()).block().get(), a.block().get());
}

// A copy laid out under other constraints gets its own layout; the original keeps its lines.
TEST_F(TextLayoutCacheTest, ACopyLaidOutAgainLeavesTheOriginal) {
  const RichTextPainter wide = richLaidOut(tree(), 400);
  ASSERT_EQ(wide.lineCount(), 1);
  RichTextPainter narrow = wide;
  narrow.layout(0, 60);
  EXPECT_GT(narrow.lineCount(), 1);
  EXPECT_EQ(wide.lineCount(), 1);
  EXPECT_NE(narrow.block().get(), wide.block().get());
  EXPECT_LT(wide.caretRect({20}).top(), 1.0) << "the original still answers from its one line";
}

// A style asked for right after another gets the font it gets alone: the shortcut for a style
// with the previous one's font fields must not serve a font that differs in any of them.
TEST_F(TextLayoutCacheTest, AStyleAfterAnotherResolvesToItsOwnFont) {
  auto& cache = TextLayoutCache::instance();
  struct Case {
    const char* what;
    std::function<void(TextStyle&)> change;
  };
  const Case cases[] = {
      {"colour", [](TextStyle& s) { s.color = QColor(200, 0, 0); }},
      {"line height", [](TextStyle& s) { s.height = 1.5; }},
      {"tabular figures", [](TextStyle& s) { s.tabularFigures = true; }},
      {"size", [](TextStyle& s) { s.fontSize = 20; }},
      {"size left to the default", [](TextStyle& s) { s.fontSize.reset(); }},
      {"weight", [](TextStyle& s) { s.fontWeight = 700; }},
      {"default weight", [](TextStyle& s) { s.fontWeight = 400; }},
      {"italic", [](TextStyle& s) { s.italic = true; }},
      {"upright", [](TextStyle& s) { s.italic = false; }},
      {"family", [](TextStyle& s) { s.fontFamily = QStringLiteral("DejaVu Serif"); }},
      {"letter spacing", [](TextStyle& s) { s.letterSpacing = 2; }},
  };
  for (const Case& c : cases) {
    TextStyle changed = baseStyle();
    c.change(changed);
    cache.clear();
    const QFont alone = cache.font(changed, 1.0).font;
    const double aloneHeight = cache.font(changed, 1.0).metrics->height();
    cache.clear();
    cache.font(baseStyle(), 1.0);
    const ResolvedFont& after = cache.font(changed, 1.0);
    EXPECT_EQ(after.font, alone) << c.what;
    EXPECT_EQ(after.font.letterSpacing(), alone.letterSpacing()) << c.what;
    EXPECT_EQ(after.metrics->height(), aloneHeight) << c.what;
  }
}

// Equal text in strings of their own (not shared) finds the layout made for the first, and
// text differing in its last character does not, at every length the key's hash steps through.
TEST_F(TextLayoutCacheTest, EqualTextInSeparateStringsSharesOneLayout) {
  auto& cache = TextLayoutCache::instance();
  const QString letters = QStringLiteral("abcdefghij");
  for (qsizetype n = 1; n <= letters.size(); ++n) {
    const QString text(letters.constData(), n);
    const TextPainter first = laidOut([&](TextPainter& p) { p.setText(text); });
    const qsizetype misses = cache.misses();
    const TextPainter again = laidOut([&](TextPainter& p) { p.setText(QString(letters.constData(), n)); });
    EXPECT_EQ(cache.misses(), misses) << n;
    EXPECT_EQ(again.block().get(), first.block().get()) << n;
    QString other(letters.constData(), n);
    other[n - 1] = QLatin1Char('z');
    const TextPainter changed = laidOut([&](TextPainter& p) { p.setText(other); });
    EXPECT_EQ(cache.misses(), misses + 1) << n;
    EXPECT_NE(changed.block().get(), first.block().get()) << n;
  }
}
