/*
 * Checks how DAV settings and hot key bindings are read and written, with most of the weight on
 * the password. Older plain and v1 passwords are accepted on reading, but writing produces
 * protectedPassword alone. A password sealed elsewhere is held unopened, flagged for entry and
 * written back as it was. Local helpers build v1 texts and minimal documents, so a case needs to
 * state just the stored password. The hot key tests use no fixture because they involve no
 * sealing.
 */
#include "app/models/dav_props.h"

#include <gtest/gtest.h>

#include <array>

#include "app/models/hot_key_action.h"
#include "app/models/protected_password.h"
#include "settings_fixture.h"

namespace ov {
namespace {

using testing::keysOf;
using testing::parse;

// What older versions wrote: "v1." + base64url(nonce) + "." + base64url(bytes ^ nonce ^ mask).
QString scrambledV1(const QByteArray& plain, const QByteArray& nonce) {
  constexpr std::array<unsigned char, 16> mask{0x52, 0x04, 0xf9, 0x5f, 0x78, 0x7a, 0x2d, 0xe5,
                                               0x0c, 0xd2, 0x18, 0x1b, 0xdd, 0x1d, 0x98, 0x1d};
  QByteArray body(plain.size(), '\0');
  // The nonce repeats at its own length and the mask every 16 bytes. XOR undoes itself, so the
  // reader recovers the text by the same steps. Taking the length from the nonce lets the tests
  // build a text with a 15-byte nonce.
  for (qsizetype i = 0; i < plain.size(); ++i)
    body[i] = char(uchar(plain[i]) ^ uchar(nonce[i % nonce.size()]) ^ mask[size_t(i % 16)]);
  return QStringLiteral("v1.") +
         QString::fromLatin1(nonce.toBase64(QByteArray::Base64UrlEncoding)) + u'.' +
         QString::fromLatin1(body.toBase64(QByteArray::Base64UrlEncoding));
}

class DavPropsTest : public testing::ProtectedTest {
 protected:
  DAVProps read(const Json& password) {
    Json json = parse(R"({"uri": "https://dav.example", "user": "me"})");
    // The value is set even when it is null, so the Json() case tests an explicit null and not a
    // missing key.
    json["password"] = password;
    return DAVProps::fromJson(json);
  }
};

TEST_F(DavPropsTest, OlderPasswordForms) {
  const QByteArray nonce16 = QByteArray::fromHex("00112233445566778899aabbccddeeff");
  const QString scrambled = scrambledV1(QStringLiteral("ключ-🔑").toUtf8(), nonce16);
  const QString shortNonce = scrambledV1("secret", nonce16.left(15));
  struct Case {
    Json stored;
    QString password;
  };
  // Text counts as the v1 form just when all its parts decode: the prefix, a 16-byte nonce and a
  // body that gives valid UTF-8. The bytes c3 28 fail the last test, because c3 must be followed
  // by a continuation byte, so that text is kept as the password itself.
  const Case cases[] = {
      {Json(), QString()},
      {"", QString()},
      {"plain", QStringLiteral("plain")},
      {"one.dot", QStringLiteral("one.dot")},
      {"v2.a.b", QStringLiteral("v2.a.b")},
      {toUtf8(scrambled), QStringLiteral("ключ-🔑")},
      // Looks scrambled but is not: kept literally rather than turned into an empty password.
      {toUtf8(shortNonce), shortNonce},
      {"v1.not base64!.zz", QStringLiteral("v1.not base64!.zz")},
      {"v1..", QStringLiteral("v1..")},
      {toUtf8(scrambledV1(QByteArray("\xc3\x28", 2), nonce16)),
       scrambledV1(QByteArray("\xc3\x28", 2), nonce16)},
  };
  for (const auto& c : cases) {
    const DAVProps props = read(c.stored);
    EXPECT_EQ(props.password, c.password) << c.stored.dump();
    EXPECT_FALSE(props.passwordNeedsReentry());
    const Json written = props.toJson();
    EXPECT_FALSE(written.contains("password")) << "the older forms are never written";
    // Reading the written form again shows that the password survived the move from its older form
    // into the sealed one.
    EXPECT_EQ(DAVProps::fromJson(written), props) << c.stored.dump();
  }
}

TEST_F(DavPropsTest, SealedPasswordRoundTripsAndEmptyStaysEmpty) {
  DAVProps props;
  props.uri = QStringLiteral("https://dav.example");
  props.user = QStringLiteral("me");
  props.password = QStringLiteral("pässwörd");
  const Json json = props.toJson();
  EXPECT_EQ(keysOf(json),
            (std::vector<std::string>{"uri", "user", "protectedPassword", "fileName"}));
  EXPECT_EQ(json["fileName"], "backup.zip");
  EXPECT_EQ(DAVProps::fromJson(json), props);

  props.password.clear();
  // An empty password is written as empty text instead of being sealed, so the document shows that
  // none is set.
  EXPECT_EQ(props.toJson()["protectedPassword"], "");
  EXPECT_EQ(DAVProps::fromJson(props.toJson()).password, QString());
}

TEST_F(DavPropsTest, PasswordSealedElsewhereIsKeptAndFlagged) {
  Json json = parse(R"({"uri": "u", "user": "me", "fileName": "b.zip"})");
  json["protectedPassword"] = sealedFor(foreign, QStringLiteral("theirs"));
  const DAVProps props = DAVProps::fromJson(json);
  EXPECT_TRUE(props.passwordNeedsReentry());
  EXPECT_EQ(props.fileName, QStringLiteral("b.zip"));
  // The sealed text has to come back exactly, since it may still be opened where it was made.
  EXPECT_EQ(props.toJson()["protectedPassword"], json["protectedPassword"]);
  const DAVProps entered = props.withPassword(QStringLiteral("new"));
  EXPECT_EQ(DAVProps::fromJson(entered.toJson()).password, QStringLiteral("new"));
  EXPECT_NE(props, entered);
}

TEST_F(DavPropsTest, RequiredTextsAndTheMaskedTextForm) {
  // A required text fails both when missing and when null. The optional ones may be left out, but
  // a wrong type in them still fails the whole object.
  for (const char* bad : {R"({"user": "me"})", R"({"uri": "u"})", R"({"uri": "u", "user": null})",
                          R"({"uri": "u", "user": "me", "password": 1})",
                          R"({"uri": "u", "user": "me", "protectedPassword": []})",
                          R"({"uri": "u", "user": "me", "fileName": false})"})
    EXPECT_THROW(DAVProps::fromJson(parse(bad)), JsonReadError) << bad;
  DAVProps props;
  props.uri = QStringLiteral("https://d");
  props.user = QStringLiteral("me");
  props.password = QStringLiteral("hunter2");
  props.fileName = QStringLiteral("f.zip");
  EXPECT_EQ(textOf(props),
            QStringLiteral("DAVProps(uri: https://d, user: me, password: ***, fileName: f.zip)"));
}

TEST_F(DavPropsTest, OlderPasswordIsReportedForAnImmediateSave) {
  EXPECT_TRUE(hasOlderPassword(parse(R"({"password": "x"})")));
  // A null protectedPassword counts as absent, so the older password still needs sealing. An empty
  // text counts as present and settles the matter, and an empty older password leaves nothing to
  // seal.
  EXPECT_TRUE(hasOlderPassword(parse(R"({"password": "x", "protectedPassword": null})")));
  EXPECT_FALSE(hasOlderPassword(parse(R"({"password": "x", "protectedPassword": ""})")));
  EXPECT_FALSE(hasOlderPassword(parse(R"({"password": ""})")));
  EXPECT_FALSE(hasOlderPassword(parse(R"({})")));
}

TEST(HotKeyAction, ReaderCases) {
  struct Case {
    const char* json;
    bool fails;
    std::optional<qint64> key;
    QList<KeyboardModifier> modifiers;
  };
  // A fractional key code is cut to its whole part, 65.9 giving 65, and a repeated modifier is
  // kept once at its first position. The action is required, and a single unlisted modifier fails
  // the whole binding.
  const Case cases[] = {
      {R"({"action": "mode"})", false, std::nullopt, {}},
      {R"({"action": "mode", "key": 65.9, "modifiers": ["alt", "shift", "alt"]})",
       false,
       65,
       {KeyboardModifier::alt, KeyboardModifier::shift}},
      {R"({"action": "pause"})", true, {}, {}},
      {R"({"key": 65})", true, {}, {}},
      {R"({"action": null})", true, {}, {}},
      {R"({"action": "view", "key": "A"})", true, {}, {}},
      {R"({"action": "view", "modifiers": ["hyper"]})", true, {}, {}},
      {R"({"action": "view", "modifiers": "alt"})", true, {}, {}},
  };
  for (const auto& c : cases) {
    if (c.fails) {
      EXPECT_THROW(fromJson<HotKeyAction>(parse(c.json)), JsonReadError) << c.json;
      continue;
    }
    const auto action = fromJson<HotKeyAction>(parse(c.json));
    EXPECT_EQ(action.key, c.key) << c.json;
    EXPECT_EQ(action.modifiers.items(), c.modifiers) << c.json;
  }
  // An unset key is written as null and empty modifiers as an empty list, so the written object
  // has the same three keys whether or not the action is bound.
  EXPECT_EQ(toJson(fromJson<HotKeyAction>(parse(R"({"action": "tun"})"))).dump(),
            R"({"action":"tun","key":null,"modifiers":[]})");
}

// Looking up an action with no entry returns a binding that carries the requested action and no
// key, so callers need no separate case for a missing one.
TEST(HotKeyAction, LookupOfAnUnboundActionGivesAnEmptyBinding) {
  const QList<HotKeyAction> bindings{
      fromJson<HotKeyAction>(parse(R"({"action": "tun", "key": 84})"))};
  EXPECT_EQ(hotKeyActionOf(bindings, HotAction::tun).key, 84);
  const HotKeyAction unbound = hotKeyActionOf(bindings, HotAction::exit);
  EXPECT_EQ(unbound.action, HotAction::exit);
  EXPECT_EQ(unbound.key, std::nullopt);
  EXPECT_TRUE(unbound.modifiers.isEmpty());
}

}  // namespace
}  // namespace ov
