// The profile card on the fake clock: no profile, a subscription's usage, the configuration
// counts and how often they read the file, the days left, the switch and update buttons, what
// the card opens, and its pictures.
#include "app/features/dashboard/ui/profiles_card.h"

#include "app/features/dashboard/ui/profile_detail_sheet.h"
#include "app/features/profiles/ui/profiles_view.h"
#include "app/providers/progress.h"
#include "tests/app/features/dashboard_ui/profiles_card_fixture.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"

namespace ov {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// 1.5 KB of 10 KB used, no expiry.
const SubscriptionInfo kUsage{1024, 512, 10240, 0};

// Mounts the profiles card in a chosen density and size, and finds the sheets that its taps open.
// Sheets are recognised by widget type in the element tree rather than by text, because wording
// such as "Add profile" appears both on the empty card and in the profiles sheet.
class ProfilesCardTest : public ProfilesCardFixture {
 protected:
  // Settles file reads as well as mounting, so that counts taken from a file are on the card
  // before a test looks. When `applied` has a value, no read starts and this returns after a few
  // quiet turns.
  void showCard(DashboardDensity density, QSizeF size = QSizeF(380, 190), tk::Brightness brightness = tk::Brightness::light) {
    show(tk::make<ProfilesCard>(), density, size, brightness);
    settleReads();
  }
  // Matches the exact type, so a subclass would not be found; null means no profiles sheet is
  // open. The pointer refers to the widget held by the element, so use it before the tree changes
  // again.
  const ProfilesView* profilesSheet() {
    tk::Element* e = tester.find([](tk::Element& el) { return typeid(el.widget()) == typeid(ProfilesView); });
    return e ? &static_cast<const ProfilesView&>(e->widget()) : nullptr;
  }
  bool detailSheetOpen() {
    return tester.find([](tk::Element& el) { return typeid(el.widget()) == typeid(ProfileDetailSheet); }) != nullptr;
  }
};

TEST_F(ProfilesCardTest, WithoutAProfileTheWholeCardOpensTheProfilesSheetInEveryDensity) {
  const std::pair<DashboardDensity, QSizeF> densities[] = {
      {DashboardDensity::mobile, {380, 120}}, {DashboardDensity::compact, {260, 152}}, {DashboardDensity::standard, {280, 176}}};
  for (auto [density, size] : densities) {
    setProfiles({}, std::nullopt);
    showCard(density, size);
    EXPECT_TRUE(shows(u"Add profile"_s));
    EXPECT_FALSE(shows(u"Proxy group"_s)) << "no counts without a profile";
    tapShowing(u"Add profile"_s);
    // Asserted before use, since the next check dereferences it. `inSheet` tells the sheet form of
    // the view from its use elsewhere.
    const ProfilesView* sheet = profilesSheet();
    ASSERT_NE(sheet, nullptr) << int(density);
    EXPECT_TRUE(sheet->inSheet);
  }
}

TEST_F(ProfilesCardTest, ASubscriptionWithATotalShowsItsUsageInsteadOfTheCounts) {
  applied = AppliedConfigCounts{2, 3, 4};
  setProfiles({profileOf(1, ProfileType::url, u"Sub"_s, kUsage)}, 1);
  showCard(DashboardDensity::mobile);
  // 1024 + 512 = 1536 of 10240 bytes, which is 15%, and 1536 / 1024 gives the 1.5 KB below.
  EXPECT_TRUE(shows(u"15% used"_s));
  EXPECT_TRUE(shows(u"1.5 KB / 10 KB"_s));
  EXPECT_FALSE(shows(u"Proxy group"_s));
  EXPECT_TRUE(shows(u"Remote"_s)) << "no expiry: the source";

  // Used over the total reads as all of it; a total of 0 shows the counts instead.
  setProfiles({profileOf(1, ProfileType::url, u"Sub"_s, SubscriptionInfo{9000, 9000, 10240, 0})}, 1);
  // The card stays mounted and rebuilds from the changed state. No reads need settling, because
  // `applied` still holds the counts.
  tester.pumpAndSettle();
  EXPECT_TRUE(shows(u"100% used"_s));
  // Only the percentage is capped: 18000 of 10240 bytes would be about 176%, while the amount
  // still shows the real 18000 / 1024 = 17.6 KB.
  EXPECT_TRUE(shows(u"17.6 KB / 10 KB"_s));
  setProfiles({profileOf(1, ProfileType::url, u"Sub"_s, SubscriptionInfo{9000, 9000, 0, 0})}, 1);
  tester.pumpAndSettle();
  EXPECT_FALSE(shows(u"100% used"_s));
  EXPECT_TRUE(shows(u"Proxy group"_s));
}

TEST_F(ProfilesCardTest, TheCountsComeFromTheAppliedConfigurationWithTheProxyProvidersMembers) {
  // The figures cover three ways of writing a number: 2 as it is, 1234 plus the provider's 10 as
  // "1,244", and 100000 shortened to "100K".
  applied = AppliedConfigCounts{2, 1234, 100000};
  globalState().container().notifier(providersProvider).setValue({ExternalProvider{u"p"_s, u"Proxy"_s, std::nullopt, 10, std::nullopt, {}, {}}});
  setProfiles({profileOf(1, ProfileType::file, u"Local file"_s)}, 1);
  showCard(DashboardDensity::mobile);
  for (const QString& text : {u"Proxy group"_s, u"Proxies"_s, u"Rules"_s, u"2"_s, u"1,244"_s, u"100K"_s}) EXPECT_TRUE(shows(text)) << text.toStdString();
  EXPECT_EQ(*reads, 0) << "counts in memory read no file";

  // A new apply and the groups that follow it: the new counts, still without a read.
  applied = AppliedConfigCounts{5, 6, 7};
  // `applied` is a plain field that notifies nobody, so changing it alone would leave the old
  // figures. The change of groups is what makes the card ask for the counts again; proxies then
  // read 6 + 10 = 16.
  setGroups(5);
  EXPECT_TRUE(shows(u"5"_s));
  EXPECT_TRUE(shows(u"16"_s));
  EXPECT_EQ(*reads, 0);
}

TEST_F(ProfilesCardTest, AResumedCoresFileIsReadOnceForEveryCardWhileItsMd5StaysTheSame) {
  // With `applied` left empty and an md5 set, the counts have to come from the file. The md5
  // identifies the configuration whose counts can be reused.
  md5 = u"abc"_s;
  // Three groups but one proxy and one rule, so a "3" on the card can only be the group count.
  writeConfig("proxy-groups: [{name: a}, {name: b}, {name: c}]\nproxies: [{name: x}]\nrules: ['MATCH,a']\n");
  setProfiles({profileOf(1, ProfileType::file, u"Local file"_s)}, 1);
  showCard(DashboardDensity::mobile);
  EXPECT_TRUE(shows(u"3"_s)) << probe.describe();
  EXPECT_EQ(*reads, 1);

  // Another card, and the groups changing with the same configuration: no further read.
  auto column = tk::make<tk::Column>(std::vector<tk::WidgetRef>{tk::make<ProfilesCard>(), tk::make<ProfilesCard>()});
  show(column, DashboardDensity::mobile, QSizeF(380, 400));
  settleReads();
  // Makes the cards ask again while the md5 is unchanged; the read counter must not move.
  setGroups(3);
  settleReads();
  EXPECT_EQ(*reads, 1);
  EXPECT_EQ(tester.findAll([](tk::Element& e) { return typeid(e.widget()) == typeid(ProfilesCard); }).size(), 2u);

  // Another configuration applied: read again.
  md5 = u"def"_s;
  // The file and the md5 both change before setGroups, which triggers the new look at the counts.
  // Triggering first could count the old file or reuse the old result.
  writeConfig("proxy-groups: []\nproxies: []\nrules: []\n");
  setGroups(0);
  // Waits until a second read has started, not just for a quiet loop: on a busy machine the loop
  // can look idle before the new read begins.
  settleReads(2);
  // Read again, at most once for each card: a card asking after the other's read has ended may
  // take its result.
  EXPECT_GE(*reads, 2) << "the new configuration is read";
  EXPECT_LE(*reads, 3) << "at most once for each card";
  EXPECT_FALSE(shows(u"3"_s)) << probe.describe();
  EXPECT_TRUE(shows(u"0"_s));
}

TEST_F(ProfilesCardTest, AFileTooLargeOrBrokenReadsADashAndOnlyTheBrokenOneIsLogged) {
  md5 = u"abc"_s;
  // The filler sits behind a `#`, so the YAML stays valid and only the size can cause the dash.
  // The 13 bytes in front push the file just past the limit.
  QByteArray large = "proxies: []\n#";
  large.append(QByteArray(kConfigCountsMaxFileBytes, 'x'));
  writeConfig(large);
  setProfiles({profileOf(1, ProfileType::file, u"Local file"_s)}, 1);
  showCard(DashboardDensity::mobile);
  // One for each of the card's three figures: groups, proxies and rules.
  EXPECT_EQ(linesReading(u"—"_s), 3);
  // Has to be checked before the broken file is written, since the log keeps collecting through
  // the test.
  EXPECT_FALSE(log.contains(u"read applied config error"_s));

  // These two bytes are not valid UTF-8, so this small file fails in reading rather than by its
  // size.
  writeConfig("proxies: [\xff\xfe]\n");
  // A new md5 is needed for another read; with "abc" the earlier outcome would still apply to this
  // file.
  md5 = u"def"_s;
  setGroups(1);
  settleReads();
  EXPECT_TRUE(shows(u"—"_s));
  EXPECT_TRUE(log.contains(u"read applied config error: "_s));
}

TEST_F(ProfilesCardTest, DaysLeftAndTheSourceWhenThereIsNoExpiry) {
  // Days are rounded down, so 7 days and 23 hours still reads 7, and an expiry in the past reads 0
  // rather than a negative number.
  const struct {
    qint64 expire;  // seconds from now; 0: none
    const char* label;
  } cases[] = {{7 * 86'400 + 23 * 3600, "7 days left"}, {8 * 86'400, "8 days left"}, {-86'400, "0 days left"}, {0, "Remote"}};
  for (const auto& c : cases) {
    // Zero has to stay zero to mean no expiry. Adding the current time to it would turn it into a
    // subscription expiring right now, and the label would no longer be "Remote".
    const qint64 expire = c.expire == 0 ? 0 : kNowSeconds + c.expire;
    setProfiles({profileOf(1, ProfileType::url, u"Sub"_s, SubscriptionInfo{0, 0, 0, expire})}, 1);
    showCard(DashboardDensity::standard, QSizeF(320, 176));
    EXPECT_TRUE(shows(QString::fromLatin1(c.label))) << c.label;
  }
}

// The profiles sheet is the one way to the profiles list: with a single profile the switch
// button is there too, and the sheet it opens offers the add menu for a second one.
TEST_F(ProfilesCardTest, TheSwitchButtonShowsWithAnyProfileAndOpensTheProfilesSheet) {
  const struct {
    const char* name;
    QList<Profile> profiles;
    std::optional<qint64> current;
    bool switchButton;
  } cases[] = {
      {"none", {}, std::nullopt, false},
      {"one", {profileOf(1, ProfileType::file, u"Only"_s)}, 1, true},
      {"two", {profileOf(1, ProfileType::file, u"Only"_s), profileOf(2, ProfileType::file, u"Other"_s)}, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setProfiles(c.profiles, c.current);
    showCard(DashboardDensity::standard, QSizeF(320, 176));
    // Asserted because the rest of the pass taps this button; a wrong state would only lead to
    // confusing failures further on.
    ASSERT_EQ(shows(u"Switch profile"_s), c.switchButton);
    if (!c.switchButton) continue;
    tapShowing(u"Switch profile"_s);
    ASSERT_NE(profilesSheet(), nullptr);
    EXPECT_TRUE(profilesSheet()->inSheet);
    EXPECT_TRUE(shows(u"Add profile"_s)) << "the sheet's bar offers the add menu";
  }
}

TEST_F(ProfilesCardTest, OnlyASubscriptionHasTheUpdateButtonWhichTurnsToASpinnerWhileItRuns) {
  setProfiles({profileOf(1, ProfileType::url, u"Sub"_s, kUsage)}, 1);
  showCard(DashboardDensity::compact, QSizeF(320, 152));
  EXPECT_TRUE(shows(u"Update"_s));
  auto& keys = globalState().container().notifier(updatingKeysProvider);
  // The key is "profile_" plus the profile's id, so it must match id 1 above. The returned token
  // is handed back to stop to end this same run.
  const qint64 token = keys.start(u"profile_1"_s);
  // Steps a fixed time instead of using pumpAndSettle, since a turning spinner keeps asking for
  // frames and the tree would not come to rest.
  tester.pump(100ms);
  EXPECT_FALSE(shows(u"Update"_s));
  keys.stop(u"profile_1"_s, token);
  tester.pump(100ms);
  EXPECT_TRUE(shows(u"Update"_s));

  for (ProfileType type : {ProfileType::file, ProfileType::custom}) {
    setProfiles({profileOf(1, type, u"Mine"_s)}, 1);
    tester.pumpAndSettle();
    EXPECT_FALSE(shows(u"Update"_s)) << int(type);
  }
}

TEST_F(ProfilesCardTest, TheDetailsOpenTheSheetOrForAFieldByFieldProfileItsOwnPage) {
  setProfiles({profileOf(7, ProfileType::custom, u"Mine"_s)}, 7);
  showCard(DashboardDensity::compact, QSizeF(320, 152));
  tapShowing(u"Profile details"_s);
  // The fixture's replacement for the custom page opener records the id it was given, so this also
  // proves that the right profile was passed on.
  EXPECT_EQ(customPageOpened, 7);
  EXPECT_FALSE(detailSheetOpen());

  setProfiles({profileOf(1, ProfileType::file, u"Local file"_s)}, 1);
  showCard(DashboardDensity::mobile);
  tapShowing(u"Local file"_s);  // the whole card in the narrow column
  EXPECT_TRUE(detailSheetOpen());
}

TEST_F(ProfilesCardTest, ANarrowCardShowsTheUpdateTimeWithoutItsWording) {
  setProfiles({profileOf(1, ProfileType::url, u"Sub"_s, kUsage)}, 1);
  showCard(DashboardDensity::mobile, QSizeF(380, 190));
  EXPECT_TRUE(shows(u"Updated 3 days ago"_s));
  // Same density and height as before; only the width drops from 380 to 150, so the width alone
  // decides the shorter wording.
  showCard(DashboardDensity::mobile, QSizeF(150, 190));
  EXPECT_FALSE(shows(u"Updated 3 days ago"_s));
  EXPECT_TRUE(shows(u"3 days ago"_s));
}

TEST_F(ProfilesCardTest, Pictures) {
  applied = AppliedConfigCounts{12, 340, 5600};
  const Profile subscription = profileOf(1, ProfileType::url, u"Loopback subscription"_s, SubscriptionInfo{1 << 29, 1 << 28, 1LL << 30, kNowSeconds + 5 * 86'400});
  const Profile file = profileOf(2, ProfileType::file, u"Local file"_s);
  // An empty `profile` stands for the card with no profile at all. Five states in two tones give
  // ten reference images.
  const struct {
    const char* name;
    std::optional<Profile> profile;
    DashboardDensity density;
    QSizeF size;
  } states[] = {
      {"none_mobile", std::nullopt, DashboardDensity::mobile, {380, 110}},
      {"subscription_mobile", subscription, DashboardDensity::mobile, {380, 190}},
      {"subscription_compact", subscription, DashboardDensity::compact, {260, 152}},
      {"subscription_standard", subscription, DashboardDensity::standard, {280, 176}},
      {"file_mobile", file, DashboardDensity::mobile, {380, 190}},
  };
  for (auto [brightness, tone] : {std::pair{tk::Brightness::light, "light"}, std::pair{tk::Brightness::dark, "dark"}}) {
    for (const auto& s : states) {
      if (s.profile)
        setProfiles({subscription, file}, s.profile->id);
      else
        setProfiles({}, std::nullopt);
      showCard(s.density, s.size, brightness);
      tavik::expectMatchesReference(tester.render(), (std::string("profiles_card_") + s.name + "_" + tone).c_str());
    }
  }
}

}  // namespace
}  // namespace ov
