/*
 * Drives the extend page through the semantics probe and checks when a changed script choice can
 * be applied. A test stores two scripts and a profile, opens the page on an id, then taps choices.
 * What follows is read from the stored profile, the button on screen, the banner texts and the
 * fixture's counters. The fixture's answers, inputsApplied and applySucceeds, have to be set
 * before the step that asks for them.
 */
#include "app/features/profiles/ui/extend_view.h"

#include "app/providers/custom_profile_state.h"
#include "app/providers/profile_state.h"
#include "tests/app/features/profiles_ui/profiles_view_fixture.h"

namespace ov::test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

class ExtendViewTest : public ProfilesViewTest {
 protected:
  // Two stored scripts and a current file profile without added rules.
  qint64 currentProfileWithScripts() {
    Profile p = Profile::normal(u"Home"_s);
    action().putProfile(p);
    settle();
    Script a, b;
    a.id = 11;
    a.label = u"Rename nodes"_s;
    b.id = 12;
    b.label = u"Drop ads"_s;
    scripts = {a, b};
    return p.id;
  }
  // The page on `id`, its stored lists given once the page listens to them.
  void open(qint64 id) {
    mount(tk::make<ExtendView>(id));
    container().notifier(scriptsProvider).setValue(scripts);
    container().notifier(profileRulesProvider(id)).setValue(QList<Rule>{});
    container().notifier(profileDisabledRuleIdsProvider(id)).setValue(QList<qint64>{});
    tester.pumpAndSettle();
  }
  QList<Script> scripts;
  // A failed assertion in here ends only this helper, so the calling test goes on. The settle
  // between the frames lets the choice reach the store before the page is drawn again.
  void choose(const QString& script) {
    ASSERT_TRUE(tap(u"Extend script"_s)) << probe.describe();
    tester.pumpAndSettle();
    ASSERT_TRUE(tap(script)) << probe.describe();
    tester.pumpAndSettle();
    settle();
    tester.pumpAndSettle();
  }
  bool offersApply() { return shows(u"Apply now"_s); }
};

TEST_F(ExtendViewTest, AnotherScriptOffersApplyNowAndApplyingSaysApplied) {
  const qint64 id = currentProfileWithScripts();
  open(id);
  EXPECT_FALSE(offersApply()) << "applied on opening, nothing changed";
  choose(u"Drop ads"_s);
  EXPECT_EQ(stored(id).scriptId, std::optional<qint64>(12)) << "written at once";
  ASSERT_TRUE(offersApply()) << probe.describe();

  ASSERT_TRUE(tap(u"Apply now"_s));
  tester.pumpAndSettle();
  EXPECT_EQ(applies, 1);
  // The clock is a fake one, so the least time of an apply has to be passed by hand before the
  // banner is awaited.
  clock.advance(ExtendView::kMinimumApply);
  ASSERT_TRUE(pumpUntil([&] { return bannerTexts().contains(u"Applied"_s); })) << bannerTexts().join(u"; "_s).toStdString();
  tester.pumpAndSettle();
  EXPECT_FALSE(offersApply()) << "the applied inputs are the new baseline";

  // The baseline is now script 12, so choosing 11 differs from it.
  choose(u"Rename nodes"_s);
  EXPECT_TRUE(offersApply()) << "a further change offers it again";
}

TEST_F(ExtendViewTest, ChangingBackHidesTheButtonAndAFailedApplyKeepsIt) {
  const qint64 id = currentProfileWithScripts();
  open(id);
  choose(u"Drop ads"_s);
  ASSERT_TRUE(offersApply());
  // The profile was stored without a script, so None is the choice the page opened with.
  choose(u"None"_s);
  EXPECT_FALSE(offersApply()) << "the inputs equal the baseline again";

  choose(u"Drop ads"_s);
  applySucceeds = false;
  ASSERT_TRUE(tap(u"Apply now"_s));
  clock.advance(ExtendView::kMinimumApply);
  tester.pumpAndSettle();
  EXPECT_TRUE(pumpUntil([&] { return applies == 1; }));
  tester.pumpAndSettle();
  EXPECT_TRUE(offersApply()) << "a failed apply leaves the button";
  EXPECT_FALSE(bannerTexts().contains(u"Applied"_s));
}

TEST_F(ExtendViewTest, NotAppliedOnOpeningOffersItAtOnceButNeverForAnotherProfile) {
  const qint64 id = currentProfileWithScripts();
  // Set before the page is mounted, since the page may ask for it as soon as it opens.
  inputsApplied = false;
  open(id);
  ASSERT_TRUE(pumpUntil([&] { return offersApply(); }));

  Profile other = Profile::normal(u"Other"_s);
  action().putProfile(other);
  settle();
  // Mounting the second page takes the first one down, which counts as leaving it. Home stays the
  // current profile.
  open(other.id);
  choose(u"Drop ads"_s);
  EXPECT_FALSE(offersApply()) << "only the current profile is applied from here";
  tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
  // Two pages were left: Home's at the second open and Other's just now.
  EXPECT_GE(autoApplies, 2) << "leaving re-applies when needed, every time";
}

TEST_F(ExtendViewTest, AScriptThatIsGoneReadsAsNone) {
  const qint64 id = currentProfileWithScripts();
  profiles->updateProfile(id, [](const Profile& p) {
    Profile next = p;
    // 99 is neither 11 nor 12, so the stored id finds no script in the list.
    next.scriptId = 99;
    return next;
  });
  settle();
  open(id);
  ASSERT_TRUE(shows(u"Extend script"_s)) << probe.describe();
  EXPECT_TRUE(showsText(u"None"_s)) << probe.describe();
  EXPECT_FALSE(showsText(u"Drop ads"_s) || showsText(u"Rename nodes"_s));
}

}  // namespace
}  // namespace ov::test
