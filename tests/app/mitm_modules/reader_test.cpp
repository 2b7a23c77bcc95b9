/*
 * Gives the module reader short texts and checks the lines it writes, the lines it refuses and the
 * facts it gathers about exits, scripts and downloads. A large table covers one list and the skip
 * count per text, and the later tests follow argument values, network edits and rule-set providers
 * through a whole reading. read is the common way in: it combines the text with chosen values,
 * stored resources and a fixed environment. The last test runs the same reading on a background
 * worker to check how results and failures come back.
 */
#include "app/models/mitm_modules/reader.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include "app/common/exception.h"
#include "app/providers/actions/mitm_modules.h"

namespace ov {
namespace {

// The stored resources every case of the tables may refer to.
const OrderedMap<QString, QString> kStored{{"https://x.test/a.js", "f1.js"},
                                           {"resp.json", "r1.json"},
                                           {"unknown", "u1.list"}};

// Values come before resources, so a case that needs an empty resource table passes two pairs of
// braces. The default table already holds a script, a mock body and a rule list.
MitmModuleContent read(const char* text, const OrderedMap<QString, QString>& values = {},
                       const OrderedMap<QString, QString>& resources = kStored) {
  return parseMitmModule(QString::fromUtf8(text), values, resources, MitmRequirementEnvironment{{}, "en-US"});
}

// Repeats the naming rule independently of the reader: the first 12 hex digits of the key's SHA-1
// digest after "mitm-". An accidental change of the rule in the reader therefore shows up as a
// different name.
QString providerName(const QString& key) {
  return "mitm-" + QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex().left(12));
}

// Chooses the one list that a table row compares; the other lists of the same reading are not
// looked at.
enum class Field { rules, urlRewrite, script, mapLocal, hostnameInsert, hostnameAppend, skipVerify, clientSource };

// Keeps the table free of member pointers. There is no default label, so a compiler can point out
// an enumerator without a case, and the empty list is returned only for a value outside the
// enumeration.
QList<QString> fieldOf(const MitmModuleContent& c, Field f) {
  switch (f) {
    case Field::rules: return c.rules;
    case Field::urlRewrite: return c.urlRewrite;
    case Field::script: return c.script;
    case Field::mapLocal: return c.mapLocal;
    case Field::hostnameInsert: return c.hostnameInsert;
    case Field::hostnameAppend: return c.hostnameAppend;
    case Field::skipVerify: return c.skipVerifyHostname;
    case Field::clientSource: return c.clientSourceAddress;
  }
  return {};
}

// A row passes only when both the chosen list and the total of refused lines agree. That separates
// a line that was silently ignored from one that was refused, although both leave the list
// unchanged.
struct LineCase {
  const char* text;
  Field field;
  QList<QString> expected;
  // Counts the refused lines of the whole text, whichever list they would have written to.
  qsizetype skips;
};

// Port rows show the bounds: >=8000 becomes 8000-65535 and <1 becomes 0-0, while 70000, <0 and
// >65535 are the three skips. Policies are matched with care for case: lower-case "proxy" turns
// into PROXY, but "Proxy" is kept as the name of a group. Only the field in the policy's place is
// used, so GEOSITE,a,b,DIRECT ends in b.
TEST(MitmModuleReader, EachSectionAndLineKindWritesTheCoresLinesOrSkips) {
  // In logic rules PROTOCOL,QUIC becomes NETWORK,UDP, but as a rule of its own it is skipped. One
  // operand that cannot be written refuses the whole rule, as FINAL does inside OR, and NOT
  // accepts a single operand. A policy still holding a placeholder such as ${exit} is refused as
  // well. A source address given as SRC-IP gets its length, /32, and loses no-resolve.
  const LineCase cases[] = {
      // Section names are trimmed and compared in any letter case; a rule without policy goes DIRECT.
      {"[  rULe ]\nDOMAIN-KEYWORD,ads", Field::rules, {"DOMAIN-KEYWORD,ads,DIRECT"}, 0},
      {"[Rule]\r\nDOMAIN,a\r\nDOMAIN,b\rDOMAIN,c", Field::rules, {"DOMAIN,a,DIRECT", "DOMAIN,b,DIRECT", "DOMAIN,c,DIRECT"}, 0},
      {"[Rule]\nIP-CIDR,10.0.0.0/8,no-resolve\nIP-CIDR,10.0.0.0/8,REJECT,NO-RESOLVE\nSRC-IP,192.168.1.2,no-resolve",
       Field::rules,
       {"IP-CIDR,10.0.0.0/8,DIRECT,no-resolve", "IP-CIDR,10.0.0.0/8,REJECT,no-resolve", "SRC-IP-CIDR,192.168.1.2/32,DIRECT"},
       0},
      {"[Rule]\nIP-CIDR,10.0.0.0/33,REJECT\nIP-CIDR,fe80::1%eth0,DIRECT\nIP-CIDR6,2001:db8::/129,DIRECT", Field::rules, {}, 3},
      {"[Rule]\nDEST-PORT,>=8000,Proxy\nDST-PORT,<1,REJECT\nDST-PORT,70000,REJECT\nDST-PORT,<0,REJECT\n"
       "DST-PORT,80/443/8000-9000,DIRECT\nSRC-PORT,>65535,DIRECT",
       Field::rules,
       {"DST-PORT,8000-65535,Proxy", "DST-PORT,0-0,REJECT", "DST-PORT,80/443/8000-9000,DIRECT"},
       3},
      {"[Rule]\nDOMAIN,a,proxy\nDOMAIN,b,Proxy\nDOMAIN,c,reject-tinygif\nDOMAIN,d,Reject-Drop\nNETWORK,udp,DIRECT\n"
       "IP-ASN,13335,DIRECT,no-resolve\nIP-ASN,x,DIRECT\nGEOIP,CN,DIRECT,no-resolve\nGEOSITE,a,b,DIRECT",
       Field::rules,
       {"DOMAIN,a,PROXY", "DOMAIN,b,Proxy", "DOMAIN,c,REJECT", "DOMAIN,d,REJECT-DROP", "NETWORK,UDP,DIRECT",
        "IP-ASN,13335,DIRECT,no-resolve", "GEOIP,CN,DIRECT,no-resolve", "GEOSITE,a,b"},
       1},
      {"[Rule]\nPROTOCOL,quic,REJECT\nAND,((PROTOCOL,QUIC),(DST-PORT,443)),REJECT\nNOT,((DST-PORT,80),(DST-PORT,443)),DIRECT\n"
       "OR,((DOMAIN-KEYWORD,ads),(FINAL,x)),REJECT\nOR,((AND,((DOMAIN,a),(NETWORK,tcp))),(DOMAIN,b)),DIRECT",
       Field::rules,
       {"AND,((NETWORK,UDP),(DST-PORT,443)),REJECT", "OR,((AND,((DOMAIN,a),(NETWORK,TCP))),(DOMAIN,b)),DIRECT"},
       3},
      {"[Rule]\nFINAL,DIRECT\nMATCH,PROXY\nSUBNET,SSID:home,DIRECT\nDOMAIN,x,${exit}\nSOMETHING,x,DIRECT", Field::rules, {}, 5},
      {"[Rule]\nURL-REGEX,/ad/,REJECT-TINYGIF\nURL-REGEX,/ad/,DIRECT\nURL-REGEX,a b,REJECT-DICT", Field::urlRewrite,
       {"/ad/ reject-img", R"~("a b" reject-dict)~"}, 1},
      {"[Rule]\nUSER-AGENT,MyApp*,REJECT", Field::urlRewrite,
       {R"~(^https?:// "\r\nUser-Agent: MyApp[^\r\n]*\r\n" url-and-header reject)~"}, 0},
      // Requirements: platform marks never hold here; a leading requirement guards its line.
      {"[Rule]\nDOMAIN,a,DIRECT #!IOS-ONLY\nDOMAIN,b,DIRECT //!MACOS-ONLY\nDOMAIN,c,DIRECT #!REQUIREMENT CORE_VERSION>1",
       Field::rules, {"DOMAIN,c,DIRECT"}, 2},
      {"[Rule]\n#!REQUIREMENT CORE_VERSION>=1 DOMAIN,a,DIRECT\n#!REQUIREMENT \"CORE_VERSION < 1\" DOMAIN,b,DIRECT\n"
       "#!REQUIREMENT broken( DOMAIN,c,DIRECT",
       Field::rules, {"DOMAIN,a,DIRECT"}, 2},
      // Comments are silent; proxies, app-only and unknown sections skip each line; lines before
      // the first section are ignored.
      {"DOMAIN,top,DIRECT\n[Rule]\n# c\n; c\n// c\n[Proxy]\nx = ss, 1.2.3.4\n[Panel]\np = t\n[WireGuard home]\nk = v\n[Nope]\nz",
       Field::rules, {}, 4},
      {"[IP Rewrite]\n2001:db8::/32 = drop\n10.0.0.1 = reflect\n10.0.0.0/8 = reject\n10.0.0.2 = REJECT\nbad", Field::rules,
       {"IP-CIDR6,2001:db8::/32,REJECT-DROP,no-resolve", "IP-CIDR,10.0.0.0/8,REJECT,no-resolve",
        "IP-CIDR,10.0.0.2/32,REJECT,no-resolve"},
       2},
      {"[Map Local]\n^https://a\\.test/x data-type=text data=ok\n^https://a\\.test/y data=missing.json\n"
       "^https://a\\.test/z data=\"resp.json\" status-code=404 header=\"Content-Type:text/plain\"\n"
       "\"^a b\" data-type=text data=\"say \\\"hi\\\"\"\n^q oops\n^r data=\"open",
       Field::mapLocal,
       {R"~(^https://a\.test/x data-type="text" data="ok")~",
        R"~(^https://a\.test/z data="r1.json" status-code="404" header="Content-Type:text/plain")~",
        R"~("^a b" data-type="text" data="say \"hi\"")~"},
       3},
      {"[Script]\nad = type=http-response,pattern=^https://a\\.test/(x|y),script-path=https://x.test/a.js,requires-body=true,"
       "timeout=10,max-size=0\nplain = type=http-request,pattern=^https://p,script-path=https://x.test/a.js",
       Field::script,
       {R"~(ad = type=http-response,pattern="^https://a\.test/(x|y)",script-path=f1.js,requires-body=true,max-size=0,timeout=10)~",
        "plain = type=http-request,pattern=^https://p,script-path=f1.js"},
       0},
      {"[Script]\nhttp-response ^https://a\\.test/p script-path=https://x.test/a.js, tag=T\n"
       "http-request ^https://a\\.test/q script-path=https://x.test/a.js\n"
       "cron \"0 8 * * *\" script-path=https://x.test/a.js\ncron 0 9 * * * script-path=https://x.test/a.js, tag=nine\n"
       "network-changed script-path=https://x.test/a.js, tag=net",
       Field::script,
       {"T = type=http-response,pattern=^https://a\\.test/p,script-path=f1.js",
        "a.js = type=http-request,pattern=^https://a\\.test/q,script-path=f1.js",
        R"~(a.js = type=cron,cronexp="0 8 * * *",script-path=f1.js)~",
        R"~(nine = type=cron,cronexp="0 9 * * *",script-path=f1.js)~",
        "net = type=event,event-name=network-changed,script-path=f1.js"},
       0},
      {"[Script]\nx = type=cron,cronexp=\"0 * * * *\",script-path=https://x.test/a.js,enable=False\n"
       "e = type=event,event-name=boot,script-path=https://x.test/a.js\n"
       "k = type=dns,script-path=https://x.test/a.js\ncron \"0 * * * *\" then script(x)\n"
       "q = type=generic,script-path=https://x.test/missing.js\nopen = type=generic,pattern=\"x",
       Field::script, {}, 6},
      {"[MITM]\nhostname = %INSERT% a.test, -b.test\nhostname = %APPEND% c.test,,\nhostname = d.test\n"
       "skip-server-cert-verify = true\nskip-server-cert-verify = false",
       Field::hostnameInsert, {"a.test", "-b.test"}, 0},
      {"[MITM]\nhostname = %INSERT% a.test, -b.test\nhostname = c.test\nskip-server-cert-verify = true", Field::skipVerify,
       {"a.test", "c.test"}, 0},
      {"[MITM]\nhostname = *, *:443, **, x.test\nskip-server-cert-verify = true\nca-p12 = abc\nwhatever = 1", Field::skipVerify,
       {"x.test"}, 3},
      {"[MITM]\nclient-source-address = %INSERT% 10.0.0.0/8, -192.168.0.0/16\nclient-source-address = \nh2 = TRUE",
       Field::clientSource, {"10.0.0.0/8, -192.168.0.0/16"}, 0},
      {"[General]\nforce-http-engine-hosts = %INSERT% a.test, b.test\n[MITM]\nhostname = c.test", Field::hostnameAppend,
       {"a.test", "b.test", "c.test"}, 0},
  };
  // Script rows show that parameters are written in a fixed order: timeout=10 comes before
  // max-size=0 in the text and after it in the result. A pattern with a group such as (x|y) is
  // quoted. A script without a tag is named after the last part of its address, and a cron
  // expression may stand without quotes as five separate words.
  for (const LineCase& c : cases) {
    // Hostnames marked %INSERT% go to the front list and the others to the end. Hosts taken over
    // for skipping the certificate check leave out exclusions such as -b.test and catch-all forms
    // such as * and *:443. When the setting occurs twice, the later value counts.
    const MitmModuleContent content = read(c.text);
    // A list comparison is strict about order, and the reader keeps the order of the text. In the
    // force-http-engine-hosts row a.test and b.test precede c.test because [General] stands first.
    EXPECT_EQ(fieldOf(content, c.field), c.expected) << c.text;
    // Blank values and commented lines are not refusals: an empty client-source-address writes
    // nothing and leaves the count at 0.
    EXPECT_EQ(content.skipped.size(), c.skips) << c.text;
  }
}

TEST(MitmModuleReader, ExitsScriptCountsAndTheFirstReadingsResources) {
  const MitmModuleContent rules = read("[Rule]\nDOMAIN,a,Proxy\nDOMAIN,b,proxy\nDOMAIN,c,REJECT\nDOMAIN,d,${exit}");
  // Built-in REJECT is no exit, and the line with ${exit} is refused before its policy could
  // count. The lower-case "proxy" is listed in its written form PROXY, separate from the group
  // "Proxy".
  EXPECT_EQ(rules.exits.items(), (QList<QString>{"Proxy", "PROXY"}));

  // Declarations are counted before substitution, also for lines that write nothing.
  const MitmModuleContent scripts =
      read("[Script]\nx = type=cron,cronexp=\"0 * * * *\",script-path=https://x.test/a.js,enable=False\n"
           "cron \"0 * * * *\" then script(x)\nnot a script\n{{{a}}} = type=generic,script-path=s.js");
  // The disabled cron line, the script program and the line with a placeholder name count; "not a
  // script" has no script form and does not.
  EXPECT_EQ(scripts.scriptDeclarations.size(), 3);
  EXPECT_TRUE(scripts.script.isEmpty());

  // Without stored resources nothing that needs a file is written, but every URL is listed.
  const MitmModuleContent first =
      read("[Script]\ns = type=generic,script-path=https://x.test/b.js\n[Map Local]\n^x data=https://x.test/body.json\n"
           "^y data=HTTPS://x.test/c.json\n[Rule]\nRULE-SET,local.list,DIRECT",
           {}, {});
  EXPECT_TRUE(first.script.isEmpty() && first.mapLocal.isEmpty() && first.rules.isEmpty());
  EXPECT_EQ(first.resourceUrls.items(),
            (QList<QString>{"https://x.test/b.js", "https://x.test/body.json", "HTTPS://x.test/c.json"}));
  // One script, two mocks and one rule set each lack their file.
  EXPECT_EQ(first.skipped.size(), 4);
}

TEST(MitmModuleReader, DeclarationsAndArgumentsAreSubstitutedByTheirOwnForms) {
  // The first #!name wins, the written \n in it becomes a line break, and a blank description
  // counts as none. Names from #!arguments answer to the triple braces only, so {host} stays as
  // text. Names from #!select and #!input answer to ${mode} and {token}. A select without options
  // declares nothing, which leaves {lonely} unchanged.
  const char* text =
      "#!name=Ad\\nblock\n#!name=Second\n#!desc=   \n#!system=mac\n#!arguments=ad:true,host:\"x\", :skip\n"
      "#!select=mode,a,b\n#!select=lonely\n#!input=token\n"
      "[Rule]\nDOMAIN,{{{host}}},DIRECT\nDOMAIN,{host},DIRECT\nDOMAIN,${mode}.test,DIRECT\nDOMAIN,{token}.test,DIRECT\n"
      "DOMAIN,{lonely},DIRECT\nDOMAIN,{{{ad}}}.test,DIRECT";
  const MitmModuleContent defaults = read(text);
  EXPECT_EQ(defaults.name, "Ad\nblock");
  EXPECT_EQ(defaults.description, std::nullopt);
  EXPECT_EQ(defaults.system, "mac");
  // An input without a default is replaced by empty text, so {token}.test becomes .test and is
  // still written as a rule.
  EXPECT_EQ(defaults.rules, (QList<QString>{"DOMAIN,x,DIRECT", "DOMAIN,{host},DIRECT", "DOMAIN,a.test,DIRECT",
                                            "DOMAIN,.test,DIRECT", "DOMAIN,{lonely},DIRECT", "DOMAIN,true.test,DIRECT"}));
  // Chosen values replace the defaults but do not widen the forms: {host} stays unchanged even
  // though host has a value.
  const MitmModuleContent chosen = read(text, {{"host", "y"}, {"mode", "b"}, {"token", "t"}, {"ad", "false"}});
  EXPECT_EQ(chosen.rules, (QList<QString>{"DOMAIN,y,DIRECT", "DOMAIN,{host},DIRECT", "DOMAIN,b.test,DIRECT",
                                          "DOMAIN,t.test,DIRECT", "DOMAIN,{lonely},DIRECT", "DOMAIN,false.test,DIRECT"}));

  // An object argument is read from the line as written; an unknown name is null.
  const MitmModuleContent object =
      read("#!input=a\n[Script]\ns = type=generic,script-path=https://x.test/a.js,argument=[{a},{zz}]\n"
           "t = type=generic,script-path=https://x.test/a.js,argument={a}",
           {{"a", "v w"}});
  // A bracketed list of names becomes a JSON object, with null for zz because no argument has that
  // name. A single {a} is ordinary substitution, and its value is quoted because of the space.
  EXPECT_EQ(object.script, (QList<QString>{R"~(s = type=generic,script-path=f1.js,argument-json="{\"a\":\"v w\",\"zz\":null}")~",
                                           R"~(t = type=generic,script-path=f1.js,argument="v w")~"}));
}

// An edit holds a flag for replacing the list, the entries placed in front and the entries placed
// at the end. A plain setting replaces, %INSERT% fills the front and %APPEND% fills the end.
TEST(MitmModuleReader, NetworkSectionsBecomeEditsOfTheUsersLists) {
  const auto networkOf = [](const char* text) { return read(text).network; };
  MitmNetwork replacing;
  replacing.nameserver = MitmListEdit{true, {"system://", "10.0.0.53"}, {}};
  EXPECT_EQ(networkOf("[General]\ndns-server = system, 10.0.0.53"), replacing);
  EXPECT_EQ(networkOf("[General]\ndns-server = %APPEND% 10.0.0.53")
                .nameserver->applyTo({"10.0.0.53", "1.1.1.1"}),
            (QList<QString>{"10.0.0.53", "1.1.1.1"}));
  EXPECT_EQ(networkOf("[General]\ndns-server = %INSERT% 10.0.0.53")
                .nameserver->applyTo({"1.1.1.1"}),
            (QList<QString>{"10.0.0.53", "1.1.1.1"}));

  const char* both = "[General]\ndns-server = 10.0.0.1, tls://dns.test\nencrypted-dns-server = h3://dns.test/q\n";
  MitmNetwork surge;
  surge.nameserver = MitmListEdit{true, {"https://dns.test/q#h3=true"}, {}};
  surge.defaultNameserver = MitmListEdit{true, {"10.0.0.1"}, {}};
  EXPECT_EQ(networkOf(both), surge);
  MitmNetwork loon;
  // Here the servers of both settings go into one list, plain ones first, and nothing is moved to
  // the default servers.
  loon.nameserver = MitmListEdit{false, {}, {"10.0.0.1", "tls://dns.test", "https://dns.test/q#h3=true"}};
  // The added [Rewrite] section is what makes the text read in the Loon manner. The joined byte
  // array is a temporary that lives until the full expression ends, so its pointer remains valid
  // during the reading.
  EXPECT_EQ(networkOf((QByteArray(both) + "[Rewrite]\n^x reject").constData()), loon);

  // One refused server refuses the whole line.
  const MitmModuleContent refused = read("[General]\ndns-server = 10.0.0.1, nonsense\nunknown-key = 1\nno equals");
  EXPECT_TRUE(refused.network.isEmpty());
  // The server line, the unknown key and the line without an equals sign are one skip each.
  EXPECT_EQ(refused.skipped.size(), 3);

  MitmNetwork others;
  // Addresses without a length get 32 or 128. The last range comes from the third line, because
  // the second also names "bad" and adds nothing at all.
  others.routeAddress = {"10.1.2.3/32", "2001:db8::1/128", "10.9.0.0/16"};
  others.routeExcludeAddress = MitmListEdit{false, {"192.168.0.0/16"}, {}};
  others.bypassDomain = MitmListEdit{true, {"*.local", "localhost"}, {}};
  others.fakeIpFilter = MitmListEdit{false, {}, {"*.lan"}};
  // A host line whose value begins with server: chooses a name server for that pattern; a list of
  // addresses or aliases goes to hosts instead.
  others.nameserverPolicy = {{"*.test", {"system://"}}};
  others.hosts = {{"h.test", {"1.2.3.4", "alias.test"}}};
  const MitmModuleContent read2 = read(
      "[General]\ntun-included-routes = 10.1.2.3, 2001:db8::1\ntun-included-routes = 10.9.0.0/16, bad\n"
      "tun-included-routes = 10.9.0.0/16\ntun-excluded-routes = %INSERT% 192.168.0.0/16\nskip-proxy = *.local, localhost\n"
      "always-real-ip = %APPEND% *.lan\n[Host]\nbad name = 1.2.3.4\n*.test = server:system\nh.test = 1.2.3.4, alias.test\n"
      "x.test = 1.2.3.4, a b\nempty.test =\n*.test2 = server:nonsense");
  EXPECT_EQ(read2.network, others);
  // One route line and four host lines are refused: the name with a space, the alias with a space,
  // the empty value and the unusable server.
  EXPECT_EQ(read2.skipped.size(), 5);
  EXPECT_TRUE(read2.asksConsent());
}

TEST(MitmModuleReader, RuleSetsBecomeStableNamedProviders) {
  // The same list address is used once as RULE-SET and once as DOMAIN-SET, because these need
  // separate providers with different behaviour. LAN appears in two letter cases to show that
  // built-in names ignore case, while Mine and mine show that the module's own set names do not.
  const MitmModuleContent c = read(
      "[Rule]\nRULE-SET,LAN,DIRECT\nRULE-SET,lan,DIRECT\nDOMAIN-SET,SYSTEM,DIRECT\n"
      "RULE-SET,https://x.test/list.txt,Proxy,update-interval=3600,no-resolve\nhttps://x.test/u.txt,REJECT,update-interval=-5\n"
      "RULE-SET,https://x.test/two.txt,DIRECT,update-interval=1,update-interval=2\n"
      "DOMAIN-SET,https://x.test/list.txt,DIRECT\nRULE-SET,https://x.test/plain.txt\nRULE-SET,unknown,DIRECT\n"
      "RULE-SET,missing,DIRECT\nRULE-SET,Mine,DIRECT\nRULE-SET,HTTPS://x.test/a.js,DIRECT\nRULE-SET,mine,DIRECT\n"
      "[Ruleset Mine]\nDOMAIN,m.test\nRULE-SET,x,DIRECT\nIP-CIDR,1.0.0.0/8\n[Ruleset Unused]\n");
  // Each kind of set has its own prefix before hashing, so a built-in, a domain set, a file and an
  // inline set cannot share a key by having the same name. A remote RULE-SET is keyed by its bare
  // address.
  const QString lan = providerName("surge:LAN"), system = providerName("surge:SYSTEM");
  const QString list = providerName("https://x.test/list.txt"), domains = providerName("domain-set:https://x.test/list.txt");
  const QString u = providerName("https://x.test/u.txt"), two = providerName("https://x.test/two.txt");
  // The key of a stored list is its file name u1.list, not the word "unknown" that the rule used.
  const QString plainList = providerName("https://x.test/plain.txt"), file = providerName("file:u1.list");
  const QString mine = providerName("ruleset:Mine");
  EXPECT_EQ(c.rules, (QList<QString>{"RULE-SET," + lan + ",DIRECT", "RULE-SET," + lan + ",DIRECT",
                                     "RULE-SET," + system + ",DIRECT", "RULE-SET," + list + ",Proxy,no-resolve",
                                     "RULE-SET," + u + ",REJECT", "RULE-SET," + two + ",DIRECT",
                                     "RULE-SET," + domains + ",DIRECT", "RULE-SET," + plainList + ",DIRECT",
                                     "RULE-SET," + file + ",DIRECT", "RULE-SET," + mine + ",DIRECT"}));
  // Providers stand in the order of their first use. The two LAN rules share one, and the set
  // named Unused has none because no rule refers to it.
  EXPECT_EQ(c.ruleProviders.keys(), (QList<QString>{lan, system, list, u, two, domains, plainList, file, mine}));
  // The result of find is dereferenced directly, so the name must be one of the keys checked
  // above.
  const auto provider = [&](const QString& name) { return *c.ruleProviders.find(name); };
  EXPECT_EQ(provider(lan)["payload"].size(), 14u);
  EXPECT_EQ(provider(system)["behavior"], "classical");
  EXPECT_EQ(provider(system)["payload"].size(), 20u);
  EXPECT_EQ(provider(list), (Json{{"type", "http"}, {"behavior", "classical"}, {"format", "text"},
                                  {"url", "https://x.test/list.txt"}, {"interval", 3600}}));
  // A negative interval becomes 0.
  EXPECT_EQ(provider(u)["interval"], 0);
  // The first of two intervals is used, unlike script parameters, where the later duplicate wins.
  EXPECT_EQ(provider(two)["interval"], 1);
  // The interval written when the rule gives none.
  EXPECT_EQ(provider(plainList)["interval"], 86400);
  EXPECT_EQ(provider(domains)["behavior"], "domain");
  EXPECT_EQ(provider(domains)["format"], "domain-set");
  EXPECT_EQ(provider(file), (Json{{"type", "file"}, {"behavior", "classical"}, {"format", "text"},
                                  {"path", "mitm/resources/u1.list"}}));
  // The inline payload holds rules without a policy, since the policy comes from the rule that
  // uses the set. The nested RULE-SET line is refused and left out.
  EXPECT_EQ(provider(mine), (Json{{"type", "inline"}, {"behavior", "classical"},
                                  {"payload", Json::array({"DOMAIN,m.test", "IP-CIDR,1.0.0.0/8"})}}));
  EXPECT_TRUE(c.exits.contains("Proxy"));
  // missing, the upper-case URL (a resource reference), "mine" (names are exact), the reference inside a set.
  EXPECT_EQ(c.skipped.size(), 4);
  EXPECT_TRUE(c.resourceUrls.contains("HTTPS://x.test/a.js"));

  // An interval too large for a 64-bit integer ends the whole reading with a message instead of
  // skipping the line.
  EXPECT_THROW(read("[Rule]\nRULE-SET,https://x.test/l,DIRECT,update-interval=99999999999999999999"), MessageException);
}

TEST(MitmModuleReader, EmptinessAndConsent) {
  struct Case {
    const char* text;
    bool empty;
    bool asksConsent;
  };
  // A module is not empty when its lines were merely refused, as with [Proxy], but a rule set that
  // no rule uses leaves it empty. The certificate setting asks for consent only when a host
  // remains to apply it to: with -a.test alone there is none.
  const Case cases[] = {
      {"#!name=a\n#!desc=b", true, false},
      {"", true, false},
      {"[Proxy]\nx = ss, 1.2.3.4", false, false},
      {"[MITM]\nskip-server-cert-verify = true\nhostname = a.test", false, true},
      {"[MITM]\nskip-server-cert-verify = true\nhostname = -a.test", false, false},
      {"[Ruleset S]\nDOMAIN,a", true, false},
      {"[General]\ndns-server = 1.1.1.1", false, true},
      {"[MITM]\nclient-source-address = 10.0.0.1", false, true},
      {"[URL Rewrite]\n^x reject", false, false},
  };
  for (const Case& c : cases) {
    const MitmModuleContent content = read(c.text);
    EXPECT_EQ(content.isEmpty(), c.empty) << c.text;
    EXPECT_EQ(content.asksConsent(), c.asksConsent) << c.text;
  }
}

// The message of a failed background reading (waitFor cannot carry an exception out).
QCoro::Task<std::optional<QString>> failureOf(MitmModuleSource source) {
  // Remains empty when the reading succeeds, which lets the caller tell success from an empty
  // message.
  std::optional<QString> message;
  // The source is moved into the reading, so it must not be used afterwards.
  QCoro::Task<MitmModuleContent> reading = parseMitmModuleInBackground(std::move(source));
  try {
    // A failure on the worker is thrown again at this await, so the await has to stand inside the
    // try block.
    co_await reading;
  } catch (const MessageException& e) {
    message = e.message();
  }
  co_return message;
}

// Answers whether the exact exception type survives the way back from the worker. Success and
// other exceptions both give false, so a failure with a similar message but another type does not
// pass.
QCoro::Task<bool> failsTooLarge(MitmModuleSource source) {
  QCoro::Task<MitmModuleContent> reading = parseMitmModuleInBackground(std::move(source));
  try {
    co_await reading;
  } catch (const MitmModuleTooLargeException&) {
    co_return true;
  } catch (...) {
  }
  co_return false;
}

TEST(MitmModuleReader, TheBackgroundReadingGivesTheContentOrTheReadersMessage) {
  // waitFor runs the event loop until the task is done, which lets an ordinary test wait for a
  // coroutine. The values given in the source replace {p} just as in a direct reading.
  const MitmModuleContent content = QCoro::waitFor(parseMitmModuleInBackground(
      MitmModuleSource{"#!input=p\n[Rule]\nDOMAIN,{p},DIRECT", {{"p", "a.test"}}, {}}));
  EXPECT_EQ(content.rules, QList<QString>{"DOMAIN,a.test,DIRECT"});

  // The run of letters alone has the length of the limit, and the section header puts the text 7
  // characters above it.
  const QString big = "[Rule]\n" + QString(kMitmModuleMaxChars, u'a');
  const std::optional<QString> message = QCoro::waitFor(failureOf(MitmModuleSource{big, {}, {}}));
  // Without a message the next check would dereference an empty optional.
  ASSERT_TRUE(message);
  EXPECT_TRUE(message->contains("too large")) << message->toStdString();
  // Its own type crosses from the worker: the user reads the catalogue's words for it.
  EXPECT_TRUE(QCoro::waitFor(failsTooLarge(MitmModuleSource{big, {}, {}})));
}

}  // namespace
}  // namespace ov
