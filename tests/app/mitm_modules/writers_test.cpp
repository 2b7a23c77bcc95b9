/*
 * Turns captured HTTP exchanges into module lines and checks that parseMitmModule reads them back.
 * The line writers build a pattern from a URL and add an action, mitmAddLine puts the line into
 * its section, and the parser shows what the finished text means. mitmAddLine gives no value for a
 * YAML override, so the tests that dereference its result start from sectioned text. The last test
 * covers the names under which attachments and resources are stored.
 */
#include <QCryptographicHash>
#include <gtest/gtest.h>

#include "app/models/mitm_modules/reader.h"
#include "app/models/mitm_modules/writers.h"

namespace ov {
namespace {

TEST(MitmLineWriters, CapturedExchangesBecomeLinesTheReaderTakesBack) {
  // The query is dropped and (\?|$) takes its place, so the pattern accepts the same path with or
  // without a query but not a longer path such as /a.bc.
  EXPECT_EQ(mitmUrlPattern(u"https://h.test/a.b?x=1"_qs), u"^https://h\\.test/a\\.b(\\?|$)"_qs);
  EXPECT_EQ(mitmUrlPattern(u"https://h.test/p(1)+[x]|$#frag"_qs), u"^https://h\\.test/p\\(1\\)\\+\\[x\\]\\|\\$(\\?|$)"_qs);
  EXPECT_EQ(mitmRejectLine(u"https://h.test/ads"_qs), u"^https://h\\.test/ads(\\?|$) reject"_qs);
  // A space separates the fields of a line, so a pattern that contains one has to be quoted.
  EXPECT_EQ(mitmRejectLine(u"https://h.test/a b"_qs), u"\"^https://h\\.test/a b(\\?|$)\" reject"_qs);

  struct Case {
    QString contentType;
    std::optional<QString> file;
    int status;
    QString params;
  };
  // Status 200 is left out of the line, and so is 1000, which is no HTTP status. Without a file
  // the answer is an empty text, and without a content type there is no header. A header
  // containing a space is quoted as a whole, name included.
  const Case cases[] = {
      {u"application/json"_qs, u"data.json"_qs, 200, u"data-type=file data=data.json header=Content-Type:application/json"_qs},
      {{}, std::nullopt, 404, u"data-type=text data=\"\" status-code=404"_qs},
      {{}, std::nullopt, 1000, u"data-type=text data=\"\""_qs},
      {u"text/html; charset=utf-8"_qs, u"r.html"_qs, 302,
       u"data-type=file data=r.html status-code=302 header=\"Content-Type:text/html; charset=utf-8\""_qs},
  };
  for (const Case& c : cases) {
    const QString line = mitmMapLocalLine(u"https://h.test/api?id=1"_qs, c.contentType, c.file, c.status);
    // Cuts off the first field, the URL pattern. This works because the pattern for this URL
    // contains no space.
    EXPECT_EQ(line.section(u' ', 1), c.params) << line.toStdString();
  }

  // The written lines read back: a rejection and a map-local answer from the stored file.
  QString module = u"[MITM]\nhostname = h.test\n"_qs;
  module = *mitmAddLine(module, u"URL Rewrite"_qs, mitmRejectLine(u"https://h.test/ads"_qs));
  module = *mitmAddLine(module, u"Map Local"_qs,
                        mitmMapLocalLine(u"https://h.test/api"_qs, u"application/json"_qs, u"data.json"_qs, 201));
  // The last argument maps the name used in the module to the stored file, so data.json must come
  // back as 0a1b.json.
  const MitmModuleContent content = parseMitmModule(module, {}, {{u"data.json"_qs, u"0a1b.json"_qs}});
  EXPECT_EQ(content.urlRewrite, QList<QString>{u"^https://h\\.test/ads(\\?|$) reject"_qs});
  ASSERT_EQ(content.mapLocal.size(), 1);
  EXPECT_TRUE(content.mapLocal[0].contains(u"0a1b.json"_qs)) << content.mapLocal[0].toStdString();
  EXPECT_TRUE(content.skipped.isEmpty());
}

TEST(MitmLineWriters, CapturedLineBreaksNeverAddALine) {
  // If these breaks survived, the rest of the URL would read as a new [MITM] section with a host
  // of its own.
  const QString url = u"https://h.test/a\r\n[MITM]\nhostname = evil.test"_qs;
  const QString type = u"text/html\r\nX-Extra: 1\rY"_qs;
  const QString reject = mitmRejectLine(url);
  const QString local = mitmMapLocalLine(url, type, u"r\n.html"_qs, 200);
  for (const QString& line : {reject, local, mitmField(u"a\nb"_qs)}) {
    EXPECT_FALSE(line.contains(u'\n') || line.contains(u'\r')) << line.toStdString();
  }
  // Each break character becomes one space, so \r\n leaves two, and the spaces then call for
  // quotes.
  EXPECT_EQ(mitmField(u"a\r\nb"_qs), u"\"a  b\""_qs);

  QString module = u"[MITM]\nhostname = h.test\n"_qs;
  module = *mitmAddLine(module, u"URL Rewrite"_qs, reject);
  module = *mitmAddLine(module, u"Map Local"_qs, local);
  // This line skips the field writers, so mitmAddLine itself has to flatten the breaks.
  module = *mitmAddLine(module, u"Map Local"_qs, u"b reject\n[MITM]\nhostname = other.test"_qs);
  // The start has 2 newlines, each of the two new sections adds 3 (blank line, header, line), and
  // the second Map Local line adds 1: 2 + 3 + 3 + 1 = 9.
  EXPECT_EQ(module.count(u'\n'), 9) << "one line each: " << module.toStdString();
  const MitmModuleContent content = parseMitmModule(module, {}, {});
  EXPECT_EQ(content.urlRewrite.size(), 1);
  EXPECT_EQ(content.hostnameInsert + content.hostnameAppend, QList<QString>{u"h.test"_qs}) << "no host slipped in";
}

TEST(MitmLineWriters, ALineGoesAfterItsSectionsLastLine) {
  struct Case {
    const char* text;
    const char* section;
    std::optional<QString> expected;
  };
  // Section names match regardless of case and of spaces around them. The line goes ahead of the
  // blank lines that end a section. A new section is set off by one blank line however many the
  // text ended with, and an empty text gets none.
  const Case cases[] = {
      {"[URL Rewrite]\na reject\nb reject\n\n[MITM]\nhostname = x", "url rewrite",
       u"[URL Rewrite]\na reject\nb reject\nL\n\n[MITM]\nhostname = x"_qs},
      {"#!name=M\n[MITM]\nhostname = x\n\n\n", "Map Local", u"#!name=M\n[MITM]\nhostname = x\n\n[Map Local]\nL\n"_qs},
      {"", "Map Local", u"[Map Local]\nL\n"_qs},
      {" [ URL Rewrite ] \n\n[MITM]", "URL Rewrite", u" [ URL Rewrite ] \nL\n\n[MITM]"_qs},
      {"[URL Rewrite]", "URL Rewrite", u"[URL Rewrite]\nL"_qs},
      // A YAML override has no sections to put a line under.
      {"http:\n  mitm:\n    - h.test\n", "URL Rewrite", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(mitmAddLine(QString::fromUtf8(c.text), QString::fromUtf8(c.section), u"L"_qs), c.expected) << c.text;
  // A sectioned text that happens to read as YAML is not an override.
  EXPECT_FALSE(isMitmStashOverride(u"[Rule]\nrules: 1"_qs));
  EXPECT_FALSE(isMitmStashOverride(u"name: x\nother: 1"_qs));
  // Text that fails to parse as YAML must answer false rather than throw.
  EXPECT_FALSE(isMitmStashOverride(u"http: [unclosed"_qs));
  EXPECT_TRUE(isMitmStashOverride(u"dns:\n  nameserver: [1.1.1.1]"_qs));
}

TEST(MitmLineWriters, FileNamesArePlainAndContentNamed) {
  struct Case {
    const char* url;
    QSet<QString> taken;
    QString expected;
  };
  // The name is the last non-empty path segment, or "response" when there is none. A taken name
  // gets a counter before its extension, starting at 2. A leading dot is prefixed with "response",
  // so ".." cannot come out as a parent directory.
  const Case cases[] = {
      {"https://h.test/api/data.json?x=1", {}, u"data.json"_qs},
      {"https://h.test/api/data.json", {u"data.json"_qs}, u"data-2.json"_qs},
      {"https://h.test/api/data.json", {u"data.json"_qs, u"data-2.json"_qs}, u"data-3.json"_qs},
      {"https://h.test/api/list/", {}, u"list"_qs},
      {"https://h.test", {u"response"_qs}, u"response-2"_qs},
      {"https://h.test/a b:c", {}, u"a_b_c"_qs},
      {"https://h.test/.hidden", {}, u"response.hidden"_qs},
      {"https://h.test/..", {}, u"response.."_qs},
  };
  for (const Case& c : cases) EXPECT_EQ(mitmAttachmentName(QString::fromUtf8(c.url), c.taken), c.expected) << c.url;

  const QByteArray bytes = "{}";
  // 32 hex digits are the first 16 bytes of the SHA-256 digest. The name depends on the content,
  // and the reference contributes just a lower-cased extension.
  const QString hash = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(32));
  // The extension is dropped when it holds a hyphen, runs to nine letters or has no base name
  // before it.
  const std::pair<const char*, QString> resources[] = {
      {"https://h.test/a/DATA.JSON?v=2", hash + u".json"_qs},
      {"https://h.test/a/x.tar-gz", hash},
      {"https://h.test/a/x.abcdefghi", hash},
      {"https://h.test/a/.json", hash},
      {"inline:script.js", hash + u".js"_qs},
      {"body.HTML", hash + u".html"_qs},
  };
  for (const auto& [reference, expected] : resources)
    EXPECT_EQ(mitmResourceName(QString::fromUtf8(reference), bytes), expected) << reference;
  EXPECT_NE(mitmResourceName(u"a.js"_qs, "1"), mitmResourceName(u"a.js"_qs, "2"));

  MitmModule module;
  // Of these, data.json alone is an attachment: web addresses, whatever the case of their scheme,
  // and inline: entries are not. Once the module has a URL of its own, even data.json no longer
  // counts.
  module.resources = {{u"https://h.test/s.js"_qs, u"1.js"_qs}, {u"HTTP://h.test/t.js"_qs, u"2.js"_qs},
                      {u"inline:x"_qs, u"3"_qs}, {u"data.json"_qs, u"4.json"_qs}};
  EXPECT_EQ(mitmAttachments(module), (OrderedMap<QString, QString>{{u"data.json"_qs, u"4.json"_qs}}));
  module.url = u"https://h.test/module.sgmodule"_qs;
  EXPECT_TRUE(mitmAttachments(module).isEmpty());
}

}  // namespace
}  // namespace ov
