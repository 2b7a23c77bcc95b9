// Emoji runs of a text set in the emoji font of the scope above, and measuring such text.
#include "app/tavik_ui/tooltips/emoji_text.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

// Checks how _spanOf splits a text into child spans where a pattern matches, and that
// EmojiText::widthOf takes bold text into account. Each SpanCase runs through one parameterized
// test that flattens the spans into marked strings; the two later tests cover a null font and a
// change of media data.
struct SpanCase {
  const char* name;
  QString text;
  // Each child span's text, with a '*' before those in the emoji family.
  std::vector<QString> expected;
};

void PrintTo(const SpanCase& c, std::ostream* os) { *os << c.name; }

class EmojiSpans : public ::testing::TestWithParam<SpanCase> {};

TEST_P(EmojiSpans, OnlyTheEmojiRunsChangeFont) {
  // A stand-in pattern: runs of '#' are the "emoji".
  auto pattern = std::make_shared<const QRegularExpression>(QStringLiteral("#+|@"));
  // The pattern's two alternatives let matches touch: "##@" matches as "##" and then "@", which
  // must give two spans with no empty plain one between.
  EmojiFont font(QStringLiteral("Emoji Family"), pattern, nullptr);
  tk::TextStyle style;
  style.fontSize = 13;
  const tk::TextSpan span = _spanOf(GetParam().text, style, &font);
  EXPECT_FALSE(span.style);
  std::vector<QString> got;
  for (const tk::TextSpan& c : span.children) {
    ASSERT_TRUE(c.style);
    // Emoji runs differ from the caller's style only in family, so the size must come through on
    // both kinds of span.
    EXPECT_EQ(c.style->fontSize, 13);
    const bool emoji = c.style->fontFamily == QStringLiteral("Emoji Family");
    got.push_back((emoji ? QStringLiteral("*") : QString()) + c.text);
  }
  EXPECT_EQ(got, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, EmojiSpans,
    ::testing::Values(SpanCase{"plain", "Direct", {"Direct"}}, SpanCase{"onlyEmoji", "##", {"*##"}},
                      SpanCase{"adjacentMatches", "##@", {"*##", "*@"}},
                      SpanCase{"mixed", "a#b@c", {"a", "*#", "b", "*@", "c"}}, SpanCase{"empty", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EmojiTextTest, WithoutAScopeTheTextIsOnePlainSpan) {
  const tk::TextSpan span = _spanOf(QStringLiteral("a#b"), std::nullopt, nullptr);
  EXPECT_EQ(span.text, QStringLiteral("a#b"));
  EXPECT_TRUE(span.children.empty());
}

TEST(EmojiTextTest, BoldTextIsMeasuredBold) {
  tk::ViewTester tester(QSizeF(400, 100));
  double regular = 0, bold = 0;
  // The builder writes through this pointer; moving it before the second build keeps the first
  // width in regular.
  double* into = &regular;
  auto probe = tk::make<tk::Builder>([&](tk::BuildContext& c) -> tk::WidgetRef {
    *into = EmojiText::widthOf(c, QStringLiteral("Measured in bold"), std::nullopt);
    return tk::make<tk::SizedBox>(1.0, 1.0);
  });
  tester.pumpWidget(probe);
  tk::MediaQueryData data = tester.mediaData();
  data.boldText = true;
  into = &bold;
  tester.setMediaData(data);
  // Without a rebuild of the probe here, bold would stay 0 and the last check would fail.
  tester.pump();
  EXPECT_GT(regular, 0);
  EXPECT_GT(bold, regular);
}

}  // namespace
}  // namespace tavik
