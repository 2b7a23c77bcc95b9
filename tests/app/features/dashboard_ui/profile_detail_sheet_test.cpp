// The profile detail sheet on the fake clock: the counts with the external providers, a failed
// read, the subscription section, the script row, what a field-by-field profile leaves out, no
// profile, and its pictures.
#include "app/features/dashboard/ui/profile_detail_sheet.h"

#include "app/providers/profile_state.h"
#include "tests/app/features/dashboard_ui/profiles_card_fixture.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"

namespace ov {
namespace {

using namespace Qt::StringLiterals;

// Drives the profile detail sheet with hand-set state and checks the text it shows. A test first
// fills the fixture's `applied` or `md5` and the profile, provider and script state, then calls
// showSheet, which mounts the sheet and waits for file reads to end. The count source reads the
// fixture's fields when it is asked, so values must be in place before the sheet is shown. The
// last test compares rendered images instead of text.
class ProfileDetailSheetTest : public ProfilesCardFixture {
 protected:
  // Waits for reads after mounting because the counts may come from a file counted on a pool
  // thread; checks made earlier would race with the result.
  void showSheet(tk::Brightness brightness = tk::Brightness::light) {
    show(tk::make<ProfileDetailSheet>(), DashboardDensity::mobile, QSizeF(420, 640), brightness);
    settleReads();
  }
  void setScripts(std::optional<QList<Script>> scripts) {
    globalState().container().notifier(scriptsProvider).setValue(std::move(scripts));
  }
};

TEST_F(ProfileDetailSheetTest, TheCountsAddTheExternalProvidersAndTheSubscriptionHasItsSection) {
  // Proxies reads 18: the 3 applied ones plus 10 and 5 from the two Proxy providers. The Rule
  // provider's 400 goes into neither Proxies nor Rules, which stays 12, while External resources
  // counts all three providers.
  applied = AppliedConfigCounts{4, 3, 12};
  globalState().container().notifier(providersProvider).setValue({
      ExternalProvider{u"a"_s, u"Proxy"_s, std::nullopt, 10, std::nullopt, {}, {}},
      ExternalProvider{u"b"_s, u"Proxy"_s, std::nullopt, 5, std::nullopt, {}, {}},
      ExternalProvider{u"r"_s, u"Rule"_s, std::nullopt, 400, std::nullopt, {}, {}},
  });
  setProfiles({profileOf(1, ProfileType::url, u"Sub"_s, SubscriptionInfo{1024, 512, 10240, 0})}, 1);
  showSheet();
  EXPECT_TRUE(shows(u"Sub"_s)) << "the title";
  for (const auto& [label, value] : {std::pair{u"Proxy group"_s, u"4"_s}, {u"Proxies"_s, u"18"_s}, {u"Rules"_s, u"12"_s}, {u"External resources"_s, u"3"_s}}) {
    EXPECT_TRUE(shows(label)) << label.toStdString();
    EXPECT_TRUE(shows(value)) << value.toStdString();
  }
  EXPECT_TRUE(shows(u"Subscription info"_s));
  EXPECT_TRUE(shows(u"Sync"_s));
  EXPECT_TRUE(shows(u"Runtime config"_s));
  EXPECT_TRUE(shows(u"Last updated"_s));
  // profileOf dates the last update three days before the fake clock's start, so this wording does
  // not depend on the real date.
  EXPECT_TRUE(shows(u"3 days ago"_s));
  EXPECT_TRUE(probe.showsText(u"r"_s)) << "the external providers list follows";
}

TEST_F(ProfileDetailSheetTest, AFailedReadShowsADashForEachFigureAndIsLogged) {
  md5 = u"abc"_s;  // nothing in memory; the file is missing
  setProfiles({profileOf(1, ProfileType::file, u"Local file"_s)}, 1);
  showSheet();
  // One dash each for groups, proxies, rules and external resources. The sheet uses a plain hyphen
  // here, unlike the card's long dash, and only lines that consist of it are counted.
  EXPECT_EQ(linesReading(u"-"_s), 4);
  EXPECT_TRUE(log.contains(u"read applied config error: "_s));
  EXPECT_FALSE(shows(u"Subscription info"_s)) << "a file profile has none";
  EXPECT_FALSE(shows(u"Sync"_s));
}

TEST_F(ProfileDetailSheetTest, TheExtendScriptRowNamesTheProfilesScriptOrNone) {
  Script script;
  script.id = 5;
  script.label = u"Rewrite"_s;
  // Only an id found in the list gives a label. An id with no match (6), no id, and a script list
  // that has no value yet all read "None".
  const struct {
    std::optional<qint64> scriptId;
    std::optional<QList<Script>> scripts;
    const char* shown;
  } cases[] = {{5, QList<Script>{script}, "Rewrite"}, {6, QList<Script>{script}, "None"}, {std::nullopt, QList<Script>{script}, "None"},
               {5, std::nullopt, "None"}};
  for (const auto& c : cases) {
    Profile p = profileOf(1, ProfileType::file, u"Local file"_s);
    p.scriptId = c.scriptId;
    setScripts(c.scripts);
    setProfiles({p}, 1);
    showSheet();
    EXPECT_TRUE(shows(u"Extend script"_s));
    EXPECT_TRUE(shows(QString::fromLatin1(c.shown))) << c.shown;
  }
}

TEST_F(ProfileDetailSheetTest, AFieldByFieldProfileHasNoScriptRowNorSyncAndNoProfileShowsNothing) {
  applied = AppliedConfigCounts{1, 1, 1};
  setProfiles({profileOf(1, ProfileType::custom, u"Mine"_s)}, 1);
  showSheet();
  EXPECT_TRUE(shows(u"Last updated"_s));
  EXPECT_FALSE(shows(u"Extend script"_s));
  EXPECT_FALSE(shows(u"Sync"_s));
  EXPECT_TRUE(shows(u"Runtime config"_s));

  // Clears the current id along with the list, so the second sheet has no profile to resolve.
  setProfiles({}, std::nullopt);
  showSheet();
  EXPECT_FALSE(shows(u"Last updated"_s));
  EXPECT_FALSE(shows(u"Proxy group"_s));
}

TEST_F(ProfileDetailSheetTest, Pictures) {
  applied = AppliedConfigCounts{12, 340, 5600};
  globalState().container().notifier(providersProvider).setValue({ExternalProvider{u"a"_s, u"Proxy"_s, std::nullopt, 10, std::nullopt, {}, {}}});
  // Used is 512 MiB plus 256 MiB of 1 GiB, so 75%. The expiry is counted from the fake clock's
  // start to keep the picture the same on every run.
  setProfiles({profileOf(1, ProfileType::url, u"Loopback subscription"_s, SubscriptionInfo{1 << 29, 1 << 28, 1LL << 30, kNowSeconds + 5 * 86'400})}, 1);
  for (auto [brightness, tone] : {std::pair{tk::Brightness::light, "light"}, std::pair{tk::Brightness::dark, "dark"}}) {
    showSheet(brightness);
    tavik::expectMatchesReference(tester.render(), (std::string("profile_detail_sheet_") + tone).c_str());
  }
}

}  // namespace
}  // namespace ov
