/*
 * Exercises the functions that turn stored icon sets and records into the picker's tabs, with no
 * widgets or database involved. The small builders at the top make sets, and sourcesFor runs
 * scoring and then source building, so the tests work on finished tabs. Those tabs are then passed
 * on to the choice of the initial tab and to the search, while describing an icon works from the
 * sets alone.
 */
#include "app/features/custom_profile/icon_picker_sources.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

using namespace Qt::StringLiterals;

// The address is derived from the name, so the same name used in two sets or in a record stands
// for the same address; the duplicate cases rely on this.
IconSetIcon iconAt(const QString& name) { return IconSetIcon{name, u"https://icons.example/"_s + name}; }
IconSet setOf(qint64 id, const QString& name, QList<IconSetIcon> icons) { return IconSet{id, name, {}, std::move(icons), {}, id}; }

QList<QString> namesIn(const IconSource& s) {
  QList<QString> out;
  for (const IconSetIcon& i : s.icons) out.append(i.name);
  return out;
}

// The scores cover the icons of the sets; records go in unscored beside the name, and
// iconSourcesOf has to place them by itself.
QList<IconSource> sourcesFor(const QList<IconSet>& sets, const QList<QString>& records, const QString& name) {
  return iconSourcesOf(sets, records, name, scoreFor(iconsOfSets(sets), name), u"Suggested"_s, u"Local image"_s);
}

TEST(IconPickerSources, SuggestedRanksSetMatchesAndRecordsThenTheOtherRecords) {
  const QList<IconSet> sets{setOf(7, u"Streaming"_s, {iconAt(u"Netflix_Alt.svg"_s), iconAt(u"netflix.png"_s)}),
                            setOf(8, u"Empty"_s, {})};
  // The last record repeats the address of the set's netflix.png, so two set icons and four
  // records give five entries, not six.
  const QList<QString> records{u"https://cdn.example/x/other.png"_s, u"https://cdn.example/y/Netflix.webp"_s,
                               u"data:image/png;base64,AAAA"_s, iconAt(u"netflix.png"_s).url};
  const QList<IconSource> sources = sourcesFor(sets, records, u"Netflix"_s);
  ASSERT_EQ(sources.size(), 2) << "a set without icons has no tab";
  EXPECT_EQ(sources[0].key, u"recommended"_s);
  EXPECT_EQ(sources[1].key, u"7"_s);
  // Exact matches first (shorter names first among them), one entry per address, then the
  // records nothing ranked, in record order; the inline record has no name.
  EXPECT_EQ(namesIn(sources[0]), (QList<QString>{u"netflix.png"_s, u"Netflix.webp"_s, u"Netflix_Alt.svg"_s, u"other.png"_s, u""_s}));
  // lowerLabels runs parallel to icons: the nameless inline record comes last and takes the local
  // image label in lower case.
  EXPECT_EQ(sources[0].lowerLabels.last(), u"local image"_s);
}

TEST(IconPickerSources, NothingAtAllGivesNoTabsAndNoInitialOne) {
  const QList<IconSource> sources = sourcesFor({}, {}, u"Proxy"_s);
  EXPECT_TRUE(sources.isEmpty());
  EXPECT_EQ(initialIconSourceKey(sources, std::nullopt), std::nullopt);
}

TEST(IconPickerSources, TheInitialTabIsTheFirstSetHoldingTheCurrentIcon) {
  const QList<IconSet> sets{setOf(1, u"Flags"_s, {iconAt(u"us.png"_s)}), setOf(2, u"Apps"_s, {iconAt(u"us.png"_s), iconAt(u"mail.png"_s)})};
  const QList<IconSource> sources = sourcesFor(sets, {iconAt(u"mail.png"_s).url}, u"Mail"_s);
  struct Case {
    std::optional<QString> value;
    QString key;
  };
  const Case cases[] = {
      {iconAt(u"mail.png"_s).url, u"2"_s},  // also in Suggested, which is passed over
      {iconAt(u"us.png"_s).url, u"1"_s},    // the first set holding it
      {u"https://elsewhere.example/a.png"_s, u"recommended"_s},
      {u""_s, u"recommended"_s},
      {std::nullopt, u"recommended"_s},
  };
  for (const Case& c : cases) EXPECT_EQ(initialIconSourceKey(sources, c.value), std::optional<QString>(c.key)) << c.value.value_or(u"none"_s).toStdString();
}

TEST(IconPickerSources, SearchNeedsEveryTermAndShowsEachAddressOnce) {
  const QList<IconSet> sets{setOf(1, u"Flags"_s, {iconAt(u"flag_us.png"_s), iconAt(u"flag_uk.png"_s), iconAt(u"US_map.png"_s)})};
  // The name ranks flag_us.png alone into Suggested; US_map.png stays out, which is why the later
  // search for "map" answers from the set's tab.
  const QList<IconSource> sources = sourcesFor(sets, {}, u"flag us"_s);
  // The terms come in another order and case than in flag_us.png, and flag_uk.png drops out
  // because it lacks "us".
  const QList<IconSource> found = searchIconSources(sources, SearchQuery(u"US flag"_s));
  ASSERT_EQ(found.size(), 1) << "found in Suggested, so the set's tab is left out";
  EXPECT_EQ(found[0].key, u"recommended"_s);
  EXPECT_EQ(namesIn(found[0]), QList<QString>{u"flag_us.png"_s});
  const QList<IconSource> maps = searchIconSources(sources, SearchQuery(u"map"_s));
  ASSERT_EQ(maps.size(), 1);
  EXPECT_EQ(maps[0].key, u"1"_s);
  EXPECT_TRUE(searchIconSources(sources, SearchQuery(u"flag de"_s)).isEmpty());
}

TEST(IconPickerSources, TheCurrentIconIsDescribed) {
  const QList<IconSet> sets{setOf(1, u"Flags"_s, {iconAt(u"hong_kong.png"_s)})};
  struct Case {
    QString address;
    IconDescription expected;
  };
  // An icon of a set gives its readable name and the set's name. An unknown web address gives its
  // last path part without query and final extension, so Proxy.Icon.png?x=1 becomes Proxy.Icon,
  // plus the host. With no file name, the whole text is the label; with no host, the second part
  // is absent.
  const Case cases[] = {
      {iconAt(u"hong_kong.png"_s).url, {u"hong kong"_s, u"Flags"_s}},
      {u"data:image/svg+xml;base64,AAAA"_s, {u"Local image"_s, std::nullopt}},
      {u"https://cdn.example/path/Proxy.Icon.png?x=1"_s, {u"Proxy.Icon"_s, u"cdn.example"_s}},
      {u"https://cdn.example/"_s, {u"https://cdn.example/"_s, u"cdn.example"_s}},
      {u"just text"_s, {u"just text"_s, std::nullopt}},
  };
  for (const Case& c : cases) EXPECT_EQ(describeIcon(c.address, sets, u"Local image"_s), c.expected) << c.address.toStdString();
}

}  // namespace
}  // namespace ov
