// The picture tests' check for cut text (tests/support/clipped_text.h) on single texts: it names
// a text cut to an ellipsis, wider or taller than its box or laid out past its row, and passes
// one that fits or wraps.
#include "tests/support/clipped_text.h"

#include <gtest/gtest.h>

#include "toolkit/focus/focus_node.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

using namespace tk;

namespace {

TEST(ClippedText, NamesTheTextsThatDoNotFitTheirBoxes) {
  const QString words = QStringLiteral("Allow LAN connections");
  const struct {
    const char* name;
    QSizeF box;
    std::optional<int> maxLines;
    std::optional<bool> softWrap;
    std::optional<TextOverflow> overflow;
    const char* reason;  // a part of the finding, or nullptr when the text fits
  } cases[] = {
      {"room to spare", {400, 60}, 1, false, TextOverflow::ellipsis, nullptr},
      {"wrapped onto lines that fit", {90, 200}, std::nullopt, std::nullopt, std::nullopt, nullptr},
      {"cut to an ellipsis", {60, 60}, 1, false, TextOverflow::ellipsis, "past its line limit"},
      {"one line drawn past the box", {60, 60}, std::nullopt, false, TextOverflow::visible, "px wide in 60.0"},
      {"lines taller than the box", {90, 12}, std::nullopt, std::nullopt, TextOverflow::visible, "px high in 12.0"},
  };
  ViewTester tester(QSizeF(400, 300));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto text = make<Text>(words);
    text->maxLines = c.maxLines;
    text->softWrap = c.softWrap;
    text->overflow = c.overflow;
    tester.pumpWidget(make<Align>(Alignment::topLeft(), make<SizedBox>(c.box.width(), c.box.height(), text)));
    const QStringList found = ov::test::clippedTexts(tester.view().renderView());
    if (!c.reason) {
      EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
    } else {
      ASSERT_EQ(found.size(), 1);
      EXPECT_TRUE(found[0].startsWith(u'"' + words + u'"')) << found[0].toStdString();
      EXPECT_TRUE(found[0].contains(QLatin1String(c.reason))) << found[0].toStdString();
    }
  }
  // A row too narrow for its text: the text's own box fits it, but the row lays it out past
  // its end, where it is cut or drawn over what follows.
  tester.pumpWidget(make<Align>(Alignment::topLeft(),
                                make<SizedBox>(60.0, 40.0, make<Row>(std::vector<WidgetRef>{make<Text>(words)}))));
  const QStringList found = ov::test::clippedTexts(tester.view().renderView());
  ASSERT_EQ(found.size(), 1) << found.join(u'\n').toStdString();
  EXPECT_TRUE(found[0].contains(QLatin1String("reaches out of its"))) << found[0].toStdString();
  tester.pumpWidget(make<SizedBox>(0.0, 0.0));
  FocusManager::instance().rootScope().requestFocus();
}

}  // namespace
