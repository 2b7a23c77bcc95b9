#include "app/features/custom_profile/ui/custom_proxies_view.h"

#include "app/common/indexing.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/core/core_handler_interface.h"
#include "app/database/proxy_groups_dao.h"
#include "app/database/custom_proxies_dao.h"
#include "app/common/ui/editor/editor_page.h"
#include "app/orvane_api/orvane_lib.h"
#include "app/providers/actions/profiles_environment.h"
#include "app/providers/config.h"
#include "app/providers/copy_values.h"
#include "app/providers/custom_profile_state.h"
#include "app/tavik_ui/code_area/code_area_controller.h"
#include "app/tavik_ui/code_area/code_document.h"
#include "tests/app/common/task_runner.h"
#include "tests/app/features/profiles_ui/profiles_view_fixture.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"
#include "tests/support/pending_page.h"

namespace ov::test {
namespace {

using namespace Qt::StringLiterals;

// Links are "link://" and the proxy's name; a line decodes when it has that form. A proxy
// whose server is "bad" is refused, one of type "direct" has no link.
class LinkCore final : public CoreHandlerInterface {
 public:
  QList<CoreMethod> calls;

 protected:
  QCoro::Task<std::any> _call(CoreMethod method, Json arguments, std::optional<CoreResultModel>,
                              std::optional<std::chrono::milliseconds>) override {
    calls.append(method);
    Json out = Json::array();
    if (method == CoreMethod::shareLinkEncode) {
      for (const Json& p : arguments["proxies"])
        out.push_back(p.value("type", "") == "direct" ? std::string() : "link://" + p.value("name", std::string()));
    } else if (method == CoreMethod::shareLinkDecode) {
      for (const Json& line : arguments["lines"]) {
        const std::string text = line.get<std::string>();
        Json decoded = Json::array();
        if (text.starts_with("link://"))
          decoded.push_back(Json{{"name", text.substr(7)}, {"type", "ss"}, {"server", "s.example"}, {"port", 1}});
        out.push_back(decoded);
      }
    } else if (method == CoreMethod::proxyValidate) {
      qint64 index = 0;
      for (const Json& p : arguments["proxies"]) {
        if (p.value("server", "") == "bad") out.push_back(Json{{"index", index}, {"message", "bad server"}});
        ++index;
      }
    }
    co_return std::any(out);
  }
};

Json definitionOf(const QString& name, const char* type = "ss", const char* server = "s.example") {
  return Json{{"name", toUtf8(name)}, {"type", type}, {"server", server}, {"port", 1}};
}

class CustomProxiesPageTest : public ProfilesViewTest {
 protected:
  CustomProxiesPageTest() {
    // Ids come from the fake clock: it never starts behind where an earlier test left it.
    clock.setWallMicros(std::max(RealClock().nowMicros(), wallReached()));
    auto environment = container().read(profilesEnvironmentProvider);
    profilesBinding = ProviderSubscription();
    globalState().setContainer(std::make_unique<ProviderContainer>(QList<StateOverride>{
        profilesEnvironmentProvider.overrideWithValue(environment),
        coreHandlerProvider.overrideWithValue(std::shared_ptr<CoreHandlerInterface>(core)),
        copyStorageProvider.overrideWithValue(CopyStorage{database.get(), profiles.get()})}));
    profilesBinding = bindProfilesCopy(container(), *profiles);
    // As the start-up does: the page reads the custom proxies through the provider.
    proxiesBinding = bindCopy(container(), customProxiesProvider, *customProxies, [](const auto& v) { return v; });
  }
  ~CustomProxiesPageTest() override {
    proxiesBinding = ProviderSubscription();
    wallReached() = clock.nowMicros();
  }
  static qint64& wallReached() {
    static qint64 micros = 0;
    return micros;
  }

  // Stores the definitions as custom proxies, in this order; their ids are 1, 2, ...
  void store(const QList<Json>& definitions) {
    QList<CustomProxy> proxies;
    for (qsizetype i = 0; i < definitions.size(); ++i) proxies.append(CustomProxy::fromDefinition(definitions[i], i + 1));
    await(database->run([proxies](SqliteConnection& c) { CustomProxiesDao::setAllWithBatch(c, proxies); }));
    await(customProxies->refresh());
  }
  QList<CustomProxy> stored() {
    return await(database->readApart([](SqliteConnection& c) { return CustomProxiesDao::query(c); }));
  }
  QList<QString> storedNames() {
    QList<QString> out;
    for (const CustomProxy& p : stored()) out.append(p.name());
    return out;
  }
  void open(tk::Brightness brightness = tk::Brightness::light) {
    mount(pendingProfilePage(u"Hub"_s), brightness);
    tk::BuildContext* root = tavik::rootNavigatorKey()->currentContext();
    ASSERT_TRUE(root);
    tavik::BaseNavigator::push<bool>(*root, tk::make<CustomProxiesView>());
    ASSERT_TRUE(pumpUntil([&] { return page() && showsText(u"Proxies"_s); })) << probe.describe();
    clock.advance(std::chrono::seconds(1));
    tester.pumpAndSettle();
  }
  CustomProxiesViewState* page() { return tester.findState<CustomProxiesViewState>(); }
  void search(const QString& text) {
    page()->handleSearch(text);
    clock.advance(std::chrono::seconds(1));
    tester.pumpAndSettle();
  }
  void systemBack() {
    tavik::rootNavigatorKey()->currentState<tk::NavigatorState>()->maybePop();
    tester.pumpAndSettle();
  }
  // The quick edit's editor runs in the native library.
  void SetUp() override {
    ProfilesViewTest::SetUp();
    if (!OrvaneLib::instance().isInitialized()) {
      ov::testing::Outcome<void> outcome;
      ov::testing::watch(OrvaneLib::instance().init(), &outcome);
      ASSERT_TRUE(ov::testing::turnLoopUntilDone(outcome));
    }
  }
  EditorPageState* editor() { return tester.findState<EditorPageState>(); }
  QString editorText() { return editor()->controller()->document().text(); }
  // Replaces the quick edit's whole text, then leaves it as the back button does.
  void leaveEditorWith(const QString& text) {
    ASSERT_TRUE(pumpUntil([&] { return editor() && editor()->controller(); })) << probe.describe();
    auto& document = editor()->controller()->document();
    ASSERT_NE(document.text(), text);
    document.replace(0, document.length(), text);
    tester.pumpAndSettle();
    tavik::rootNavigatorKey()->currentState<tk::NavigatorState>()->maybePop();
    settleView();
    // Changed text is applied only once "Save the changes?" is confirmed.
    ASSERT_TRUE(pumpUntil([&] { return showsText(u"Save the changes?"_s); })) << probe.describe();
    ASSERT_TRUE(tap(u"Confirm"_s));
    settleView();
  }

  std::shared_ptr<LinkCore> core = std::make_shared<LinkCore>();
  ProviderSubscription proxiesBinding;
};

TEST_F(CustomProxiesPageTest, RowsShowNamesTypesAndIssuesLightAndDark) {
  open();
  EXPECT_TRUE(pumpUntil([&] { return showsText(u"No Proxies yet"_s); })) << probe.describe();
  EXPECT_TRUE(shows(u"Add"_s)) << probe.describe();

  // An empty name shows "-"; two proxies of one name both carry the duplicate issue; the core
  // refuses "bad".
  store({definitionOf(u"Tokyo 🇯🇵"_s), definitionOf(u""_s, "vmess"), definitionOf(u"twin"_s), definitionOf(u"twin"_s),
         definitionOf(u"refused"_s, "trojan", "bad")});
  for (const tk::Brightness brightness : {tk::Brightness::light, tk::Brightness::dark}) {
    open(brightness);
    ASSERT_TRUE(pumpUntil([&] { return showsText(u"refused"_s) && showsText(u"trojan"_s); })) << probe.describe();
    clock.advance(std::chrono::seconds(1));
    settleView();
    EXPECT_TRUE(showsText(u"-"_s) && showsText(u"vmess"_s)) << probe.describe();
    tavik::expectMatchesReference(tester.render(),
                                  brightness == tk::Brightness::light ? "custom_proxies_light" : "custom_proxies_dark");
  }
}

TEST_F(CustomProxiesPageTest, SearchSelectAllAndDeleteGoByTheVisibleProxies) {
  store({definitionOf(u"alpha"_s), definitionOf(u"beta"_s, "vmess"), definitionOf(u"gamma"_s, "ss", "g.example")});
  open();
  ASSERT_TRUE(pumpUntil([&] { return showsText(u"gamma"_s); })) << probe.describe();
  // Name, type and server are searched.
  const struct {
    QString query;
    QList<QString> shown;
  } cases[] = {{u"VMESS"_s, {u"beta"_s}}, {u"g.example"_s, {u"gamma"_s}}, {u"ss a"_s, {u"alpha"_s, u"beta"_s, u"gamma"_s}},
               {u"ample ga"_s, {u"gamma"_s}}};
  for (const auto& c : cases) {
    search(c.query);
    for (const QString& name : {u"alpha"_s, u"beta"_s, u"gamma"_s})
      EXPECT_EQ(showsText(name), c.shown.contains(name)) << c.query.toStdString() << " " << name.toStdString();
  }
  search(u"nothing-like-it"_s);
  EXPECT_TRUE(showsText(u"No matching results"_s)) << probe.describe();

  // Select all under a query: exactly the visible ones, then none.
  search(QString());
  page()->handleToggleSelected(1);
  tester.pumpAndSettle();
  EXPECT_TRUE(shows(u"Delete"_s) && shows(u"Select all"_s)) << probe.describe();
  search(u"vmess"_s);
  ASSERT_TRUE(tap(u"Select all"_s));
  EXPECT_EQ(page()->selection(), QSet<qint64>{2});
  ASSERT_TRUE(tap(u"Select all"_s));
  EXPECT_TRUE(page()->selection().isEmpty());

  // alpha and gamma selected, alpha hidden: only gamma goes, alpha stays selected.
  search(QString());
  page()->handleToggleSelected(1);
  page()->handleToggleSelected(3);
  search(u"gamma"_s);
  ASSERT_TRUE(tap(u"Delete"_s));
  ASSERT_TRUE(pumpUntil([&] { return showsText(u"Are you sure you want to delete the selected Proxies?"_s); }))
      << probe.describe();
  ASSERT_TRUE(tap(u"Cancel"_s));
  settleView();
  EXPECT_EQ(stored().size(), 3) << "cancelled: kept";
  ASSERT_TRUE(tap(u"Delete"_s));
  ASSERT_TRUE(pumpUntil([&] { return showsText(u"Are you sure you want to delete the selected Proxies?"_s); }));
  ASSERT_TRUE(tap(u"Delete"_s)) << "the question's confirm" << probe.describe();
  ASSERT_TRUE(pumpUntil([&] { return stored().size() == 2; }));
  EXPECT_EQ(storedNames(), (QList<QString>{u"alpha"_s, u"beta"_s}));
  EXPECT_EQ(page()->selection(), QSet<qint64>{1});
  // With nothing selected shown, delete is offered disabled and does nothing.
  page()->handleDelete();
  settleView();
  EXPECT_EQ(stored().size(), 2);

  // A selected proxy deleted elsewhere no longer counts.
  customProxies->delAll({1});
  settleView();
  EXPECT_TRUE(page()->selection().isEmpty());
}

// The bar's search keeps the keyboard and its text while the page builds again under it: a
// list stored elsewhere, a selection.
TEST_F(CustomProxiesPageTest, TheSearchKeepsTheKeyboardWhileThePageBuildsAgain) {
  store({definitionOf(u"alpha"_s), definitionOf(u"beta"_s)});
  open();
  ASSERT_TRUE(pumpUntil([&] { return showsText(u"beta"_s); })) << probe.describe();
  ASSERT_TRUE(tapSettled(u"Search"_s)) << probe.describe();
  // The page's own scaffold: the page under it has one too.
  tk::Element* scaffold = tester.find([](tk::Element& e) {
    const auto* s = dynamic_cast<const Scaffold*>(&e.widget());
    return s && s->title == u"Proxies"_s;
  });
  ASSERT_TRUE(scaffold);
  auto* bar = static_cast<ScaffoldState*>(scaffold->stateBase());
  ASSERT_TRUE(bar->searchFocus().hasFocus()) << probe.describe();
  const auto typeKeys = [&](const QString& text) {
    for (const QChar c : text) {
      tk::FocusManager::instance().handleKeyEvent(tk::KeyEvent{tk::KeyEvent::Type::down, 0, Qt::NoModifier, QString(c)});
      tester.pump(std::chrono::milliseconds(16));
    }
    settleView();
  };
  typeKeys(u"al"_s);
  EXPECT_FALSE(showsText(u"beta"_s)) << probe.describe();

  store({definitionOf(u"alpha"_s), definitionOf(u"beta"_s), definitionOf(u"alps"_s)});
  ASSERT_TRUE(pumpUntil([&] { return showsText(u"alps"_s); })) << probe.describe();
  page()->handleToggleSelected(1);
  settleView();
  EXPECT_TRUE(bar->searchFocus().hasFocus());
  typeKeys(u"p"_s);
  EXPECT_EQ(bar->searchController().text(), u"alp"_s);
  EXPECT_TRUE(showsText(u"alps"_s) && showsText(u"alpha"_s) && !showsText(u"beta"_s)) << probe.describe();
}

TEST_F(CustomProxiesPageTest, BackWithASelectionClearsItAndStaysThenLeaves) {
  store({definitionOf(u"alpha"_s)});
  open();
  ASSERT_TRUE(pumpUntil([&] { return showsText(u"alpha"_s); })) << probe.describe();
  page()->handleToggleSelected(1);
  tester.pumpAndSettle();
  systemBack();
  ASSERT_TRUE(page()) << "the page stays" << probe.describe();
  EXPECT_TRUE(page()->selection().isEmpty());
  systemBack();
  EXPECT_FALSE(page()) << "without a selection back leaves" << probe.describe();
}

TEST_F(CustomProxiesPageTest, QuickEditStoresTheLinksAndAsksBeforeDeleting) {
  store({definitionOf(u"a"_s), definitionOf(u"plain"_s, "direct"), definitionOf(u"c"_s)});
  open();
  ASSERT_TRUE(pumpUntil([&] { return showsText(u"plain"_s); })) << probe.describe();

  page()->handleQuickEdit();
  ASSERT_TRUE(pumpUntil([&] { return editor() && editor()->controller(); })) << probe.describe();
  EXPECT_EQ(editorText(), u"link://a\nlink://c"_s);

  // A renamed line: the old proxy goes, a new one comes; declining keeps the edit open.
  core->calls.clear();
  leaveEditorWith(u"link://b\nlink://c"_s);
  ASSERT_TRUE(pumpUntil([&] {
    return showsText(u"These proxies will be deleted: a. These will be added: b. A line whose name changed"_s);
  })) << probe.describe();
  EXPECT_LE(core->calls.size(), 3);
  ASSERT_TRUE(tap(u"Cancel"_s));
  settleView();
  EXPECT_TRUE(editor()) << "the edit stays open" << probe.describe();
  EXPECT_EQ(storedNames(), (QList<QString>{u"a"_s, u"plain"_s, u"c"_s}));

  // A bad line is named; declining the discard keeps editing and stores nothing.
  leaveEditorWith(u"link://b\nnope"_s);
  ASSERT_TRUE(pumpUntil([&] { return showsText(u"Line 2: No proxy could be read from the links"_s); }))
      << probe.describe();
  ASSERT_TRUE(tap(u"Cancel"_s));
  settleView();
  EXPECT_EQ(storedNames(), (QList<QString>{u"a"_s, u"plain"_s, u"c"_s}));

  // Confirmed: stored in the text's order, the linkless proxy behind the one before it.
  leaveEditorWith(u"link://c\nlink://b"_s);
  ASSERT_TRUE(pumpUntil([&] { return showsText(u"These proxies will be deleted: a. These will be added: b."_s); }))
      << probe.describe();
  ASSERT_TRUE(tap(u"Confirm"_s)) << probe.describe();
  ASSERT_TRUE(pumpUntil([&] { return storedNames().size() == 3 && storedNames().first() == u"plain"_s; }))
      << probe.describe();
  EXPECT_EQ(storedNames(), (QList<QString>{u"plain"_s, u"c"_s, u"b"_s}));
  EXPECT_EQ(stored()[1].id, 3);
  EXPECT_FALSE(editor());
}


// Leaving the page applies the current custom profile again when the stored proxies changed and
// one of its groups names a proxy seen on the page, even one renamed or unchanged meanwhile.
TEST_F(CustomProxiesPageTest, LeavingAfterAChangeAppliesTheCurrentProfileWhenItsGroupsNameASeenProxy) {
  const qint64 profileId = action().addCustomProfile(u"Mine"_s);
  settle();
  // Listened to, as the settings document does in the program, so that the id stays.
  const ProviderSubscription keepCurrent = container().listen(currentProfileIdProvider, [](const auto&, const auto&) {});
  container().notifier(currentProfileIdProvider).setValue(profileId);

  // alpha is 1, beta 2.
  auto edited = [this](qint64 id, const QString& name, const char* server) {
    CustomProxy p = CustomProxy::fromDefinition(definitionOf(name, "ss", server), id);
    p.order = stored()[id - 1].order;
    customProxies->put(p);
  };
  const struct {
    const char* name;
    QList<QString> members;  // of the profile's one group
    std::function<void()> change;
    bool applies;
  } cases[] = {
      {"nothing changed", {u"alpha"_s}, [] {}, false},
      {"another proxy changed", {u"alpha"_s}, [&] { edited(2, u"beta"_s, "other.example"); }, true},
      {"the named proxy renamed", {u"alpha"_s}, [&] { edited(1, u"omega"_s, "s.example"); }, true},
      {"the group names no seen proxy", {u"DIRECT"_s}, [&] { edited(1, u"alpha"_s, "other.example"); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProxyGroup group;
    group.profileId = profileId;
    group.id = 1000;
    group.name = u"Pick"_s;
    group.proxies = c.members;
    group.order = indexing().generateNKeys(1).first();
    await(database->run([profileId, group](SqliteConnection& db) { ProxyGroupsDao::setProfileGroupsWithBatch(db, profileId, {group}); }));
    store({definitionOf(u"alpha"_s), definitionOf(u"beta"_s)});
    open();
    ASSERT_TRUE(pumpUntil([&] { return showsText(u"beta"_s); })) << probe.describe();
    c.change();
    settleView();
    setup->applies.clear();
    systemBack();
    ASSERT_FALSE(page()) << probe.describe();
    if (c.applies) {
      ASSERT_TRUE(pumpUntil([&] { return !setup->applies.isEmpty(); }));
      EXPECT_EQ(setup->applies, QList<bool>{false}) << "once, not forced";
    } else {
      // The check reads the groups on the database's queue: a later run there sees it through.
      settleView();
      await(database->run([](SqliteConnection&) {}));
      settleView();
      EXPECT_TRUE(setup->applies.isEmpty());
    }
  }
}

}  // namespace
}  // namespace ov::test
