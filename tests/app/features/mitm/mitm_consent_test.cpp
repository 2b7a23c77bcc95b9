// What the consent question says for a module: whether one is asked at all, its title, the
// certificate warning, the paragraphs in their order, and how network changes read, marked
// where they go over what the user set.

#include <gtest/gtest.h>

#include "app/features/mitm/mitm_consent.h"
#include "app/features/mitm/module_editing.h"
#include "app/l10n/locale.h"
#include "app/models/mitm_modules/reader.h"

namespace ov {
namespace {

const AppLocalizations kEn = lookupAppLocalizations(Locale{"en", {}, {}});

MitmModule consentRecordOf(const MitmModuleContent& content) {
  MitmModule m;
  m.id = 1;
  m.scripts = content.scriptDeclarations.size();
  m.asksConsent = content.asksConsent();
  return m;
}

MitmConsentQuestion questionFor(const QString& text, ProfileOverrides overrides = {},
                                OrderedMap<QString, QString> hosts = {}) {
  const MitmModuleContent content = parseMitmModule(text, {}, {});
  return mitmConsentQuestion(kEn, consentRecordOf(content), content, hosts, overrides);
}

const QString kScriptParagraph = QStringLiteral(
    "Its scripts read and change the traffic of the hosts they match, cookies and tokens included, and can send "
    "requests of their own. Turn it on only if you trust where it comes from. Once on, its updates take effect "
    "without asking again.");

TEST(MitmConsentQuestion, TheTemplateAsksNothing) {
  const MitmConsentQuestion q = questionFor(mitmModuleTemplate(QStringLiteral("Module")) +
                                            QStringLiteral("^https://ads\\.test/ - reject\n"));
  EXPECT_FALSE(q.needed);
  EXPECT_FALSE(q.asks);
}

TEST(MitmConsentQuestion, TitleWarningAndParagraphsFollowWhatTheModuleDoes) {
  struct Case {
    const char* name;
    QString text;
    QString title;
    QString warning;
    QString body;
  };
  const QList<Case> cases{
      {"skipped checks only", u"[MITM]\nhostname = a.test, b.test\nskip-server-cert-verify = true\n"_qs,
       u"Turn on this module?"_qs,
       u"Turning it on stops checking the certificates of these hosts' servers, so a server posing as one of them "
       "goes unnoticed: a.test, b.test"_qs,
       QString()},
      {"scripts only",
       u"[Script]\ns = type=http-response,pattern=^https://a\\.test,script-path=https://s.test/a.js\n"_qs,
       u"Run this module's scripts?"_qs, QString(), kScriptParagraph},
      {"scripts and client sources",
       u"[Script]\ns = type=http-request,pattern=^https://a\\.test,script-path=https://s.test/a.js\n"
       "[MITM]\nclient-source-address = %APPEND% 192.168.1.0/24\n"_qs,
       u"Turn on this module?"_qs, QString(),
       kScriptParagraph +
           u"\n\nIt decrypts only for these clients: 192.168.1.0/24. With TUN on, this device's apps reach Harbex "
           "from the TUN's address, so they may be left out."_qs},
      {"network edits",
       u"[General]\ndns-server = %INSERT% 10.0.0.53\nskip-proxy = %APPEND% a.lan, b.lan\n[Host]\nh.test = 1.2.3.4\n"_qs,
       u"Turn on this module?"_qs, QString(),
       u"While on, it overrides these network settings.\n• Nameserver: Adds 10.0.0.53 first\n"
       "• Hosts: h.test → 1.2.3.4\n• Bypass domains: Adds a.lan, b.lan"_qs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MitmConsentQuestion q = questionFor(c.text);
    EXPECT_TRUE(q.needed);
    EXPECT_EQ(q.title, c.title);
    EXPECT_EQ(q.warning, c.warning);
    EXPECT_EQ(q.body, c.body);
  }
}

TEST(MitmConsentQuestion, AnUnreadableModuleAsksAndSaysSo) {
  MitmModule m;
  m.scripts = 2;  // as the record counted them before the file went
  const MitmConsentQuestion q = mitmConsentQuestion(kEn, m, std::nullopt, {}, {});
  EXPECT_TRUE(q.needed);
  EXPECT_TRUE(q.asks);
  EXPECT_EQ(q.title, u"Turn on this module?"_qs);
  EXPECT_EQ(q.body, u"The module file could not be read, so what it changes is unknown. Turn it on only if you trust "
                    "where it comes from.\n\n"_qs + kScriptParagraph);
}

TEST(MitmConsentQuestion, OnlyAChangeThatReplacesWhatTheProfileOverridesGoesOverIt) {
  ProfileOverrides overrides;
  overrides.dnsOverrideKeys.insert(DnsOverrideKey::nameserver);
  const QString yours = u"\n  Goes over your setting"_qs;
  EXPECT_TRUE(questionFor(u"[General]\ndns-server = 10.0.0.53\n"_qs, overrides).body.endsWith(yours));
  EXPECT_FALSE(questionFor(u"[General]\ndns-server = %APPEND% 10.0.0.53\n"_qs, overrides).body.contains(yours));
  EXPECT_FALSE(questionFor(u"[General]\ndns-server = 10.0.0.53\n"_qs).body.contains(yours)) << "the profile keeps the base";
  // A hosts entry the app-wide map already has.
  EXPECT_TRUE(questionFor(u"[Host]\nh.test = 1.2.3.4\n"_qs, {}, {{u"h.test"_qs, u"5.6.7.8"_qs}}).body.endsWith(yours));
}

TEST(MitmNetworkChangeText, TitlesAndValues) {
  const auto edit = [](bool replace, QList<QString> prepend, QList<QString> append) {
    return std::optional<MitmListEdit>(MitmListEdit{replace, std::move(prepend), std::move(append)});
  };
  struct Case {
    MitmNetworkChange change;
    QString title;
    QString value;
  };
  const QList<Case> cases{
      {{MitmNetworkKey::nameserver, {}, {}, edit(true, {u"1.1.1.1"_qs}, {u"8.8.8.8"_qs})},
       u"Nameserver"_qs, u"Replaced with 1.1.1.1, 8.8.8.8"_qs},
      {{MitmNetworkKey::defaultNameserver, {}, {}, edit(false, {u"a"_qs}, {u"b"_qs, u"c"_qs})},
       u"Default Nameserver"_qs, u"Adds a first\nAdds b, c"_qs},
      {{MitmNetworkKey::fakeIpFilter, {}, {}, edit(false, {}, {u"*.lan"_qs})}, u"Fake-IP filter"_qs, u"Adds *.lan"_qs},
      {{MitmNetworkKey::nameserverPolicy, u"+.corp"_qs, {u"10.0.0.1"_qs, u"10.0.0.2"_qs}, {}},
       u"Nameserver Policy"_qs, u"+.corp → 10.0.0.1, 10.0.0.2"_qs},
      {{MitmNetworkKey::routeAddress, {}, {u"10.0.0.0/8"_qs}, {}}, u"Route addresses"_qs, u"Adds 10.0.0.0/8"_qs},
      {{MitmNetworkKey::routeExcludeAddress, {}, {}, edit(false, {u"fd00::/8"_qs}, {})},
       u"Route exclude addresses"_qs, u"Adds fd00::/8 first"_qs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title.toStdString());
    EXPECT_EQ(mitmNetworkChangeTitle(kEn, c.change), c.title);
    EXPECT_EQ(mitmNetworkChangeValue(kEn, c.change), c.value);
  }
  // The four literal titles stay English.
  const AppLocalizations ja = lookupAppLocalizations(Locale{"ja", {}, {}});
  EXPECT_EQ(mitmNetworkChangeTitle(ja, {MitmNetworkKey::hosts, u"h"_qs, {}, {}}), u"Hosts"_qs);
  EXPECT_NE(mitmNetworkChangeTitle(ja, {MitmNetworkKey::bypassDomain, {}, {}, {}}), u"Bypass domains"_qs);
}

TEST(MitmModuleTemplate, IsExactlyTheNewModuleText) {
  EXPECT_EQ(mitmModuleTemplate(u"Module"_qs),
            u"#!name=Module\n#!desc=\n\n[URL Rewrite]\n\n[MITM]\nhostname = %APPEND%\n"_qs);
}

}  // namespace
}  // namespace ov
