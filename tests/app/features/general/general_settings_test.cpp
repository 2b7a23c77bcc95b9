// The general page's decisions: the controller and authentication switches with the secrets they
// draw, the account's normal form, the delay test timeouts offered, the find-process switch and
// the hosts map as the editor edits it.

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "app/features/general/general_settings.h"

namespace ov {
namespace {

using namespace Qt::StringLiterals;

// The star in the pattern also matches an empty string, so the size comparison is what turns a
// missing secret down: "" passes the pattern but fails against a length of 16.
bool lettersAndDigits(const QString& text, int length) {
  static const QRegularExpression shape(u"^[A-Za-z0-9]*$"_s);
  return text.size() == length && shape.match(text).hasMatch();
}

// Walks one patch through open, closed and open again. Each result is kept as its own value, so
// the first secret is still at hand when the second is compared with it.
TEST(GeneralExternalController, OpeningDrawsASecretAndClosingForgetsIt) {
  PatchClashConfig patch;
  ASSERT_TRUE(patch.secret.isEmpty());
  const PatchClashConfig opened = withExternalController(patch, true);
  EXPECT_EQ(opened.externalController, ExternalControllerStatus::open);
  EXPECT_TRUE(lettersAndDigits(opened.secret, 16)) << opened.secret.toStdString();

  const PatchClashConfig closed = withExternalController(opened, false);
  EXPECT_EQ(closed.externalController, ExternalControllerStatus::close);
  EXPECT_TRUE(closed.secret.isEmpty());

  const PatchClashConfig reopened = withExternalController(closed, true);
  EXPECT_TRUE(lettersAndDigits(reopened.secret, 16));
  EXPECT_NE(reopened.secret, opened.secret) << "a new secret each time";

  // A secret the user set stays while the controller stays open.
  PatchClashConfig own = opened;
  // Opening a controller that is already open must not draw again: only an empty secret calls for
  // a new one, so "mine" comes back as it was.
  own.secret = u"mine"_s;
  EXPECT_EQ(withExternalController(own, true).secret, u"mine"_s);
  // Nothing else of the patch changes.
  PatchClashConfig other = patch;
  other.mixedPort = 7000;
  other.allowLan = true;
  const PatchClashConfig changed = withExternalController(other, true);
  EXPECT_EQ(changed.mixedPort, 7000);
  EXPECT_TRUE(changed.allowLan);
}

TEST(GeneralExternalController, SecretsAreDrawnFromAllSixtyTwoCharacters) {
  // 200 secrets of 16: every letter and digit appears, none other.
  QSet<QChar> seen;
  // 200 secrets of 16 are 3200 draws, about 52 for each of 62 characters, so an even draw
  // practically never leaves one out and the count is stable from run to run.
  for (int i = 0; i < 200; ++i)
    for (QChar c : withExternalController(PatchClashConfig(), true).secret) seen.insert(c);
  EXPECT_EQ(seen.size(), 62);
}

TEST(GeneralAuthentication, TurningOnWithoutAUserDrawsBothCredentialsOnce) {
  AuthenticationProps none;
  const AuthenticationProps on = withAuthenticationEnabled(none, true);
  EXPECT_TRUE(on.enable);
  EXPECT_TRUE(lettersAndDigits(on.username, 4)) << on.username.toStdString();
  EXPECT_TRUE(lettersAndDigits(on.password, 8));

  const AuthenticationProps off = withAuthenticationEnabled(on, false);
  EXPECT_FALSE(off.enable);
  EXPECT_EQ(off.username, on.username) << "off keeps the credentials";
  EXPECT_EQ(off.password, on.password);
  const AuthenticationProps again = withAuthenticationEnabled(off, true);
  EXPECT_EQ(again.username, on.username);
  EXPECT_EQ(again.password, on.password);

  // A stored user name keeps its password, empty or not; an empty user name replaces a password.
  AuthenticationProps named;
  // The user name alone decides whether credentials are drawn. "me" with no password therefore
  // keeps the empty one instead of getting a random one.
  named.username = u"me"_s;
  EXPECT_EQ(withAuthenticationEnabled(named, true).password, QString());
  AuthenticationProps nameless;
  nameless.password = u"old"_s;
  nameless.lockedPassword = u"sealed"_s;
  const AuthenticationProps drawn = withAuthenticationEnabled(nameless, true);
  EXPECT_NE(drawn.password, u"old"_s);
  EXPECT_TRUE(drawn.lockedPassword.isEmpty()) << "a new password replaces the one that did not open";
}

TEST(GeneralAuthentication, TheAccountIsTrimmedBeforeItsColonsGo) {
  // "  a:b : c " is trimmed to "a:b : c" and then loses both colons, which leaves the two inner
  // spaces side by side: "ab  c". Input of colons and spaces alone ends up empty. The colon has to
  // go because it separates the account from the password in the joined credentials.
  const std::pair<QString, QString> cases[] = {
      {u"  a:b : c "_s, u"ab  c"_s},
      {u":::"_s, u""_s},
      {u" : "_s, u""_s},
      {u"user"_s, u"user"_s},
      {u" :x: "_s, u"x"_s},
  };
  for (const auto& [typed, stored] : cases) EXPECT_EQ(normalizedAccount(typed), stored) << typed.toStdString();
}

TEST(GeneralConnection, DelayTimeoutsAndFindProcess) {
  EXPECT_EQ(delayTestTimeoutOptions(), (QList<qint64>{500, 1000, 2000, 5000, 8000}));
  EXPECT_EQ(delayTestTimeoutText(8000), u"8000 ms"_s);
  EXPECT_EQ(delayTestTimeoutText(500), u"500 ms"_s);

  const PatchClashConfig always = withAlwaysFindProcess(PatchClashConfig(), true);
  EXPECT_EQ(always.findProcessMode, FindProcessMode::always);
  EXPECT_TRUE(alwaysFindsProcess(always));
  EXPECT_EQ(withAlwaysFindProcess(always, false).findProcessMode, FindProcessMode::strict);
  // A default configuration does not count as always finding the process, so the switch starts
  // off.
  EXPECT_FALSE(alwaysFindsProcess(PatchClashConfig()));
}

TEST(GeneralHosts, PairsKeepTheMapsOrder) {
  OrderedMap<QString, QString> hosts;
  // "z.test" goes in before "a.test" so that a conversion that sorted by key would fail here. The
  // value with a comma stays one string; it is not split into two pairs.
  hosts.insert(u"z.test"_s, u"10.0.0.1"_s);
  hosts.insert(u"a.test"_s, u"10.0.0.2, 10.0.0.3"_s);
  const QList<InputPair> pairs = hostPairsOf(hosts);
  EXPECT_EQ(pairs, (QList<InputPair>{{u"z.test"_s, u"10.0.0.1"_s}, {u"a.test"_s, u"10.0.0.2, 10.0.0.3"_s}}));
  EXPECT_EQ(hostsOfPairs(pairs).entries(), hosts.entries());
  EXPECT_TRUE(hostsOfPairs({}).isEmpty());
}

}  // namespace
}  // namespace ov
