/*
 * Checks that the emoji pattern takes a sequence of several code points, such as a joined family
 * or the two letters of a flag, as one match and leaves plain digits and text alone.
 */
#include "app/common/emoji_pattern.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace ov {
namespace {

QStringList matches(const QString& text) {
  QStringList found;
  for (auto it = emojiPattern().globalMatch(text); it.hasNext();) found.append(it.next().captured());
  return found;
}

TEST(EmojiPattern, FindsWholeClusters) {
  // An invalid pattern would match nothing, and the cases that expect an empty list would pass for
  // that reason alone, so the test stops here first.
  ASSERT_TRUE(emojiPattern().isValid()) << emojiPattern().errorString().toStdString();
  const QString keycap = QStringLiteral("1\uFE0F\u20E3");
  const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
  const QString flag = QStringLiteral("\U0001F1EF\U0001F1F5");
  const QString thumb = QStringLiteral("\U0001F44D\U0001F3FD");
  struct Case {
    const char* name;
    QString text;
    QStringList found;
  } cases[] = {
      {"keycap", QStringLiteral("a") + keycap + QStringLiteral("b"), {keycap}},
      {"plain digit", QStringLiteral("1 2 3"), {}},
      {"family", family, {family}},
      {"flag", QStringLiteral("go ") + flag, {flag}},
      {"skin tone", thumb + QStringLiteral("!"), {thumb}},
      {"plain text", QStringLiteral("hello"), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(matches(c.text), c.found) << c.name;
}

}  // namespace
}  // namespace ov
