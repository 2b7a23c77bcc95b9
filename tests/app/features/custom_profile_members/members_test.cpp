/*
 * Checks the translation between a stored record and the one ordered member list made from it.
 * membersOf reads fields, provider positions and layout into the list, withMembers writes a list
 * back, and the tests hold the two against each other so that no order is lost. Further tests
 * cover moving and removing entries while some are on their way out, and the title, chip and
 * validity a row gets through MemberLookups. sampleGroup is the starting record for most of the
 * reading and writing.
 */
#include "app/features/custom_profile/members.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/l10n/l10n.h"
#include "app/models/app_setting_props.h"
#include "app/models/custom_profile_data.h"
#include "tests/app/common/editor/qt_print.h"

namespace ov {

// GoogleTest finds this by argument-dependent lookup in Member's namespace, so it has to stay
// outside the unnamed namespace, where it would no longer be found.
void PrintTo(const Member& m, std::ostream* os) { *os << memberKindName(m.kind).toStdString() << ":" << m.name.toStdString(); }

namespace {

using namespace Qt::StringLiterals;

const AppLocalizationsEn membersEn;

Member proxyM(const QString& n) { return {MemberKind::proxy, n}; }
Member providerM(const QString& n) { return {MemberKind::provider, n}; }
// The two switches have no name of their own; they carry * and must do so here too, as these
// members are compared with what membersOf returns.
Member allProxiesM() { return {MemberKind::allProxies, u"*"_s}; }
Member allProvidersM() { return {MemberKind::allProviders, u"*"_s}; }
Member filterM(const QString& n) { return {MemberKind::filter, n}; }
Member excludeM(const QString& n) { return {MemberKind::excludeFilter, n}; }

// Proxies A and B, provider P before B, all proxies, the filter x`y.
ProxyGroup sampleGroup() {
  ProxyGroup g;
  g.name = u"G"_s;
  g.proxies = QList<QString>{u"A"_s, u"B"_s};
  g.use = QList<QString>{u"P"_s};
  // A position counts the proxies in front: 1 puts P behind A and before B.
  g.usePosition = UsePositions{{u"P"_s, 1}};
  g.includeAllProxies = true;
  g.filter = u"x`y"_s;
  return g;
}

TEST(GroupMembers, ReadRunsThroughTheLayoutThenRunByRun) {
  auto with = [](auto change) {
    ProxyGroup g = sampleGroup();
    change(g);
    return g;
  };
  // Each name in a layout takes the next single entry of its run, and what remains follows run by
  // run: proxies with their providers, all proxies, all providers, filters, exclude filters. So
  // the layout filter, proxy gives x, A and then P, B, all proxies, y.
  const struct {
    const char* what;
    ProxyGroup group;
    QList<Member> members;
  } cases[] = {
      {"no layout", sampleGroup(),
       {proxyM(u"A"_s), providerM(u"P"_s), proxyM(u"B"_s), allProxiesM(), filterM(u"x"_s), filterM(u"y"_s)}},
      {"layout filter, proxy", with([](ProxyGroup& g) { g.memberLayout = QList<QString>{u"filter"_s, u"proxy"_s}; }),
       {filterM(u"x"_s), proxyM(u"A"_s), providerM(u"P"_s), proxyM(u"B"_s), allProxiesM(), filterM(u"y"_s)}},
      {"a run named too often, unknown and empty runs add nothing",
       with([](ProxyGroup& g) {
         // The first two filter names take x and y, and the third finds nothing. provider adds
         // nothing either, as P travels in the proxy run, which comes last because no name calls
         // for it.
         g.memberLayout = QList<QString>{u"filter"_s, u"filter"_s, u"filter"_s, u"nope"_s, u"allProviders"_s,
                                         u"provider"_s, u"allProxies"_s};
       }),
       {filterM(u"x"_s), filterM(u"y"_s), allProxiesM(), proxyM(u"A"_s), providerM(u"P"_s), proxyM(u"B"_s)}},
      {"a position past the proxies counts as none, a negative one as 0",
       with([](ProxyGroup& g) {
         g.proxies = QList<QString>{u"A"_s};
         g.use = QList<QString>{u"Q"_s, u"P"_s, u"R"_s};
         // With one proxy, Q at 1 lands behind A; P at -3 is read as 0 and ties with R, and the
         // tie keeps the order of use.
         g.usePosition = UsePositions{{u"Q"_s, 1}, {u"P"_s, -3}, {u"R"_s, 0}};
         g.includeAllProxies.reset();
         g.filter.reset();
       }),
       {providerM(u"P"_s), providerM(u"R"_s), proxyM(u"A"_s), providerM(u"Q"_s)}},
      {"only providers, switches and exclude filter",
       [] {
         ProxyGroup g;
         g.use = QList<QString>{u"P"_s, u"Q"_s};
         g.includeAllProviders = true;
         // A stored false reads like an absent switch and gives no member.
         g.includeAllProxies = false;
         // Splitting at the backticks leaves empty parts on both sides of e; they give no members.
         g.excludeFilter = u"``e``"_s;
         return g;
       }(),
       {providerM(u"P"_s), providerM(u"Q"_s), allProvidersM(), excludeM(u"e"_s)}},
  };
  for (const auto& c : cases) EXPECT_EQ(membersOf(c.group), c.members) << c.what;
}

TEST(ProviderFilters, ReadSplitsPatternsDroppingEmptyParts) {
  ProxyProviderOptions o;
  o.filter = u"a``b"_s;
  EXPECT_EQ(membersOf(o), (QList<Member>{filterM(u"a"_s), filterM(u"b"_s)}));
  o.excludeFilter = u"e"_s;
  // Options have no proxy run, so that name adds nothing and the filters follow on their own.
  o.memberLayout = QList<QString>{u"excludeFilter"_s, u"proxy"_s};
  EXPECT_EQ(membersOf(o), (QList<Member>{excludeM(u"e"_s), filterM(u"a"_s), filterM(u"b"_s)}));
  // Group kinds have no place in provider options.
  const ProxyProviderOptions written = withMembers(o, {proxyM(u"A"_s), filterM(u"c"_s), allProxiesM()});
  EXPECT_EQ(written.filter, u"c"_s);
  EXPECT_EQ(written.excludeFilter, std::nullopt);
  EXPECT_EQ(written.memberLayout, std::nullopt);
}

TEST(GroupMembers, WriteStoresFieldsPositionsAndTheShortestLayout) {
  const ProxyGroup base = sampleGroup();
  const struct {
    const char* what;
    QList<Member> members;
    // Turns a copy of the base into the expected record, so a field it does not touch has to come
    // back unchanged.
    std::function<void(ProxyGroup&)> expect;
  } cases[] = {
      {"P moved to the front gets position 0",
       {providerM(u"P"_s), proxyM(u"A"_s), proxyM(u"B"_s), allProxiesM(), filterM(u"x"_s), filterM(u"y"_s)},
       [](ProxyGroup& g) { g.usePosition = UsePositions{{u"P"_s, 0}}; }},
      {"P moved after the last proxy loses its position",
       {proxyM(u"A"_s), proxyM(u"B"_s), providerM(u"P"_s), allProxiesM(), filterM(u"x"_s), filterM(u"y"_s)},
       [](ProxyGroup& g) { g.usePosition.reset(); }},
      {"no proxy leaves proxies absent, no all-proxies leaves the switch absent, never false",
       {providerM(u"P"_s), filterM(u"x"_s), filterM(u"y"_s)},
       [](ProxyGroup& g) {
         g.proxies.reset();
         g.usePosition.reset();
         g.includeAllProxies.reset();
       }},
      {"filter entries are joined by one backtick",
       {proxyM(u"A"_s), providerM(u"P"_s), proxyM(u"B"_s), allProxiesM(), filterM(u"HK"_s), filterM(u"US"_s),
        excludeM(u"ad"_s)},
       [](ProxyGroup& g) {
         g.filter = u"HK`US"_s;
         g.excludeFilter = u"ad"_s;
       }},
      {"a filter first: layout filter",
       {filterM(u"x"_s), proxyM(u"A"_s), providerM(u"P"_s), proxyM(u"B"_s), allProxiesM(), filterM(u"y"_s)},
       [](ProxyGroup& g) { g.memberLayout = QList<QString>{u"filter"_s}; }},
      {"a filter between proxies: layout proxy, filter (a provider counts as proxy)",
       {proxyM(u"A"_s), filterM(u"x"_s), providerM(u"P"_s), proxyM(u"B"_s), allProxiesM(), filterM(u"y"_s)},
       [](ProxyGroup& g) { g.memberLayout = QList<QString>{u"proxy"_s, u"filter"_s}; }},
      {"all providers added before all proxies",
       {proxyM(u"A"_s), providerM(u"P"_s), proxyM(u"B"_s), allProvidersM(), allProxiesM(), filterM(u"x"_s),
        filterM(u"y"_s)},
       [](ProxyGroup& g) {
         g.includeAllProviders = true;
         // The layout stops once the rest is in run order. A, P and B each need a proxy name to
         // come before allProviders; all proxies, x and y then follow by themselves.
         g.memberLayout = QList<QString>{u"proxy"_s, u"proxy"_s, u"proxy"_s, u"allProviders"_s};
       }},
  };
  for (const auto& c : cases) {
    ProxyGroup expected = base;
    c.expect(expected);
    const ProxyGroup written = withMembers(base, c.members);
    EXPECT_EQ(written, expected) << c.what << "\n" << toJson(written).dump();
    EXPECT_EQ(membersOf(written), c.members) << c.what;
  }
  ProxyGroup laidOut = base;
  laidOut.memberLayout = QList<QString>{u"filter"_s};
  EXPECT_EQ(withMembers(laidOut, membersOf(base)), base) << "a list in run order clears the layout";
}

// Every order of a mixed list comes back as it was written, and writing what was read changes
// nothing; the stored record the reviewer names is among the starting points.
TEST(GroupMembers, EveryOrderSurvivesAWriteAndARead) {
  QList<Member> members{proxyM(u"A"_s), providerM(u"P"_s), proxyM(u"B"_s), allProxiesM(), filterM(u"x"_s),
                        excludeM(u"e"_s)};
  // next_permutation reaches all orders only when it starts from the sorted one, with the same
  // comparison as in the loop's condition below.
  std::sort(members.begin(), members.end(), [](const Member& a, const Member& b) {
    return std::pair(int(a.kind), a.name) < std::pair(int(b.kind), b.name);
  });
  const ProxyGroup base = sampleGroup();
  EXPECT_EQ(withMembers(base, membersOf(base)), base);
  int orders = 0;
  do {
    const ProxyGroup written = withMembers(base, members);
    // ASSERT ends the test at the first failing order instead of reporting up to hundreds of them.
    ASSERT_EQ(membersOf(written), members) << ::testing::PrintToString(members);
    ASSERT_EQ(withMembers(written, membersOf(written)), written);
    ++orders;
  } while (std::next_permutation(members.begin(), members.end(), [](const Member& a, const Member& b) {
    return std::pair(int(a.kind), a.name) < std::pair(int(b.kind), b.name);
  }));
  // Six distinct members have 6! = 720 orders; a smaller count means the walk started past the
  // first order or that two members compare equal.
  EXPECT_EQ(orders, 720);
}

TEST(MemberEdits, ReorderAmongLeavingEntriesAndRemoveTheFirstEqual) {
  const QList<Member> shown{proxyM(u"A"_s), proxyM(u"B"_s), proxyM(u"C"_s), proxyM(u"D"_s)};
  auto leavingB = [](const Member& m) { return m.name == u"B"_s; };
  auto none = [](const Member&) { return false; };
  const struct {
    // Both are indexes into shown, where leaving rows still count. With none leaving, to is the
    // place the entry has after the move, so 0 to 3 puts A last.
    int from, to;
    std::function<bool(const Member&)> leaving;
    QList<QString> names;
  } cases[] = {
      {3, 0, none, {u"D"_s, u"A"_s, u"B"_s, u"C"_s}},
      {0, 3, none, {u"B"_s, u"C"_s, u"D"_s, u"A"_s}},
      // Dropped just below the leaving B: lands after A, the only remaining member above.
      {3, 2, leavingB, {u"A"_s, u"D"_s, u"C"_s}},
      {3, 1, leavingB, {u"A"_s, u"D"_s, u"C"_s}},
      {0, 3, leavingB, {u"C"_s, u"D"_s, u"A"_s}},
      // A stale drag moves nothing and loses nothing but the leaving.
      {4, 0, leavingB, {u"A"_s, u"C"_s, u"D"_s}},
      {-1, 0, none, {u"A"_s, u"B"_s, u"C"_s, u"D"_s}},
  };
  for (const auto& c : cases) {
    QList<QString> names;
    for (const Member& m : reorderedMembers(shown, c.from, c.to, c.leaving)) names.append(m.name);
    EXPECT_EQ(names, c.names) << c.from << " -> " << c.to;
  }
  const QList<Member> twice{proxyM(u"A"_s), filterM(u"A"_s), proxyM(u"A"_s)};
  // Kind and name both count: the filter A stays, and of the two equal proxies the first goes.
  EXPECT_EQ(withoutMember(twice, proxyM(u"A"_s)), (QList<Member>{filterM(u"A"_s), proxyM(u"A"_s)}));
}

TEST(MemberRows, TitlesChipsAndValidity) {
  ProxyGroup other;
  other.name = u"Auto"_s;
  other.type = GroupType::URLTest;
  CustomProxy node;
  node.id = 1;
  node.definition = Json{{"name", "hk"}, {"type", "ss"}};
  const CustomProfileData data =
      CustomProfileData::collect({other}, {node}, {}, OrderedSet<QString>{u"P"_s}, OrderedSet<QString>{});
  // Two saved filters share the pattern HK; the title expected below is Hong Kong, so the later
  // one gives the label.
  const QList<Filter> saved{{u"Old"_s, u"HK"_s}, {u"Hong Kong"_s, u"HK"_s}};
  const MemberLookups known = memberLookupsOf(data, {node}, saved);
  // Without profile data nothing can be called missing, so even gone has to pass as valid until
  // the data is there.
  const MemberLookups loading = memberLookupsOf(std::nullopt, {node}, saved);
  const struct {
    Member member;
    QString title;
    // A proxy that names nothing has no chip, while an unknown provider keeps its category's chip
    // and is marked by validity alone.
    std::optional<QString> chip;
    bool valid;
    QString message;
  } cases[] = {
      {proxyM(u"Auto"_s), u"Auto"_s, u"url-test"_s, true, {}},
      {proxyM(u"hk"_s), u"hk"_s, u"ss"_s, true, {}},
      {proxyM(u"DIRECT"_s), u"DIRECT"_s, u"Basic strategies"_s, true, {}},
      {proxyM(u"gone"_s), u"gone"_s, std::nullopt, false, u"gone is an invalid proxy"_s},
      {providerM(u"P"_s), u"P"_s, u"Proxy providers"_s, true, {}},
      {providerM(u"Q"_s), u"Q"_s, u"Proxy providers"_s, false, u"Q is an invalid proxy provider"_s},
      {allProxiesM(), u"All referenced proxies"_s, u"Auto-include"_s, true, {}},
      {allProvidersM(), u"All referenced proxy providers"_s, u"Auto-include"_s, true, {}},
      {filterM(u"HK"_s), u"Hong Kong"_s, u"Filters"_s, true, {}},
      {excludeM(u"ad"_s), u"ad"_s, u"Exclude filter"_s, true, {}},
  };
  for (const auto& c : cases) {
    const std::string what = ::testing::PrintToString(c.member);
    EXPECT_EQ(memberTitle(membersEn, c.member, known), c.title) << what;
    EXPECT_EQ(memberChip(membersEn, c.member, known), c.chip) << what;
    EXPECT_EQ(memberIsValid(c.member, known), c.valid) << what;
    EXPECT_TRUE(memberIsValid(c.member, loading)) << what << " while the profile loads";
    if (!c.valid) EXPECT_EQ(memberInvalidMessage(membersEn, c.member), c.message) << what;
  }
}

}  // namespace
}  // namespace ov
