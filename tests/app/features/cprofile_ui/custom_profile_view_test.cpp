/*
 * Runs the custom profile page inside the profiles view fixture, with a real database, worker
 * threads, picked files and rendered pictures. The constructor swaps the provider container for
 * one that knows the storage and then ties the fixture's copies to it; the helpers open the page,
 * store rules, import files and leave again. Part of the work ends on other threads, so the
 * helpers pump until a result can be seen and then let the view settle. Whether a profile is
 * deleted, named or re-applied is decided on leaving, so those tests check after leave.
 */
#include "app/features/custom_profile/ui/custom_profile_view.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>

#include "app/common/indexing.h"
#include "app/common/ui/openers.h"
#include "app/database/proxy_groups_dao.h"
#include "app/database/rules_dao.h"
#include "app/features/profiles/ui/add_profile_menu.h"
#include "app/providers/actions/profiles_environment.h"
#include "app/providers/copy_values.h"
#include "app/providers/custom_profile_state.h"
#include "app/tavik_ui/forms/input_dialog.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "tests/app/features/profiles_ui/profiles_view_fixture.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"
#include "tests/support/pending_page.h"
#include "toolkit/widgets/text.h"

namespace ov::test {
namespace {

using namespace Qt::StringLiterals;

// The page over the real tables: the container has the storage set, so the profile's groups,
// rules and dialers follow the database, and the custom proxies and rule providers follow the
// fixture's copies.
class CustomProfileViewTest : public ProfilesViewTest {
 protected:
  CustomProfileViewTest() {
    // Read before the swap, so that the new container gets the same environment as the old one.
    auto environment = container().read(profilesEnvironmentProvider);
    // Both subscriptions belong to the container about to be replaced. They are let go first and
    // made anew on its successor further down.
    profilesBinding = ProviderSubscription();
    currentIdWatch = ProviderSubscription();
    globalState().setContainer(std::make_unique<ProviderContainer>(QList<StateOverride>{
        profilesEnvironmentProvider.overrideWithValue(environment),
        copyStorageProvider.overrideWithValue(CopyStorage{database.get(), profiles.get()})}));
    // The callback does nothing; what counts is that the provider keeps a listener while the
    // subscription is held.
    currentIdWatch = container().listen(currentProfileIdProvider, [](const auto&, const auto&) {});
    profilesBinding = bindProfilesCopy(container(), *profiles);
    keep.push_back(bindCopy(container(), customProxiesProvider, *customProxies, [](const auto& v) { return v; }));
    keep.push_back(bindCopy(container(), clashProvidersProvider, *providers, [](const auto& v) { return v; }));
    // Opening a custom profile by its id goes through this hook, which here makes the real page.
    screenOpeners().customProfilePage = [](qint64 id, bool isNew) -> tk::WidgetRef { return tk::make<CustomProfileView>(id, isNew); };
    // Ids are made from the clock's time, which may not go back behind an earlier test's.
    if (lastNowMicros > clock.nowMicros()) clock.advance(std::chrono::microseconds(lastNowMicros - clock.nowMicros()));
  }
  ~CustomProfileViewTest() override {
    // The order matters. Once the page is gone it starts no more work, waitForDone lets running
    // jobs end, processEvents delivers what they posted, and only then are the bindings in keep
    // dropped.
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    settleView();
    keep.clear();
    // The next test's constructor moves its clock up to this time if it lags behind. The extra
    // 1000 µs keep the two apart: after an end at 5,000,000 the next test starts no earlier than
    // 5,001,000.
    lastNowMicros = clock.nowMicros() + 1000;
  }
  static inline qint64 lastNowMicros = 0;

  tk::NavigatorState& root() { return *tavik::rootNavigatorKey()->currentState<tk::NavigatorState>(); }
  // The profiles page below, then the add menu's "Custom" entry: a new profile and its page.
  qint64 addFromMenu() {
    mount(pendingProfilePage(u"Profiles page"_s));
    // The entry is taken by its position, so a new order of the add menu's items has to be
    // followed here.
    AddProfileMenu::items()[4].onTap();
    settleLoaded();
    EXPECT_EQ(profiles->value().size(), 1);
    // -1 stands for a profile that was not stored; first() must not be called on an empty list
    // after the failed expectation.
    return profiles->value().isEmpty() ? -1 : profiles->value().first().id;
  }
  void openExisting(qint64 id, tk::Brightness brightness = tk::Brightness::light) {
    mount(pendingProfilePage(u"Profiles page"_s), brightness);
    // The false marks the profile as not new, so leaving this page does not delete it even when it
    // is empty.
    tavik::BaseNavigator::push<bool>(*tavik::rootNavigatorKey()->currentContext(), tk::make<CustomProfileView>(id, false));
    settleLoaded();
  }
  // Until the page's lists have loaded and the groups section is placed.
  void settleLoaded() {
    pumpUntil([&] { return showsText(u"External resources"_s); });
    settleView();
  }
  // Back from the page, then the comparison of its inputs in the worker and what follows it.
  void leave() {
    root().maybePop();
    settleView();
    // Leaving ends either on the profiles page or at the dialog that asks for a name. Waiting for
    // whichever comes lets one helper serve both.
    pumpUntil([&] { return shows(u"Profiles page"_s) || tester.findState<tavik::InputDialogState>(); });
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    settleView();
  }
  void storeRule(qint64 id, const QString& line) {
    // Written straight to the table, not through the page, which has to learn of it by following
    // the database.
    await(database->run([rule = Rule::parse(line), id](SqliteConnection& c) { RulesDao::putRule(c, rule, id); }));
    // Any rule ends this wait, so it proves the new one's arrival only for a profile that had none
    // before.
    pumpUntil([&] {
      const auto rules = container().read(profileRulesProvider(id));
      return rules && !rules->isEmpty();
    });
    settleView();
  }
  // The colour of the shown text `data`.
  std::optional<QColor> colorOf(const QString& data) {
    // Matches the whole text, not a part of it. An empty result means either that no such text is
    // shown or that the text sets no colour of its own.
    tk::Element* e = tester.find([&](tk::Element& x) {
      const auto* text = dynamic_cast<const tk::Text*>(&x.widget());
      return text && text->data == data;
    });
    if (!e) return std::nullopt;
    const auto& text = static_cast<const tk::Text&>(e->widget());
    return text.style ? text.style->color : std::nullopt;
  }
  QColor errorColor() {
    // Any text serves, as the element is needed just as a context for reading the colour scheme.
    // At least one text must therefore be on screen.
    tk::Element* e = tester.find([](tk::Element& x) { return dynamic_cast<const tk::Text*>(&x.widget()) != nullptr; });
    return tavik::BuildContextExtension::colorScheme(*e).error;
  }
  // A picked file holding `content`.
  PickedFile fileWith(const QByteArray& content) {
    // The name is the same for each call, and WriteOnly truncates, so a later file replaces the
    // one before it.
    const QString path = files.filePath(u"import.yaml"_s);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    return PickedFile{u"import.yaml"_s, path, std::nullopt};
  }
  // Picks the file through the import menu and waits for `until`.
  void importPicked(const std::function<bool()>& until) {
    // A failed ASSERT returns from this helper but not from the test that called it, which goes on
    // with its own checks.
    ASSERT_TRUE(tapSettled(u"Import"_s)) << probe.describe();
    ASSERT_TRUE(tap(u"Import from file"_s)) << probe.describe();
    settleView();
    EXPECT_TRUE(pumpUntil(until)) << probe.describe();
    settle();
    settleView();
  }
  // The profile's rules as the page reads them.
  QList<QString> rulesOf(qint64 id) {
    QList<QString> out;
    // Rules that have not loaded yet and a profile without rules both give an empty list, so
    // callers pump until the rules they expect appear.
    if (const auto rules = container().read(profileRulesProvider(id)))
      for (const Rule& r : *rules) out.append(r.rawValue());
    return out;
  }

  std::vector<ProviderSubscription> keep;
  QTemporaryDir files;
};

TEST_F(CustomProfileViewTest, ANewProfileLeftUntouchedIsDeletedAndAnyEditKeepsIt) {
  enum class Edit { none, rename, rule };
  struct Case {
    const char* name;
    Edit edit;
    bool stays;
    bool asksName;
  };
  const Case cases[] = {
      {"left at once", Edit::none, false, false},
      {"renamed only", Edit::rename, true, false},
      {"one rule, initial name", Edit::rule, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const qint64 id = addFromMenu();
    EXPECT_TRUE(shows(u"Unnamed"_s)) << probe.describe();
    if (c.edit == Edit::rename) {
      Profile p = stored(id);
      p.label = u"Mine"_s;
      // The new label goes through the action while the page is open, so the page has to notice a
      // change it did not make itself.
      action().putProfile(p);
      settleView();
    } else if (c.edit == Edit::rule) {
      storeRule(id, u"MATCH,DIRECT"_s);
    }
    leave();
    auto* dialog = tester.findState<tavik::InputDialogState>();
    EXPECT_EQ(dialog != nullptr, c.asksName) << probe.describe();
    if (dialog) {
      // The name has 7 characters, so the selection must run from 0 to 7, and typing replaces it
      // all.
      EXPECT_EQ(dialog->controller().selection().start(), 0) << "the whole name selected";
      EXPECT_EQ(dialog->controller().selection().end(), int(u"Unnamed"_s.size()));
      dialog->controller().setText(u"Named"_s);
      dialog->submit();
      settleView();
      pumpUntil([&] { return shows(u"Profiles page"_s); });
      settleView();
    }
    EXPECT_TRUE(shows(u"Profiles page"_s)) << "leaving proceeds" << probe.describe();
    settle();
    EXPECT_EQ(getProfile(profiles->value(), id).has_value(), c.stays);
    if (c.asksName && c.stays) EXPECT_EQ(stored(id).label, u"Named"_s);
    // addFromMenu expects exactly one profile, so each case has to end with none left.
    for (const Profile& p : profiles->value()) await(action().deleteProfile(p.id));
    settleView();
  }
}

TEST_F(CustomProfileViewTest, AnExistingProfileIsNeverDeletedAndOnlyAChangeTouchesAndReapplies) {
  const qint64 id = action().addCustomProfile(u"Mine"_s);
  settle();
  const auto before = stored(id).lastUpdateDate;
  openExisting(id);
  leave();
  settleView();
  ASSERT_TRUE(getProfile(profiles->value(), id)) << "an empty existing profile stays";
  EXPECT_EQ(stored(id).lastUpdateDate, before);
  EXPECT_EQ(autoApplies, 0);

  openExisting(id);
  storeRule(id, u"MATCH,DIRECT"_s);
  // Without this minute a new update date could equal the old one, and the check below could not
  // tell a touched profile from an untouched one.
  clock.advance(std::chrono::minutes(1));
  leave();
  settleView();
  EXPECT_NE(stored(id).lastUpdateDate, before) << "touched";
  // The counter was still 0 after the first visit, which changed nothing, so this 1 comes from the
  // second.
  EXPECT_EQ(autoApplies, 1) << "re-applied once";
}

TEST_F(CustomProfileViewTest, TheOverviewCountsIssuesAndShowsSectionStatuses) {
  const qint64 id = action().addCustomProfile(u"Mine"_s);
  settle();
  openExisting(id);
  EXPECT_TRUE(showsText(u"Enabled"_s)) << "DNS is on by default" << probe.describe();
  EXPECT_TRUE(showsText(u"Default"_s)) << "nothing more in effect";
  EXPECT_FALSE(showsText(u"items have problems"_s));
  // Checked before any issue is set as well; otherwise the equality at the end might have held
  // from the start.
  EXPECT_NE(colorOf(u"Enabled"_s), std::optional<QColor>(errorColor()));

  CustomProfileIssues issues;
  issues.proxyGroups.insert(1, {EmptyNameIssue{}});
  issues.proxyGroups.insert(2, {EmptyNameIssue{}});
  issues.dns = {EmptyNameIssue{}};
  // Set directly in the provider, so the page's display is tested without having to build a
  // profile that has these faults. Two groups and the DNS section make the 3 items in the text.
  container().notifier(customProfileIssuesProvider(id)).setValue(issues);
  settleView();
  EXPECT_TRUE(showsText(u"3 items have problems, and applying this profile may fail"_s)) << probe.describe();
  EXPECT_EQ(colorOf(u"Enabled"_s), std::optional<QColor>(errorColor())) << "the DNS row in the error colour";
}

TEST_F(CustomProfileViewTest, ImportStoresTheFileAndTellsWhatItDroppedOrWhyItRefused) {
  const qint64 id = action().addCustomProfile(u"Mine"_s);
  settle();
  openExisting(id);
  picked = fileWith("rules:\n  - MATCH,DIRECT\n");
  importPicked([&] { return rulesOf(id) == QList<QString>{u"MATCH,DIRECT"_s}; });
  EXPECT_TRUE(feedback->alerts.isEmpty()) << feedback->alerts.join(u"; "_s).toStdString();
  EXPECT_FALSE(showsText(u"SUB-RULE"_s)) << "nothing dropped, no note";
  EXPECT_FALSE(showsText(u"Replace"_s)) << "stored without asking: the profile was empty";

  // Declining the replacement changes nothing.
  picked = fileWith("rules:\n  - DOMAIN,a.test,DIRECT\n  - DOMAIN,b.test,DIRECT\n");
  // The profile now holds a rule, so the import stops at the question; this waits for the dialog
  // and not for stored rules.
  importPicked([&] { return showsText(u"Replace"_s); });
  ASSERT_TRUE(showsText(u"Importing replaces the proxy groups, rules and settings this profile has now"_s)) << probe.describe();
  ASSERT_TRUE(tap(u"Cancel"_s)) << probe.describe();
  settleView();
  settle();
  EXPECT_EQ(rulesOf(id), QList<QString>{u"MATCH,DIRECT"_s});

  // Three lines, of which the two SUB-RULE ones are dropped: the note says 2, and MATCH,REJECT
  // remains alone in place of the earlier MATCH,DIRECT.
  picked = fileWith("rules:\n  - SUB-RULE,(DOMAIN,x),s\n  - SUB-RULE,(DOMAIN,y),s\n  - MATCH,REJECT\n");
  importPicked([&] { return showsText(u"Replace"_s); });
  ASSERT_TRUE(tap(u"Replace"_s)) << probe.describe();
  EXPECT_TRUE(pumpUntil([&] { return showsText(u"SUB-RULE"_s); }));
  settleView();
  EXPECT_TRUE(showsText(u"2 SUB-RULE rules were dropped, since custom profiles do not support sub-rules"_s)) << probe.describe();
  // The note being on screen does not show that the rules can be read yet, so they are waited for
  // separately.
  EXPECT_TRUE(pumpUntil([&] { return rulesOf(id) == QList<QString>{u"MATCH,REJECT"_s}; })) << rulesOf(id).join(u"; "_s).toStdString();
}

TEST_F(CustomProfileViewTest, ABadOrHugeFileIsRefusedAndTheProfileStaysAsItWas) {
  const qint64 id = action().addCustomProfile(u"Mine"_s);
  settle();
  openExisting(id);
  // Well-formed YAML, but with a tun section alone, which is not enough to count as an importable
  // config.
  picked = fileWith("tun:\n  mtu: 1400\n");
  importPicked([&] { return !feedback->alerts.isEmpty(); });
  ASSERT_EQ(feedback->alerts.size(), 1);
  EXPECT_EQ(feedback->alerts.first(), u"Import: This file is not a config that can be imported"_s);

  // Several GB on disk, refused by its size: reading it would hold it all in memory.
  PickedFile huge = fileWith({});
  // 3 << 30 is 3,221,225,472 bytes, twelve times the 256 MB limit. It does not fit in an int, so
  // the shift is done in qint64.
  ASSERT_TRUE(QFile::resize(huge.path, qint64(3) << 30));
  picked = huge;
  // The alert from the first file stays in the list, so the second refusal shows as a size of 2.
  importPicked([&] { return feedback->alerts.size() == 2; });
  ASSERT_EQ(feedback->alerts.size(), 2);
  EXPECT_EQ(feedback->alerts.last(), u"Import: The file is larger than 256 MB"_s);
  EXPECT_TRUE(container().read(profileRulesProvider(id))->isEmpty());
  EXPECT_TRUE(shows(u"Import"_s)) << "enabled again" << probe.describe();
}

TEST_F(CustomProfileViewTest, PicturesOfThePage) {
  const qint64 id = action().addCustomProfile(u"Mine"_s);
  settle();
  storeRule(id, u"MATCH,DIRECT"_s);
  // A group, so that no empty state (drawn by the clock) shows.
  ProxyGroup group;
  group.profileId = id;
  group.id = 1000;
  group.name = u"Auto"_s;
  group.proxies = QList<QString>{u"DIRECT"_s};
  group.order = indexing().generateNKeys(1).first();
  await(database->run([group](SqliteConnection& c) { ProxyGroupsDao::putAllWithBatch(c, {group}); }));
  // The rule and the group stay stored between the rounds, so both pictures show the same content
  // and differ in brightness alone.
  for (tk::Brightness b : {tk::Brightness::light, tk::Brightness::dark}) {
    openExisting(id, b);
    // Moves the time past transitions that follow the clock, so that the picture is taken of a
    // page at rest.
    clock.advance(std::chrono::seconds(2));
    tester.pumpAndSettle();
    tavik::expectMatchesReference(tester.render(), b == tk::Brightness::dark ? "custom_profile_dark" : "custom_profile_light");
  }
}

}  // namespace
}  // namespace ov::test
