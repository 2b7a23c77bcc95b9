/*
 * Calls the rule provider editing helpers directly with literal input and compares their whole
 * results, with no core, database or page involved. The label and URL checks answer with an
 * optional message, so std::nullopt means accepted, and the form check joins them and adds the
 * field at fault. Labels derived from files, single URLs and URL batches share one way of
 * numbering taken names. The expected messages are the English texts, so rewording the English
 * localization breaks these tables.
 */
#include "app/features/rule_providers/rule_provider_edits.h"

#include <gtest/gtest.h>

namespace ov::test {
namespace {

using namespace Qt::StringLiterals;

// Without a URL the provider counts as a local one, which the form and menu cases rely on.
// Behavior and order keep their defaults.
ClashProvider providerOf(qint64 id, const QString& label, const QString& url = {},
                         RuleProviderFormat format = RuleProviderFormat::yaml) {
  ClashProvider p;
  p.id = id;
  p.label = label;
  p.url = url;
  p.format = format;
  return p;
}

TEST(RuleProviderEdits, LabelsAreCheckedTrimmedAndExactly) {
  const AppLocalizationsEn t;
  const QList<ClashProvider> stored = {providerOf(1, u"geo"_s), providerOf(2, u"ads"_s)};
  // With no id given, every stored label is reserved.
  EXPECT_EQ(reservedProviderLabels(stored, std::nullopt), (QSet<QString>{u"geo"_s, u"ads"_s}));
  const QSet<QString> others = reservedProviderLabels(stored, 1);
  EXPECT_EQ(others, QSet<QString>{u"ads"_s}) << "the edited one's own label is free";
  // A blank label passes only when it is optional, but an optional one that is filled in is still
  // compared with the others. The comparison trims and respects case: " ads " clashes with "ads",
  // while "Ads" does not. "geo" passes because it belongs to id 1, left out of the set above.
  const struct {
    QString text;
    bool optional;
    std::optional<QString> issue;
  } cases[] = {
      {u""_s, false, u"Name cannot be empty"_s},
      {u"  \t"_s, false, u"Name cannot be empty"_s},
      {u"   "_s, true, std::nullopt},
      {u" ads "_s, false, u"Name already exists"_s},
      {u" ads "_s, true, u"Name already exists"_s},
      {u"Ads"_s, false, std::nullopt},
      {u"geo"_s, false, std::nullopt},
      {u"a/b:c (1)"_s, false, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(providerLabelIssue(c.text, others, c.optional, t), c.issue) << c.text.toStdString() << c.optional;
}

TEST(RuleProviderEdits, OnlyHttpAndHttpsUrlsAreAccepted) {
  const AppLocalizationsEn t;
  // The scheme is matched in any case and blanks around the URL are dropped. A URL that does not
  // parse, such as the unclosed bracket, gets the same message as a foreign scheme, while a
  // missing host is not looked at.
  const struct {
    QString url;
    std::optional<QString> issue;
  } cases[] = {
      {u"  "_s, u"URL cannot be empty"_s},
      {u"ftp://x/y"_s, u"Only remote providers are supported"_s},
      {u"file:///etc/hosts"_s, u"Only remote providers are supported"_s},
      {u"rules.yaml"_s, u"Only remote providers are supported"_s},
      {u"http://[::1"_s, u"Only remote providers are supported"_s},
      {u"HTTPS://example.test/a.yaml"_s, std::nullopt},
      {u" http://127.0.0.1:8080/r "_s, std::nullopt},
      {u"https:///no-host"_s, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(providerUrlIssue(c.url, t), c.issue) << c.url.toStdString();
}

TEST(RuleProviderEdits, DerivedLabelsAreFreeAndAtMost64Long) {
  const AppLocalizationsEn t;
  const QString seventy(70, u'x');
  const QString sixtyFour(64, u'x');
  // A number already at the end is raised, not followed by a second one: geo(7) becomes geo(8).
  // The limit of 64 includes the number, so when 64 times x is taken the name is cut to 61
  // characters before the 3 of "(1)" are added.
  const struct {
    QString name;
    QSet<QString> taken;
    QString label;
  } files[] = {
      {u"rules.yaml"_s, {u"rules"_s, u"rules(1)"_s}, u"rules(2)"_s},
      {u"rules.yaml"_s, {}, u"rules"_s},
      {u".yaml"_s, {}, u".yaml"_s},  // a leading dot is no extension
      {u"a.b.txt"_s, {}, u"a.b"_s},
      {u"geo(7).list"_s, {u"geo(7)"_s}, u"geo(8)"_s},
      {seventy + u".yaml"_s, {}, sixtyFour},
      {seventy + u".yaml"_s, {sixtyFour}, QString(61, u'x') + u"(1)"_s},
  };
  for (const auto& c : files) EXPECT_EQ(providerLabelForFile(c.name, c.taken, t), c.label) << c.name.toStdString();

  // The label comes from the last named part of the path, so the query and a closing slash do not
  // count. Without such a part the localized page title stands in, and it is numbered like any
  // other name.
  const struct {
    QString url;
    QSet<QString> taken;
    QString label;
  } urls[] = {
      {u"https://x.test/sets/geo.mrs?x=1"_s, {}, u"geo"_s},
      {u"https://x.test/sets/geo.yaml/"_s, {u"geo"_s}, u"geo(1)"_s},
      {u"https://x.test/"_s, {}, u"Rule providers"_s},
      {u"https://x.test"_s, {u"Rule providers"_s}, u"Rule providers(1)"_s},
  };
  for (const auto& c : urls) EXPECT_EQ(providerLabelForUrl(c.url, c.taken, t), c.label) << c.url.toStdString();
}

TEST(RuleProviderEdits, ABatchOfUrlsGetsLabelsFreeWithinTheBatch) {
  const AppLocalizationsEn t;
  // Each label given joins the taken ones before the next is chosen: n, then n(1) for n.txt, then
  // n(2) for the bare n. The m passed in as taken turns the last one into m(1).
  const QList<ClashProvider> made = providersForUrls(
      {u"https://a.test/n.yaml"_s, u"https://b.test/x/n.txt"_s, u"https://c.test/n"_s, u"https://d.test/m.yaml"_s},
      {u"m"_s}, t);
  QList<QString> labels;
  QSet<qint64> ids;
  for (const ClashProvider& p : made) {
    labels.append(p.label);
    ids.insert(p.id);
    // These are starting values, the same for every URL: even n.txt begins as yaml.
    EXPECT_EQ(p.behavior, RuleProviderBehavior::classical);
    EXPECT_EQ(p.format, RuleProviderFormat::yaml);
    EXPECT_TRUE(p.isRemote());
  }
  EXPECT_EQ(labels, (QList<QString>{u"n"_s, u"n(1)"_s, u"n(2)"_s, u"m(1)"_s}));
  EXPECT_EQ(ids.size(), 4) << "each a new id";
  EXPECT_EQ(made[1].url, u"https://b.test/x/n.txt"_s);
}

TEST(RuleProviderEdits, TheOptionsFormChecksTheLabelThenARemoteUrl) {
  const AppLocalizationsEn t;
  const ClashProvider local = providerOf(1, u"mine"_s);
  const ClashProvider remote = providerOf(2, u"geo"_s, u"https://x.test/geo.yaml"_s);
  const QSet<QString> others = {u"ads"_s};
  // In the second case both fields are wrong, a taken label and an empty URL, and the label's
  // issue is the one returned.
  const struct {
    ClashProvider provider;
    QString label, url;
    std::optional<ProviderIssue> issue;
  } cases[] = {
      {local, u" "_s, u"ftp://x"_s, ProviderIssue{ProviderField::label, u"Name cannot be empty"_s}},
      {remote, u"ads "_s, u""_s, ProviderIssue{ProviderField::label, u"Name already exists"_s}},
      {remote, u"geo"_s, u"  "_s, ProviderIssue{ProviderField::url, u"URL cannot be empty"_s}},
      {remote, u"geo"_s, u"ftp://x/y"_s, ProviderIssue{ProviderField::url, u"Only remote providers are supported"_s}},
      {local, u"mine2"_s, u"ftp://x/y"_s, std::nullopt},  // a local one has no URL to check
      {remote, u" geo2 "_s, u" http://x.test/g "_s, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(providerFormIssue(c.provider, c.label, c.url, others, t), c.issue) << c.label.toStdString();

  // Order, behavior and format are set to values of their own here, so that a form edit that
  // resets one of them shows up below.
  ClashProvider placed = remote;
  placed.order = 3;
  placed.behavior = RuleProviderBehavior::domain;
  placed.format = RuleProviderFormat::mrs;
  const ClashProvider edited = withProviderForm(placed, u" geo2 "_s, u" http://x.test/g "_s);
  EXPECT_EQ(edited.label, u"geo2"_s);
  EXPECT_EQ(edited.url, u"http://x.test/g"_s);
  EXPECT_EQ(edited.id, 2);
  EXPECT_EQ(edited.order, 3);
  EXPECT_EQ(edited.behavior, RuleProviderBehavior::domain);
  EXPECT_EQ(edited.format, RuleProviderFormat::mrs);
  EXPECT_EQ(withProviderForm(local, u"x"_s, u"http://x.test/"_s).url, QString()) << "a local one gets no URL";
}

TEST(RuleProviderEdits, TheRowMenuFollowsWhereTheContentComesFrom) {
  using E = ProviderMenuEntry;
  // Lists are compared in order, so the position of an entry counts too. A local set that is not
  // mrs can be edited, an mrs set is previewed instead, and a URL adds the sync entry.
  const struct {
    ClashProvider provider;
    bool editable;
    QList<E> entries;
  } cases[] = {
      {providerOf(1, u"l"_s), true, {E::edit, E::options, E::del}},
      {providerOf(1, u"l"_s, {}, RuleProviderFormat::text), true, {E::edit, E::options, E::del}},
      {providerOf(1, u"l"_s, {}, RuleProviderFormat::mrs), false, {E::preview, E::options, E::del}},
      {providerOf(1, u"r"_s, u"https://x.test/r"_s), false, {E::sync, E::options, E::del}},
      {providerOf(1, u"r"_s, u"https://x.test/r"_s, RuleProviderFormat::mrs), false, {E::preview, E::sync, E::options, E::del}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isEditableProvider(c.provider), c.editable);
    EXPECT_EQ(providerMenuEntries(c.provider), c.entries);
  }
}

TEST(RuleProviderEdits, TheDeleteQuestionNamesTheProfilesUsingIt) {
  const AppLocalizationsEn t;
  // An empty list of profiles gives the short question; otherwise the names are joined by a comma
  // and a blank.
  EXPECT_EQ(providerDeleteQuestion(u"geo"_s, {}, t), u"Are you sure you want to delete this geo?"_s);
  EXPECT_EQ(providerDeleteQuestion(u"geo"_s, {u"Home"_s, u"Work"_s}, t),
            u"geo is still used by Home, Work, which will not work properly once it is deleted. Are you sure you want to delete it?"_s);
}

}  // namespace
}  // namespace ov::test
