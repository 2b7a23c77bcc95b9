/*
 * Checks the reading, writing and text form of the network and VPN settings, including the proxy
 * credentials. These readers are strict: one wrong value fails the object, and dropping single
 * values is left to Config. Passwords are read from clear or sealed text and written sealed, and a
 * seal that cannot be opened is carried along until a new password is entered. The credentials are
 * derived from the switch, name and password, and must not let an empty password through.
 */
#include "app/models/network_props.h"

#include <gtest/gtest.h>

#include "settings_fixture.h"

namespace ov {
namespace {

using testing::keysOf;
using testing::parse;

class NetworkPropsTest : public testing::ProtectedTest {};

TEST_F(NetworkPropsTest, EmptyObjectReadsTheReadersDefaults) {
  const auto props = fromJson<NetworkProps>(parse("{}"));
  EXPECT_EQ(props, NetworkProps{});
  // The 26 entries are the reader's own list, without "<local>". Config adds its platform default
  // just when there is no document at all.
  EXPECT_EQ(props.bypassDomain.size(), 26);
  EXPECT_FALSE(props.bypassDomain.contains(QStringLiteral("<local>")));
  EXPECT_EQ(props.bypassDomain.mid(9, 16).first(), QStringLiteral("172.16.*"));
  EXPECT_EQ(props.bypassDomain.mid(9, 16).last(), QStringLiteral("172.31.*"));
  EXPECT_TRUE(props.pacScript.contains(QStringLiteral("%mixed-port%")));
  EXPECT_TRUE(props.pacScript.endsWith(QStringLiteral("}\n")));
}

// An empty script is a choice the user can store and must survive, while null counts as unset and
// brings the default script back.
TEST_F(NetworkPropsTest, PacScriptKeepsAnEmptyTextAndWritesEveryKeyInOrder) {
  const auto empty = fromJson<NetworkProps>(parse(R"({"pacScript": ""})"));
  EXPECT_EQ(empty.pacScript, QString());
  const Json json = toJson(empty);
  EXPECT_EQ(json["pacScript"], "");
  EXPECT_EQ(keysOf(json),
            (std::vector<std::string>{"systemProxy", "bypassDomain", "pacMode", "pacScript",
                                      "bypassPrivateRoute", "appendSystemDns", "authentication"}));
  EXPECT_EQ(keysOf(json["authentication"]),
            (std::vector<std::string>{"enable", "username", "protectedPassword"}));
  EXPECT_EQ(fromJson<NetworkProps>(parse(R"({"pacScript": null})")).pacScript, defaultPacScript());
}

// One bad element, such as the 1 in bypassDomain, fails the whole object here, and so does a wrong
// value inside the nested authentication.
TEST_F(NetworkPropsTest, WrongTypesAndUnlistedNamesFailTheReader) {
  for (const char* bad :
       {R"({"systemProxy": "yes"})", R"({"bypassDomain": ["a", 1]})", R"({"authentication": []})",
        R"({"authentication": {"username": 3}})", R"({"authentication": {"protectedPassword": 3}})",
        R"({"pacScript": false})"})
    EXPECT_THROW(fromJson<NetworkProps>(parse(bad)), JsonReadError) << bad;
  for (const char* bad :
       {R"({"accessControlProps": {"mode": "acceptAll"}})",
        R"({"accessControlProps": {"sort": "size"}})", R"({"accessControlProps": 1})"})
    EXPECT_THROW(fromJson<VpnProps>(parse(bad)), JsonReadError) << bad;
}

TEST_F(NetworkPropsTest, CredentialsNeverCarryAnEmptyPassword) {
  struct Case {
    bool enable;
    const char* user;
    const char* password;
    const char* expected;  // nullptr: no credential; "lockout": a password nobody knows
  };
  // A disabled switch or an empty name gives no credential. A colon inside the password is kept,
  // so "p:ss" becomes "user:p:ss". A name without a password still gives one credential, because
  // an empty list would mean no authentication and "user:" would admit an empty password.
  const Case cases[] = {
      {false, "user", "pass", nullptr},    {true, "", "pass", nullptr},
      {true, "user", "pass", "user:pass"}, {true, "user", "p:ss", "user:p:ss"},
      {true, "user", "", "lockout"},
  };
  for (const auto& c : cases) {
    const AuthenticationProps auth{
        c.enable, QString::fromUtf8(c.user), QString::fromUtf8(c.password), {}};
    const QList<QString> credentials = auth.credentials();
    if (!c.expected) {
      EXPECT_TRUE(credentials.isEmpty()) << c.user;
    } else if (QByteArray(c.expected) == "lockout") {
      ASSERT_EQ(credentials.size(), 1);
      EXPECT_TRUE(credentials[0].startsWith(QStringLiteral("user:")));
      // The 5 is the length of "user:", so the substitute password has at least 32 characters.
      EXPECT_GE(credentials[0].size(), 5 + 32) << "the ports stay closed to every client";
      EXPECT_EQ(auth.credentials(), credentials)
          << "fixed, so the core is not updated again and again";
    } else {
      EXPECT_EQ(credentials, QList<QString>{QString::fromUtf8(c.expected)});
    }
  }
}

TEST_F(NetworkPropsTest, ClearOlderPasswordIsReadAndWrittenSealed) {
  const auto auth = fromJson<AuthenticationProps>(
      parse(R"({"enable": true, "username": "u", "password": "pw"})"));
  EXPECT_EQ(auth.password, QStringLiteral("pw"));
  const Json written = toJson(auth);
  EXPECT_FALSE(written.contains("password"));
  // The written value must not be the clear text under a new key; the next check shows that it
  // still opens to the same settings.
  EXPECT_NE(written["protectedPassword"], "pw");
  EXPECT_EQ(fromJson<AuthenticationProps>(written), auth);
  EXPECT_EQ(toJson(AuthenticationProps{})["protectedPassword"], "");
}

TEST_F(NetworkPropsTest, PasswordSealedElsewhereIsKeptUntilANewOneIsEntered) {
  Json stored = parse(R"({"enable": true, "username": "u"})");
  stored["protectedPassword"] = sealedFor(foreign, QStringLiteral("theirs"));
  const auto auth = fromJson<AuthenticationProps>(stored);
  // The unopened password reads as empty, so the flag is what tells this state apart from having
  // no password at all.
  EXPECT_EQ(auth.password, QString());
  EXPECT_TRUE(auth.passwordNeedsReentry());
  EXPECT_TRUE(auth.enable);
  EXPECT_EQ(auth.username, QStringLiteral("u"));
  // The empty password must not turn into the credential "u:", which would let in anyone who knows
  // the name.
  EXPECT_NE(auth.credentials(), QList<QString>{QStringLiteral("u:")});
  EXPECT_EQ(toJson(auth)["protectedPassword"], stored["protectedPassword"])
      << "saving loses nothing";

  // Changing another field has to carry the sealed text along, or renaming the user would lose the
  // stored password.
  const auto renamed = with(auth, &AuthenticationProps::username, QStringLiteral("v"));
  EXPECT_EQ(toJson(renamed)["protectedPassword"], stored["protectedPassword"]);

  const auto entered = auth.withPassword(QStringLiteral("mine"));
  // Entering a password replaces the foreign seal: the flag clears, the credential uses the new
  // text, and the next write seals it so that it opens here.
  EXPECT_FALSE(entered.passwordNeedsReentry());
  EXPECT_EQ(entered.credentials(), QList<QString>{QStringLiteral("u:mine")});
  EXPECT_EQ(fromJson<AuthenticationProps>(toJson(entered)).password, QStringLiteral("mine"));
}

// The password must stay hidden even when it is nested, since printing NetworkProps also prints
// the authentication inside it.
TEST_F(NetworkPropsTest, TextFormHidesThePassword) {
  NetworkProps props;
  props.authentication = {true, QStringLiteral("alice"), QStringLiteral("hunter2"), {}};
  const QString text = textOf(props);
  EXPECT_FALSE(text.contains(QStringLiteral("hunter2")));
  EXPECT_TRUE(text.contains(
      QStringLiteral("AuthenticationProps(enable: true, username: alice, password: ***)")));
}

TEST(AccessControlProps, HasPackagesWhenEitherListHasAnEntry) {
  EXPECT_FALSE(AccessControlProps{}.hasPackages());
  // Each list is filled on its own copy of the defaults, so a check that looked at just one of the
  // two lists would fail here.
  EXPECT_TRUE(with(AccessControlProps{}, &AccessControlProps::acceptList, QList<QString>{"a"})
                  .hasPackages());
  EXPECT_TRUE(with(AccessControlProps{}, &AccessControlProps::rejectList, QList<QString>{"r"})
                  .hasPackages());
}

TEST(VpnProps, RoundTripKeepsEveryValue) {
  VpnProps props;
  props.enable = false;
  props.dnsHijacking = true;
  // acceptSelected differs from the rejectSelected default, so a mode lost on the way would show
  // up in the comparison.
  props.accessControlProps.mode = AccessControlMode::acceptSelected;
  props.accessControlProps.acceptList = {QStringLiteral("browser")};
  props.accessControlProps.sort = AccessSortType::time;
  const Json json = toJson(props);
  EXPECT_EQ(json["accessControlProps"]["mode"], "acceptSelected");
  EXPECT_EQ(fromJson<VpnProps>(json), props);
}

}  // namespace
}  // namespace ov
