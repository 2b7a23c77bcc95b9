/*
 * Checks what the member picker offers a group or a provider's options, how a search narrows the
 * offers, when the search field appears, and how picks enter the record and leave it again.
 * PickerFixture supplies sources that partly overlap with what its group already holds, and
 * pickerOutline flattens the categories into strings, so a whole page is compared at once, order
 * included. Picks are collected in a list of their own and applied to an untouched starting
 * record, which is what lets unpicking restore it exactly.
 */
#include "app/features/custom_profile/member_picker_categories.h"

#include <gtest/gtest.h>

#include "app/l10n/l10n.h"
#include "tests/app/common/editor/qt_print.h"

namespace ov {
namespace {

using namespace Qt::StringLiterals;

const AppLocalizationsEn pickerEn;

CustomProxy pickerNode(qint64 id, const char* name, const char* type = "ss") {
  CustomProxy p;
  p.id = id;
  p.definition = Json{{"name", name}, {"type", type}};
  return p;
}
ProxyGroup pickerGroup(const QString& name, GroupType type = GroupType::Selector) {
  ProxyGroup g;
  g.name = name;
  g.type = type;
  return g;
}

// Category heading: entry titles, for comparing whole pages.
QList<QString> pickerOutline(const QList<PickerCategory>& categories) {
  // A category without entries would still give a line, its heading and a colon, so the
  // comparisons also catch an empty category that was not dropped.
  QList<QString> out;
  for (const PickerCategory& c : categories) {
    QList<QString> titles;
    for (const PickerEntry& e : c.entries) titles.append(e.title);
    out.append(c.heading + u": "_s + titles.join(u", "_s));
  }
  return out;
}

// Sources and group overlap: Edit appears among the profile's groups, hk is already in the group's
// proxies and Used in its providers, so a wrong offer shows up in the outline.
struct PickerFixture {
  PickerSources sources;
  ProxyGroup group;
  PickerFixture() {
    sources.customProxies = {pickerNode(1, "hk"), pickerNode(2, "us", "vmess")};
    sources.profileGroups = QList<ProxyGroup>{pickerGroup(u"Edit"_s), pickerGroup(u"Auto"_s, GroupType::URLTest)};
    sources.providerNames = {u"Sub"_s, u"Local"_s, u"Used"_s};
    // Local has no subtitle here, which the test expects to come out as absent, not as an empty
    // string.
    sources.providerSubtitles = {{u"Sub"_s, u"URL"_s}};
    sources.presets = {{u"Hong Kong"_s, u"HK`Hong"_s}, {u"Ads"_s, u"ad"_s}};
    group = pickerGroup(u"Edit"_s);
    group.proxies = QList<QString>{u"DIRECT"_s, u"hk"_s};
    group.use = QList<QString>{u"Used"_s};
    // HK is one of the two parts of the Hong Kong preset, so that preset is half taken; ad is the
    // whole of Ads, taken in the exclude filter but not in the filter.
    group.filter = u"HK"_s;
    group.excludeFilter = u"ad"_s;
  }
};

TEST(MemberPickerCategories, OffersWhatIsNotTakenNeverTheGroupItself) {
  PickerFixture f;
  EXPECT_EQ(pickerOutline(pickerCategories(pickerEn, f.group, f.sources)),
            (QList<QString>{u"Basic strategies: REJECT, REJECT-DROP, PASS, PASS-RULE, COMPATIBLE"_s,
                            u"Auto-include: All referenced proxies, All referenced proxy providers"_s,
                            u"Local proxies: us"_s, u"Proxy group: Auto"_s, u"Proxy providers: Sub, Local"_s,
                            // Hong Kong still lacks "Hong"; Ads is all there in the exclude filter.
                            u"Filters: Hong Kong, Ads"_s, u"Exclude filter: Hong Kong"_s}));
  const QList<PickerCategory> c = pickerCategories(pickerEn, f.group, f.sources);
  EXPECT_EQ(c[2].entries[0].subtitle, u"vmess"_s);
  EXPECT_EQ(c[3].entries[0].subtitle, u"url-test"_s);
  EXPECT_EQ(c[4].entries[0].subtitle, u"URL"_s);
  EXPECT_EQ(c[4].entries[1].subtitle, std::nullopt);
  // The entry carries the preset's whole pattern although HK is already in the filter; the label
  // serves as its title.
  EXPECT_EQ(c[5].entries[0], pickerEntry(MemberKind::filter, u"HK`Hong"_s, u"HK`Hong"_s, u"Hong Kong"_s));

  // No custom proxies, no providers, both switches on, every preset part taken, groups loading.
  f.sources.customProxies.clear();
  f.sources.profileGroups.reset();
  // includeAllProxies is still unset here; with the custom proxies cleared, the Auto-include
  // category goes all the same.
  f.group.includeAllProviders = true;
  // The order of the parts does not matter: Hong and HK together cover Hong Kong, and ad covers
  // Ads.
  f.group.filter = u"Hong`ad`HK"_s;
  EXPECT_EQ(pickerOutline(pickerCategories(pickerEn, f.group, f.sources)),
            (QList<QString>{u"Basic strategies: REJECT, REJECT-DROP, PASS, PASS-RULE, COMPATIBLE"_s,
                            u"Proxy providers: Sub, Local"_s, u"Exclude filter: Hong Kong"_s}));
  f.sources.customProxies = {pickerNode(1, "hk")};
  f.group.includeAllProxies = true;
  // Index 1 comes right after Basic strategies: neither Auto-include nor Local proxies stands
  // between, as hk is already in the group.
  EXPECT_EQ(pickerOutline(pickerCategories(pickerEn, f.group, f.sources))[1], u"Proxy providers: Sub, Local"_s);

  ProxyProviderOptions options;
  options.filter = u"HK"_s;
  // Provider options take filters alone, so the proxies and providers in the sources are not
  // offered.
  EXPECT_EQ(pickerOutline(pickerCategories(pickerEn, options, f.sources)),
            (QList<QString>{u"Filters: Hong Kong, Ads"_s, u"Exclude filter: Hong Kong, Ads"_s}));
}

TEST(MemberPickerCategories, SearchMatchesTitleAndSubtitleAndTheFieldShowsFromTenEntries) {
  PickerFixture f;
  const QList<PickerCategory> all = pickerCategories(pickerEn, f.group, f.sources);
  EXPECT_EQ(pickerOutline(matchingCategories(all, SearchQuery(u"VMESS"_s))), (QList<QString>{u"Local proxies: us"_s}));
  EXPECT_EQ(pickerOutline(matchingCategories(all, SearchQuery(u"kong hong"_s))),
            (QList<QString>{u"Filters: Hong Kong"_s, u"Exclude filter: Hong Kong"_s}));
  EXPECT_TRUE(matchingCategories(all, SearchQuery(u"nothing"_s)).isEmpty());

  auto withEntries = [](int n) {
    PickerCategory c{u"C"_s, {}};
    for (int i = 0; i < n; ++i) c.entries.append(pickerEntry(MemberKind::proxy, QString::number(i), {}, QString::number(i)));
    return QList<PickerCategory>{c};
  };
  EXPECT_FALSE(pickerShowsSearch(withEntries(9), SearchQuery()));
  EXPECT_TRUE(pickerShowsSearch(withEntries(10), SearchQuery()));
  EXPECT_TRUE(pickerShowsSearch(withEntries(1), SearchQuery(u"1"_s))) << "a query keeps the field";
  // Split over categories the total counts.
  QList<PickerCategory> split = withEntries(5);
  split.append(withEntries(5));
  EXPECT_TRUE(pickerShowsSearch(split, SearchQuery()));
}

TEST(MemberPickerCategories, PicksAppendAfterTheKindAndUnpickingRestoresTheRecord) {
  PickerFixture f;
  f.group.proxies = QList<QString>{u"DIRECT"_s, u"hk"_s, u"hk"_s};
  f.group.memberLayout = QList<QString>{u"filter"_s};
  f.group.usePosition = UsePositions{{u"Used"_s, 1}};
  // This copy keeps the state before the picks; the group results below are built from it, not
  // from an earlier result.
  const ProxyGroup origin = f.group;
  const QList<Member> picks{{MemberKind::proxy, u"us"_s},        {MemberKind::proxy, u"Auto"_s},
                            {MemberKind::filter, u"HK`Hong"_s},  {MemberKind::provider, u"Sub"_s},
                            {MemberKind::allProxies, u"*"_s},    {MemberKind::excludeFilter, u"HK`Hong"_s}};
  QList<Member> picked;
  // toggledPick adds a member that is not in the list and takes out one that is, so the same call
  // serves for unpicking below.
  for (const Member& m : picks) picked = toggledPick(picked, m);
  const ProxyGroup all = withPicks(origin, picked);
  // A repeated name collapses once the kind takes a pick; only the missing preset part is added.
  EXPECT_EQ(all.proxies, (QList<QString>{u"DIRECT"_s, u"hk"_s, u"us"_s, u"Auto"_s}));
  EXPECT_EQ(all.use, (QList<QString>{u"Used"_s, u"Sub"_s}));
  EXPECT_EQ(all.includeAllProxies, true);
  EXPECT_EQ(all.filter, u"HK`Hong"_s);
  EXPECT_EQ(all.excludeFilter, u"ad`HK`Hong"_s);
  // Picks leave layout and positions alone; Sub is appended to use without a position of its own.
  EXPECT_EQ(all.memberLayout, origin.memberLayout);
  EXPECT_EQ(all.usePosition, origin.usePosition);

  // Unpicked in another order than picked: each kind goes back as the kind's last pick goes.
  for (const Member& m : {picks[3], picks[0], picks[5], picks[2], picks[4], picks[1]}) picked = toggledPick(picked, m);
  EXPECT_TRUE(picked.isEmpty());
  // With the picks gone even the doubled hk is back, since it was collapsed in a result and not in
  // the origin.
  EXPECT_EQ(withPicks(origin, picked), origin);
  EXPECT_EQ(withPicks(origin, toggledPick(toggledPick({}, picks[1]), picks[1])), origin);

  ProxyProviderOptions options;
  options.excludeFilter = u"ad"_s;
  const ProxyProviderOptions picked2 = withPicks(options, {{MemberKind::filter, u"HK`Hong"_s}, {MemberKind::excludeFilter, u"ad"_s}});
  EXPECT_EQ(picked2.filter, u"HK`Hong"_s);
  EXPECT_EQ(picked2.excludeFilter, u"ad"_s);
}

TEST(MemberPickerCategories, ProviderSubtitlesComeFromUrlAndFileProfiles) {
  Profile url = Profile::normal(u"Sub"_s, u"https://sub.example/x"_s);
  // Without a label the profile goes by the host of its URL, the key looked up below.
  Profile unlabelled = Profile::normal(QString(), u"https://host.example/y"_s);
  Profile file = Profile::normal(u"Disk"_s);
  file.type = ProfileType::file;
  Profile custom = Profile::custom(u"Mine"_s);
  const QHash<QString, QString> subtitles = providerSubtitlesOf(pickerEn, {url, unlabelled, file, custom});
  EXPECT_EQ(subtitles.value(u"Sub"_s), u"URL"_s);
  EXPECT_EQ(subtitles.value(u"host.example"_s), u"URL"_s);
  EXPECT_EQ(subtitles.value(u"Disk"_s), u"File"_s);
  EXPECT_FALSE(subtitles.contains(u"Mine"_s));
}

}  // namespace
}  // namespace ov
