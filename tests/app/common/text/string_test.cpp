/*
 * Checks the text helpers of string.h against fixed results, mostly by running a table of inputs
 * through one loop. The failing input is streamed after such a check, so that its row can be
 * found. Random strings are held to bounds and character ranges instead of fixed values. The tests
 * share no data, but the last one attaches a listener to the log object behind commonPrint() and
 * has to detach it before it ends.
 */
#include <gtest/gtest.h>

#include <QSet>

#include "app/common/print.h"
#include "app/common/string.h"

namespace ov {
namespace {

// The first argument wins if it still holds text after trimming; otherwise the list is searched in
// order, and the winner comes back trimmed. In the first row nullopt and "  " are passed over and
// " b " gives "b". With no usable candidate the result is an empty text.
TEST(StringHelpers, TakeFirstValid) {
  EXPECT_EQ(takeFirstValid(std::nullopt, {QStringLiteral("  "), QStringLiteral(" b ")}), u"b");
  EXPECT_EQ(takeFirstValid(std::nullopt), u"");
  EXPECT_EQ(takeFirstValid(QStringLiteral(" a\u3000"), {QStringLiteral("b")}), u"a");
  // A lone U+FEFF counts as blank here, although QChar::isSpace does not class it as a space, so
  // QString::trimmed alone would not pass this row.
  EXPECT_EQ(takeFirstValid(QStringLiteral("\uFEFF"), {std::nullopt, QStringLiteral("c")}), u"c");
}

TEST(StringHelpers, WebUri) {
  struct Case {
    const char* text;
    bool isWeb;
    const char* host;
  };
  const Case cases[] = {
      {"https://example.com/a?b=1", true, "example.com"},
      {"HTTPS://Example.com", true, "example.com"},
      {"ftp://files.example.org", true, "files.example.org"},
      {"mailto:someone@example.com", false, ""},
      {"file:///etc/hosts", false, ""},
      {"https://", false, ""},
      {"http:///path", false, ""},
      {"not a url", false, ""},
      {"http://exa mple.com", false, ""},
      {"http://user:p@ss@host.example/x", true, "host.example"},
      {"http://a@b@c@host.example:8080", true, "host.example"},
  };
  for (const auto& c : cases) {
    const auto url = webUri(QString::fromUtf8(c.text));
    EXPECT_EQ(url.has_value(), c.isWeb) << c.text;
    EXPECT_EQ(isUrl(QString::fromUtf8(c.text)), c.isWeb) << c.text;
    if (url) {
      EXPECT_EQ(url->host(), QString::fromUtf8(c.host)) << c.text;
    }
  }
  const auto repaired = webUri(QStringLiteral("http://user:p@ss@host.example/x"));
  // The optional is dereferenced next, so the test has to stop here if it is empty.
  ASSERT_TRUE(repaired);
  EXPECT_EQ(repaired->password(), u"p@ss");
}

TEST(StringHelpers, ShareLinks) {
  // A share link needs a known scheme in either case, some text after "://" and no second line. An
  // ordinary https address is not one.
  const std::pair<const char*, bool> cases[] = {
      {"vmess://abc", true},   {"VMESS://abc", true},        {"hy2+realm://x", true}, {"vmess://", false},
      {"://abc", false},       {"vmess://abc\nvless://d", false}, {"https://a.com", false}, {"foo://abc", false},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(isShareLink(QString::fromUtf8(text)), want) << text;
}

TEST(StringHelpers, TakeAndSplit) {
  EXPECT_EQ(take(QStringLiteral("ab"), 3), u"ab");
  EXPECT_EQ(take(QStringLiteral("abcd"), 3), u"abc");
  // std::get throws if the variant holds the other type, so these lines check the kind of result
  // as well. Parts are trimmed only when a list comes back: " a " keeps its spaces, and a text of
  // nothing but separators is returned as it was, not as an empty list.
  EXPECT_EQ(std::get<QStringList>(splitByMultipleSeparators(QStringLiteral("a, b;c"))),
            QStringList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
  EXPECT_EQ(std::get<QString>(splitByMultipleSeparators(QStringLiteral(" a "))), u" a ");
  EXPECT_EQ(std::get<QString>(splitByMultipleSeparators(QStringLiteral(",;"))), u",;");
}

TEST(StringHelpers, UniqueLabelFor) {
  QSet<QString> taken;
  // The set is captured by reference, so each later change to it is seen by the next call.
  auto isTaken = [&](const QString& s) { return taken.contains(s); };
  EXPECT_EQ(uniqueLabelFor(QStringLiteral("  "), QStringLiteral(" Fallback "), isTaken), u"Fallback");
  taken = {QStringLiteral("Home")};
  EXPECT_EQ(uniqueLabelFor(QStringLiteral("Home"), QString(), isTaken), u"Home(1)");
  taken << QStringLiteral("Home(1)");
  EXPECT_EQ(uniqueLabelFor(QStringLiteral("Home"), QString(), isTaken), u"Home(2)");
  taken = {QStringLiteral("Home (3)")};
  // A number already at the end is raised instead of a second one being added, and the space
  // before it stays.
  EXPECT_EQ(uniqueLabelFor(QStringLiteral("Home (3)"), QString(), isTaken), u"Home (4)");
  const QString long64(64, u'x');
  taken = {long64};
  // The 66 characters are first cut to 64, which gives the taken label. The suffix "(1)" must fit
  // within the same 64, so only 61 of the x characters remain.
  const QString unique = uniqueLabelFor(long64 + QStringLiteral("yy"), QString(), isTaken);
  EXPECT_EQ(unique, QString(61, u'x') + QStringLiteral("(1)"));
  EXPECT_EQ(unique.size(), 64);
}

TEST(StringHelpers, RandomString) {
  for (int i = 0; i < 200; ++i) {
    const QString s = generateRandomString();
    ASSERT_GE(s.size(), 20);
    ASSERT_LE(s.size(), 200);
    for (const QChar c : s) {
      // Both allowed ranges lie in the basic plane, one UTF-16 unit per character, so testing unit
      // by unit is enough and a surrogate would fail.
      const bool alnum = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
      const bool cjk = c.unicode() >= 0x4E00 && c.unicode() <= 0x9FA5;
      ASSERT_TRUE(alnum || cjk) << static_cast<int>(c.unicode());
    }
  }
}

TEST(StringHelpers, FileNames) {
  // The name is the last non-empty path segment, percent-decoded and without query or fragment. A
  // bare host gives an empty name, and a plain file path works too.
  const std::pair<const char*, const char*> names[] = {
      {"https://example.com/a/rules.yaml", "rules.yaml"},
      {"https://example.com/a/dir/", "dir"},
      {"https://example.com/a/list.txt?token=1#frag", "list.txt"},
      {"https://example.com/my%20file.js", "my file.js"},
      {"https://example.com", ""},
      {"/home/user/icons.json", "icons.json"},
  };
  for (const auto& [text, want] : names) EXPECT_EQ(urlFileName(QString::fromUtf8(text)), QString::fromUtf8(want)) << text;
  // Only the last extension goes, and a dot at the very start does not begin one.
  const std::pair<const char*, const char*> stems[] = {
      {"archive.tar.gz", "archive.tar"}, {".hidden", ".hidden"}, {"plain", "plain"}, {"a.", "a"}};
  for (const auto& [text, want] : stems) EXPECT_EQ(fileStem(QString::fromUtf8(text)), QString::fromUtf8(want)) << text;
}

TEST(StringHelpers, IsSvg) {
  // For a data address the media type decides; otherwise the ending of the path does, in either
  // case. A ".svg" inside the query does not count.
  const std::pair<const char*, bool> cases[] = {
      {"data:image/svg+xml;base64,PHN2Zz4=", true},
      {"data:image/png;base64,iVBORw0KGgo=", false},
      {"https://example.com/icon.SVG?x=1", true},
      {"https://example.com/icon.png?name=a.svg", false},
      {"icons/flag.svg", true},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(isSvg(QString::fromUtf8(text)), want) << text;
}

TEST(StringHelpers, CountryFlagEmoji) {
  // Each letter becomes a regional indicator, U+1F1E6 plus its place in the alphabet: U is 20
  // places after A and gives U+1F1FA, S is 18 and gives U+1F1F8.
  EXPECT_EQ(countryFlagEmoji(QStringLiteral("us")), QString::fromUtf8("\xF0\x9F\x87\xBA\xF0\x9F\x87\xB8"));
  EXPECT_EQ(countryFlagEmoji(QStringLiteral("US")), countryFlagEmoji(QStringLiteral("us")));
  // Anything but two letters comes back unchanged.
  EXPECT_EQ(countryFlagEmoji(QStringLiteral("usa")), u"usa");
  EXPECT_EQ(countryFlagEmoji(QStringLiteral("u1")), u"u1");
}

TEST(StringHelpers, GetBase64LogsOnlyUndecodableData) {
  QStringList lines;
  commonPrint().attach([&](const CommonPrint::Entry& e) {
    if (e.level == LogLevel::debug) lines << e.payload;
  });
  EXPECT_EQ(getBase64(QStringLiteral("data:image/png;base64,aGVsbG8=")), QByteArray("hello"));
  // The data ends at the line break, so only "aGk=" is decoded.
  EXPECT_EQ(getBase64(QStringLiteral("data:x;base64,aGk=\nnext line")), QByteArray("hi"));
  EXPECT_FALSE(getBase64(QStringLiteral("data:image/png;base64,")));
  EXPECT_FALSE(getBase64(QStringLiteral("no marker")));
  // Up to here data was decoded, empty or had no marker, and none of these may log. Only the "@@@"
  // below adds a line.
  EXPECT_TRUE(lines.isEmpty());
  EXPECT_FALSE(getBase64(QStringLiteral("data:image/png;base64,@@@")));
  // The listener refers to the local list, so it is detached before the ASSERT, which could leave
  // the test early.
  commonPrint().detach();
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].contains(u"invalid base64 data ")) << lines[0].toStdString();
}

}  // namespace
}  // namespace ov
