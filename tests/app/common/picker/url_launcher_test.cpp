/*
 * Checks which links XdgOpenLauncher passes on and in what form, using a recording function in
 * place of a real process start.
 */
#include "app/common/url_launcher.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace ov {
namespace {

// xdg-open gets the link as its one argument, never through a shell; other schemes are refused.
TEST(XdgOpenLauncher, HandsOnlyWebAndMailLinksAsOneArgument) {
  QList<std::pair<QString, QStringList>> started;
  // Reports success each time, so a false from launch comes from the launcher's own refusal.
  XdgOpenLauncher launcher([&](const QString& program, const QStringList& arguments) {
    started.append({program, arguments});
    return true;
  });
  const QUrl tricky = parseLaunchUrl(QStringLiteral("https://example.org/a%20b?q=$(reboot)&x=;ls"));
  ASSERT_TRUE(tricky.isValid());
  EXPECT_TRUE(launcher.launch(tricky));
  EXPECT_TRUE(launcher.launch(QUrl(QStringLiteral("mailto:team@example.org"))));
  EXPECT_FALSE(launcher.launch(QUrl(QStringLiteral("file:///etc/passwd"))));
  EXPECT_FALSE(launcher.launch(QUrl(QStringLiteral("javascript:alert(1)"))));
  // Passed on, this text would look like an option to xdg-open.
  EXPECT_FALSE(launcher.launch(parseLaunchUrl(QStringLiteral("--help"))));
  // Five launches but two starts: refused links never reach the starter.
  ASSERT_EQ(started.size(), 2);
  EXPECT_EQ(started[0].first, "xdg-open");
  EXPECT_EQ(started[0].second, QStringList{tricky.toString(QUrl::FullyEncoded)});
  EXPECT_EQ(started[1].second, QStringList{"mailto:team@example.org"});
}

}  // namespace
}  // namespace ov
