// Quantumult X lines, in their three sections and as a bare snippet before any section header.

#include <QFile>

#include <gtest/gtest.h>

#include "app/models/mitm_modules/reader.h"

namespace ov {
namespace {

// Keys are matched as the line writes them, which may be a full address or a relative path. Both
// path/to/task.js and resp.json are found without being turned into addresses.
const OrderedMap<QString, QString> kQxStored{{"https://x.test/a.js", "f1.js"}, {"path/to/task.js", "t1.js"},
                                             {"path/to/net.js", "n1.js"},      {"path/to/ui.js", "u1.js"},
                                             {"resp.json", "r1.json"}};

// Passing an empty resource table imitates a module whose files have not been stored yet; the
// default table lets script and mock lines be written.
MitmModuleContent readQx(const char* text, const OrderedMap<QString, QString>& resources = kQxStored) {
  return parseMitmModule(QString::fromUtf8(text), {}, resources, MitmRequirementEnvironment{{}, "en-US"});
}

// Lets a table row say which list of the content it is about, since one text can write to several
// lists.
enum class QxField { rules, urlRewrite, headerRewrite, bodyRewrite, mapLocal, script, hostnameInsert, hostnameAppend,
                     clientSource, skipVerify };

// The switch has no default label, so a compiler can warn when an enumerator is added without a
// case. The empty list at the end serves only a value outside the enumeration.
QList<QString> qxFieldOf(const MitmModuleContent& c, QxField f) {
  switch (f) {
    case QxField::rules: return c.rules;
    case QxField::urlRewrite: return c.urlRewrite;
    case QxField::headerRewrite: return c.headerRewrite;
    case QxField::bodyRewrite: return c.bodyRewrite;
    case QxField::mapLocal: return c.mapLocal;
    case QxField::script: return c.script;
    case QxField::hostnameInsert: return c.hostnameInsert;
    case QxField::hostnameAppend: return c.hostnameAppend;
    case QxField::clientSource: return c.clientSourceAddress;
    case QxField::skipVerify: return c.skipVerifyHostname;
  }
  return {};
}

// One text to read, the single list to compare and the number of refused lines. The skips are
// counted over the whole content and not just for the chosen list, so a line refused elsewhere in
// the text also fails the row.
struct QxCase {
  const char* text;
  QxField field;
  QList<QString> expected;
  qsizetype skips;
};

// The task row shows how skips are counted. "0 8 * * *" has five fields and "0 0 8 * * *" has six,
// so both are written. The seven-field line, the line with enabled=FALSE and the unknown
// event-other give the three skips. A task without a tag is named after the last part of its path,
// as in task.js, and each written task gets timeout=120.
TEST(QuantumultXLines, EachLineShapeWritesTheCoresLinesOrSkips) {
  const QxCase cases[] = {
      // MITM settings: excluded destinations go in front, excluded clients form one entry.
      {"hostname = a.test, b.test\nskip_dst_ip = 10.0.0.0/8, 192.168.0.0/16", QxField::hostnameInsert,
       {"-10.0.0.0/8", "-192.168.0.0/16"}, 0},
      {"hostname = a.test, b.test\nskip_dst_ip = 10.0.0.0/8", QxField::hostnameAppend, {"a.test", "b.test"}, 0},
      {"skip_src_ip = 192.168.1.5\nskip_src_ip = , ,\nSKIP_SRC_IP = 10.0.0.1, 10.0.0.2", QxField::clientSource,
       {"-192.168.1.5", "-10.0.0.1, -10.0.0.2"}, 0},
      {"[rewrite_local]\np12 = abc\npassphrase = x\nhostname = a.test\nskip_validating_cert = true\nskip_dst_ip = 10.0.0.0/8",
       QxField::skipVerify, {"a.test"}, 2},
      {"[rewrite_local]\nhostname = a.test\nskip_validating_cert = yes", QxField::skipVerify, {}, 0},
      // The MITM section takes the same settings.
      {"[MITM]\nskip_dst_ip = 10.0.0.0/8\np12 = abc", QxField::hostnameInsert, {"-10.0.0.0/8"}, 1},
      // Filters: the type renamed, the policy through the rule targets; final and two-field lines skip.
      {"[filter_local]\nhost-suffix, ads, reject-200\nhost, ads\nfinal, direct\nhost-keyword, track, proxy\n"
       "ip-cidr, 10.0.0.0/8, direct, no-resolve\nip6-cidr, 2001:db8::/32, reject\ngeoip, cn, MyGroup\n"
       "HOST-WILDCARD, *.a.test, Direct\nip-asn, 13335, reject-dict\nDOMAIN,a,DIRECT",
       QxField::rules,
       {"DOMAIN-SUFFIX,ads,REJECT", "DOMAIN-KEYWORD,track,PROXY", "IP-CIDR,10.0.0.0/8,DIRECT,no-resolve",
        "IP-CIDR6,2001:db8::/32,REJECT", "GEOIP,cn,MyGroup", "DOMAIN-WILDCARD,*.a.test,DIRECT", "IP-ASN,13335,REJECT"},
       3},
      {"[filter_local]\nuser-agent, MyApp*, reject\nuser-agent, Other*, direct", QxField::urlRewrite,
       {R"~(^https?:// "\r\nUser-Agent: MyApp[^\r\n]*\r\n" url-and-header reject)~"}, 1},
      // Rewrites of the URL and of the URL with a request-head pattern.
      {"[rewrite_local]\n^https://a\\.test/ad url reject-img\n^https://a\\.test/old url 302 https://a.test/new\n"
       "^https://a\\.test/t url 307 a b\n^https://a\\.test/h ^GET\\s url-and-header 302 https://a.test/n\n"
       "^https://a\\.test/r ^GET\\s url-and-header reject-dict\n^x url unknown y",
       QxField::urlRewrite,
       {"^https://a\\.test/ad reject-img", "^https://a\\.test/old https://a.test/new 302",
        "^https://a\\.test/h ^GET\\s url-and-header 302 https://a.test/n", "^https://a\\.test/r ^GET\\s url-and-header reject-dict"},
       2},
      {"[rewrite_local]\n^x url response-body foo response-body bar\n^x url response-body foo bar\n"
       "^x url jsonjq-response-body '.a = 1'\n^x url jsonjq-request-body\n^x ^H url-and-header request-body a request-body b c",
       QxField::bodyRewrite,
       {"http-response ^x foo bar", "http-response-jq ^x '.a = 1'", R"~(http-request ^x request-head ^H a "b c")~"}, 2},
      {"[rewrite_local]\n^x url request-header Accept:[^\\r]+ request-header Accept: */*\n^x url response-header only",
       QxField::headerRewrite, {R"~(http-request ^x header-text-replace Accept:[^\r]+ "Accept: */*")~"}, 1},
      {"[rewrite_local]\n^x url echo-response text/json echo-response resp.json\n"
       "^y url echo-response text/html\\r\\nX-A : 1\\r\\nbad echo-response resp.json\n"
       "^z url echo-response text/html echo-response missing.json\n^w url echo-response text/html",
       QxField::mapLocal,
       {R"~(^x data-type="file" data="r1.json" header="Content-Type:text/json")~",
        R"~(^y data-type="file" data="r1.json" header="Content-Type:text/html|X-A:1")~"},
       2},
      // Scripts on requests and responses; the name comes from the script's address.
      {"[rewrite_local]\n^https://a\\.test/api url script-response-body https://x.test/a.js\n"
       "^https://a\\.test/q ^H url-and-header script-request-header https://x.test/a.js",
       QxField::script,
       {"a.js = type=http-response,pattern=^https://a\\.test/api,requires-body=true,script-path=f1.js",
        "a.js = type=http-request,pattern=^https://a\\.test/q,request-head=^H,script-path=f1.js"},
       0},
      // Tasks: five or six cron fields before the script, network and interaction events.
      {"[task_local]\n0 8 * * * path/to/task.js, tag=Daily, enabled=true\n0 9 * * * path/to/task.js, tag=Off, enabled=FALSE\n"
       "0 0 8 * * * path/to/task.js\n1 2 3 4 5 6 7 path/to/task.js\nevent-network path/to/net.js, tag=Net\n"
       "event-interaction path/to/ui.js\nevent-other path/to/net.js",
       QxField::script,
       {R"~(Daily = type=cron,cronexp="0 8 * * *",script-path=t1.js,timeout=120)~",
        R"~(task.js = type=cron,cronexp="0 0 8 * * *",script-path=t1.js,timeout=120)~",
        "Net = type=event,event-name=network-changed,script-path=n1.js,timeout=120",
        "ui.js = type=generic,script-path=u1.js,timeout=120"},
       3},
      // A bare snippet: every shape is read, a line of none of them is ignored without a skip.
      {"0 8 * * * path/to/task.js, tag=Daily\nhost-suffix, ads, reject\nnot a quantumult line\n^x url reject",
       QxField::rules, {"DOMAIN-SUFFIX,ads,REJECT"}, 0},
  };
  for (const QxCase& c : cases) {
    // For an echo-response the first value may carry more headers after the content type,
    // separated by a written \r\n. "text/html\r\nX-A : 1\r\nbad" gives
    // Content-Type:text/html|X-A:1; the piece without a colon is dropped, yet the line is still
    // written. A body file that is not in the table refuses its line.
    const MitmModuleContent content = readQx(c.text);
    // The source text is printed on failure because the rows have no names of their own.
    EXPECT_EQ(qxFieldOf(content, c.field), c.expected) << c.text;
    // Tells a refused line from an ignored one. In a bare snippet "not a quantumult line" writes
    // nothing and leaves the count at 0, whereas an unusable line in a known section raises it.
    EXPECT_EQ(content.skipped.size(), c.skips) << c.text;
  }
}

TEST(QuantumultXLines, ScriptsAndTasksCountForConsentBeforeTheirFilesAreStored) {
  // The first reading of a new module has no stored files: nothing is written, every script
  // counts, and the addresses to download are listed.
  const MitmModuleContent first = readQx(
      "[rewrite_local]\n^x url script-request-body https://x.test/b.js\n^y url reject\n[task_local]\n"
      "0 8 * * * path/to/task.js, tag=Daily, enabled=true\n0 9 * * * path/to/task.js, enabled=false\nevent-network n.js",
      {});
  // Writing a script needs its stored file, and the resource table is empty.
  EXPECT_TRUE(first.script.isEmpty());
  // One script rewrite and three tasks make four; the task with enabled=false is among them.
  EXPECT_EQ(first.scriptDeclarations.size(), 4);
  // The relative paths of the tasks are not listed, since they are no complete addresses.
  EXPECT_EQ(first.resourceUrls.items(), QList<QString>{"https://x.test/b.js"});
  // A rewrite that needs no file is written even in the first reading.
  EXPECT_EQ(first.urlRewrite, QList<QString>{"^y reject"});

  // The certificate setting stands before the hostname it applies to, so the two have to be
  // combined after the lines are read.
  const MitmModuleContent snippet = readQx("0 8 * * * path/to/task.js, tag=Daily\nskip_validating_cert = true\nhostname = a.test");
  EXPECT_EQ(snippet.scriptDeclarations.size(), 1);
  // The certificate setting is what makes this true. A script declaration alone does not, as the
  // sections fixture below shows with three declarations and a false answer.
  EXPECT_TRUE(snippet.asksConsent());
  EXPECT_FALSE(snippet.isEmpty());
}

// A missing fixture is reported but still yields empty text, so the comparisons that follow fail
// as well.
QString qxFixture(const char* name) {
  QFile file(QStringLiteral(OV_TEST_SOURCE_DIR "/fixtures/quantumult_x/") + QString::fromLatin1(name));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
  return QString::fromUtf8(file.readAll());
}

TEST(QuantumultXLines, WholeModulesReadEndToEnd) {
  // The parser gets the same resource table as the single-line cases, hence the stored names
  // t1.js, n1.js and r1.json in the expected lines.
  const MitmModuleContent sections =
      parseMitmModule(qxFixture("sections.conf"), {}, kQxStored, MitmRequirementEnvironment{{}, "en-US"});
  EXPECT_EQ(sections.name, "Quantumult X sample");
  EXPECT_EQ(sections.description, "Our own rewrite, filter and task lines");
  // Destination exclusions are kept apart from the ordinary hostnames because they go in front of
  // the list and the hostnames go to its end.
  EXPECT_EQ(sections.hostnameInsert, (QList<QString>{"-10.0.0.0/8", "-192.168.0.0/16"}));
  EXPECT_EQ(sections.hostnameAppend, (QList<QString>{"a.test", "*.b.test"}));
  EXPECT_EQ(sections.urlRewrite,
            (QList<QString>{"^https://a\\.test/ad reject-200", "^https://a\\.test/old https://a.test/new 302"}));
  EXPECT_EQ(sections.mapLocal,
            QList<QString>{R"~(^https://a\.test/mock data-type="file" data="r1.json" header="Content-Type:text/json")~"});
  EXPECT_EQ(sections.rules, (QList<QString>{"DOMAIN-SUFFIX,ads,REJECT", "IP-CIDR,10.0.0.0/8,DIRECT"}));
  // Scripts from rewrite lines and from task lines share one list, with the rewrite script first.
  EXPECT_EQ(sections.script,
            (QList<QString>{"a.js = type=http-response,pattern=^https://a\\.test/api,requires-body=true,script-path=f1.js",
                            R"~(Daily = type=cron,cronexp="0 8 * * *",script-path=t1.js,timeout=120)~",
                            "Net = type=event,event-name=network-changed,script-path=n1.js,timeout=120"}));
  EXPECT_EQ(sections.scriptDeclarations.size(), 3);
  EXPECT_EQ(sections.skipped.size(), 1);  // the final filter
  EXPECT_FALSE(sections.asksConsent());

  // A snippet has no section headers, so the kind of each line has to be recognised from its
  // shape.
  const MitmModuleContent snippet =
      parseMitmModule(qxFixture("snippet.conf"), {}, kQxStored, MitmRequirementEnvironment{{}, "en-US"});
  EXPECT_EQ(snippet.hostnameAppend, QList<QString>{"c.test"});
  // The host appears in both lists: it is decrypted, and its server certificate is not verified.
  EXPECT_EQ(snippet.skipVerifyHostname, QList<QString>{"c.test"});
  EXPECT_EQ(snippet.rules, QList<QString>{"DOMAIN-KEYWORD,track,REJECT"});
  EXPECT_EQ(snippet.script, QList<QString>{R"~(Nine = type=cron,cronexp="0 9 * * *",script-path=t1.js,timeout=120)~"});
  // Unrecognised lines in a bare snippet would not show here, since they are ignored without a
  // skip.
  EXPECT_TRUE(snippet.skipped.isEmpty());
  EXPECT_TRUE(snippet.asksConsent());
}

}  // namespace
}  // namespace ov
