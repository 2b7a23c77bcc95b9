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
