// The module editor and the consent dialog on screen, over the real module store: a rule line
// added to a new module, to a stored one and to a YAML override; saves that need an answer, that
// fail on a text or an attachment beyond its limit, and leaving with unsaved changes; the
// dashboard's review of waiting modules through the program's live status actions; a captured
// response saved from its exchange's menu as a map-local rule with the body as its file.

#include "app/features/mitm/ui/module_editor.h"

#include <QFile>

#include "app/common/ui/dialogs_feedback.h"
#include "app/core/core_handler_interface.h"
#include "app/core/core_method.h"
#include "app/database/copies/positioned_copies.h"
#include "app/database/mitm_modules_dao.h"
#include "app/features/dashboard/live_status.h"
#include "app/features/dashboard/ui/live_status_deck.h"
#include "app/features/connection/ui/mitm_exchange_menu.h"
#include "app/common/ui/editor/editor_page.h"
#include "app/features/mitm/mitm_consent.h"
#include "app/features/mitm/ui/consent_dialog.h"
#include "app/models/mitm_modules/reader.h"
#include "app/models/mitm_modules/writers.h"
#include "app/orvane_api/orvane_lib.h"
#include "app/providers/actions/mitm_modules.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/providers/mitm.h"
#include "app/tavik_ui/code_area/code_area_controller.h"
#include "app/tavik_ui/code_area/code_document.h"
#include "app/tavik_ui/shapes/reference_image.h"
#include "tests/app/features/resources_ui/resource_pages_fixture.h"

namespace ov::test {
namespace {

using namespace Qt::StringLiterals;

const QString kRejectAds = mitmRejectLine(u"https://ads.test/banner?id=1"_s);
// A script the loopback server serves: `%1` is its address.
const QString kScriptedModule =
    u"#!name=Scripted\n[Script]\ns = type=http-response,pattern=^https://a\\.test,script-path=%1\n"_s;

class ModuleEditorViewTest : public ResourcePagesTest {
 protected:
  ModuleEditorViewTest() : ModuleEditorViewTest(QList<StateOverride>{}) {}
  // `extra`: further overrides of the container, such as a core.
  explicit ModuleEditorViewTest(QList<StateOverride> extra) {
    // The program's answer: the consent dialog, as the app installs it.
    auto environment = container().read(profilesEnvironmentProvider);
    profilesBinding = ProviderSubscription();
    currentIdWatch = ProviderSubscription();
    QList<StateOverride> overrides{profilesEnvironmentProvider.overrideWithValue(environment),
                                   copyStorageProvider.overrideWithValue(CopyStorage{database.get(), profiles.get()}),
                                   mitmModuleAnswerProvider.overrideWithValue(MitmModuleAnswer(answerMitmModule))};
    overrides.append(extra);
    globalState().setContainer(std::make_unique<ProviderContainer>(overrides));
    currentIdWatch = container().listen(currentProfileIdProvider, [](const auto&, const auto&) {});
    profilesBinding = bindProfilesCopy(container(), *profiles);
    modulesWatch = container().listen(mitmModulesProvider, [](const auto&, const auto&) {});
    // Failures reach the screen as the program shows them, in the catalogue's words.
    globalState().setFeedback(std::make_shared<DialogsRunFeedback>());
    serve("/a.js", "body()");
    scripted = kScriptedModule.arg(QString::fromLatin1(server.url("/a.js")));
  }
  ~ModuleEditorViewTest() override {
    guard.close();
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    try {
      await(store().clean());
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
    settleModules();
  }

  MitmModulesAction& store() { return *container().read(mitmModulesActionProvider); }
  void settleModules() {
    pumpUntil([&] {
      MitmModules* copy = container().notifier(mitmModulesProvider).copy();
      return !copy || copy->writes().pending() == 0;
    });
  }
  QList<MitmModule> storedModules() {
    settleModules();
    return await(database->run([](SqliteConnection& c) { return MitmModulesDao::query(c); }));
  }
  MitmModule created(const QString& text) {
    const MitmModule m = await(store().create(text));
    settleModules();
    return m;
  }
  static QString moduleFile(const MitmModule& m) {
    QFile f(appPath().mitmModulesDirPath() + u'/' + m.fileName());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : u"<missing>"_s;
  }

  void mountHost(tk::Brightness brightness = tk::Brightness::light) {
    if (!OrvaneLib::instance().isInitialized()) {
      ov::testing::Outcome<void> outcome;
      ov::testing::watch(OrvaneLib::instance().init(), &outcome);
      ASSERT_TRUE(ov::testing::turnLoopUntilDone(outcome));
    }
    mount(pendingProfilePage(u"Capture"_s), brightness);
  }
  tk::BuildContext& host() { return *tavik::rootNavigatorKey()->currentContext(); }
  EditorPageState* editor() { return tester.findState<EditorPageState>(); }
  // Waits for the editor's document, then lets its route settle.
  bool editorReady() {
    const bool ready = pumpUntil([&] {
      clock.advance(std::chrono::milliseconds(100));
      return editor() && editor()->controller() && editor()->shownDocument();
    });
    settleFrames();
    return ready;
  }
  QString editorText() { return editor()->controller()->document().text(); }
  void typeAtEnd(const QString& text) {
    auto controller = editor()->controller();
    const qsizetype end = controller->document().text().size();
    controller->editing().setSelection({end, end});
    controller->typed(text);
    tester.pumpAndSettle();
  }
  bool dialogShown() {
    return probe.tree().find([](const tk::SemanticsNode& n) { return n.isDialog; }) != nullptr;
  }
  void dismissTop() { tavik::rootNavigatorKey()->currentState<tk::NavigatorState>()->pop(); }

  tavik::ViewGuard guard;
  ProviderSubscription modulesWatch;
  QString scripted;
};

TEST_F(ModuleEditorViewTest, ARejectRuleIntoANewModuleSavesItOnWithoutAQuestion) {
  mountHost();
  addMitmModuleLine(host(), guard.token(), std::nullopt, u"URL Rewrite"_s, kRejectAds);
  ASSERT_TRUE(editorReady()) << probe.describe();
  EXPECT_TRUE(showsText(u"New module"_s)) << probe.describe();
  const QString expected = u"#!name=Module\n#!desc=\n\n[URL Rewrite]\n"_s + kRejectAds + u"\n\n[MITM]\nhostname = %APPEND%\n"_s;
  EXPECT_EQ(editorText(), expected);
  EXPECT_TRUE(storedModules().isEmpty()) << "nothing is stored before the save";

  editor()->save();
  ASSERT_TRUE(pumpUntil([&] { return !editor(); })) << probe.describe();
  tester.pumpAndSettle();
  EXPECT_FALSE(dialogShown()) << probe.describe();
  const QList<MitmModule> modules = storedModules();
  ASSERT_EQ(modules.size(), 1);
  EXPECT_TRUE(modules[0].enabled);
  EXPECT_EQ(modules[0].accepted, std::nullopt);
  EXPECT_EQ(modules[0].name, u"Module"_s);
  EXPECT_EQ(moduleFile(modules[0]), expected);
}

TEST_F(ModuleEditorViewTest, ARuleForAYamlOverrideIsCopiedInstead) {
  const MitmModule yaml = created(u"name: Stashed\nhttp:\n  mitm:\n    - a.test\n"_s);
  mountHost();
  addMitmModuleLine(host(), guard.token(), yaml, u"URL Rewrite"_s, kRejectAds);
  ASSERT_TRUE(pumpUntil([&] { return clipboard->text() == kRejectAds; })) << clipboard->text().toStdString();
  tester.pumpAndSettle();
  EXPECT_FALSE(editor());
  EXPECT_TRUE(bannerTexts().contains(
      u"This module is a Stash override, so the rule was copied for you to add by hand."_s))
      << bannerTexts().join(u" | "_s).toStdString();
}

TEST_F(ModuleEditorViewTest, AStoredModuleTakesTheLineAndLeavingAsksToSaveIt) {
  const MitmModule mine = created(u"#!name=Mine\n[URL Rewrite]\n^https://old\\.test - reject\n"_s);
  mountHost();
  addMitmModuleLine(host(), guard.token(), mine, u"URL Rewrite"_s, kRejectAds);
  ASSERT_TRUE(editorReady()) << probe.describe();
  EXPECT_TRUE(showsText(u"Mine"_s)) << probe.describe();
  const QString edited = u"#!name=Mine\n[URL Rewrite]\n^https://old\\.test - reject\n"_s + kRejectAds + u"\n"_s;
  EXPECT_EQ(editorText(), edited);

  // Dismissing the question stays; "Confirm" saves and the saved module closes the page.
  tavik::rootNavigatorKey()->currentState<tk::NavigatorState>()->maybePop();
  ASSERT_TRUE(pumpUntil([&] { return showsText(u"Save the changes?"_s); })) << probe.describe();
  dismissTop();
  tester.pumpAndSettle();
  ASSERT_TRUE(editor());
  tavik::rootNavigatorKey()->currentState<tk::NavigatorState>()->maybePop();
  ASSERT_TRUE(pumpUntil([&] { return showsText(u"Save the changes?"_s); })) << probe.describe();
  ASSERT_TRUE(tap(u"Confirm"_s)) << probe.describe();
  ASSERT_TRUE(pumpUntil([&] { return !editor(); })) << probe.describe();
  EXPECT_EQ(moduleFile(mine), edited);
  ASSERT_EQ(storedModules().size(), 1);
}

TEST_F(ModuleEditorViewTest, ASavedModuleWithAScriptAsksAndRecordsTheAnswer) {
  mountHost();
  openMitmModuleEditor(host(), std::nullopt, {}, [this](const QString&) { return scripted; });
  ASSERT_TRUE(editorReady()) << probe.describe();
  editor()->save();
  ASSERT_TRUE(pumpUntil([&] { return showsText(u"Run this module's scripts?"_s); })) << probe.describe();
  EXPECT_TRUE(probe.showsText(u"Its scripts read and change the traffic"_s)) << probe.describe();
  ASSERT_EQ(storedModules().size(), 1);
  EXPECT_FALSE(storedModules()[0].enabled) << "off while unanswered";
  ASSERT_TRUE(tap(u"Turn on"_s)) << probe.describe();
  ASSERT_TRUE(pumpUntil([&] { return !storedModules().isEmpty() && storedModules()[0].enabled; }));
  EXPECT_EQ(storedModules()[0].accepted, true);
  tester.pumpAndSettle();
  EXPECT_FALSE(editor()) << "the saved module closed the page";
}

TEST_F(ModuleEditorViewTest, ATextBeyondTheLimitShowsWhyAndKeepsTheEditorOpen) {
  mountHost();
  // A text past 4 MiB characters: refused before anything is stored.
  const QString large = kRejectAds + u"\n"_s + QString(kMitmModuleMaxChars, u'#');
  openMitmModuleEditor(host(), std::nullopt, {}, [large](const QString&) { return large; });
  ASSERT_TRUE(editorReady()) << probe.describe();
  editor()->save();
  ASSERT_TRUE(pumpUntil([&] { return showsText(u"The module is larger than 4 MB"_s); })) << probe.describe();
  ASSERT_TRUE(editor());
  EXPECT_EQ(editorText().size(), large.size());
  EXPECT_TRUE(storedModules().isEmpty());
  dismissTop();
  tester.pumpAndSettle();
  ASSERT_FALSE(showsText(u"The module is larger than 4 MB"_s));

  // Leaving and answering "Confirm" saves: the failure leaves the editor open again.
  tavik::rootNavigatorKey()->currentState<tk::NavigatorState>()->maybePop();
  ASSERT_TRUE(pumpUntil([&] { return showsText(u"Save the changes?"_s); })) << probe.describe();
  ASSERT_TRUE(tap(u"Confirm"_s)) << probe.describe();
  ASSERT_TRUE(pumpUntil([&] { return showsText(u"The module is larger than 4 MB"_s); })) << probe.describe();
  ASSERT_TRUE(editor());
  EXPECT_EQ(editorText().size(), large.size());
  EXPECT_TRUE(storedModules().isEmpty());
  dismissTop();
  tester.pumpAndSettle();
}

TEST_F(ModuleEditorViewTest, AnAttachmentBeyondTheLimitShowsWhyAndKeepsTheText) {
  mountHost();
  const MitmAttachmentBytes big{{u"body.bin"_s, QByteArray(MitmModulesAction::kMaxResourceBytes + 1, 'x')}};
  openMitmModuleEditor(host(), std::nullopt, big, [](const QString& t) { return t + u"# mine\n"_s; });
  ASSERT_TRUE(editorReady()) << probe.describe();
  editor()->save();
  ASSERT_TRUE(pumpUntil([&] { return showsText(u"The file is larger than 16 MB"_s); })) << probe.describe();
  ASSERT_TRUE(editor()) << "the editor stays open";
  EXPECT_TRUE(editorText().endsWith(u"# mine\n"_s));
  // The module saved before the attachment failed keeps its saved state, without the file.
  const QList<MitmModule> modules = storedModules();
  ASSERT_EQ(modules.size(), 1);
  EXPECT_TRUE(modules[0].resources.isEmpty());
  dismissTop();
  tester.pumpAndSettle();
}

TEST_F(ModuleEditorViewTest, TheReviewAsksForEachWaitingModuleAndStopsWhenOneIsDismissed) {
  for (const char* name : {"First", "Second", "Third"})
    created(QString(scripted).replace(u"Scripted"_s, QString::fromLatin1(name)));
  ASSERT_EQ(container().read(mitmModulesToAgreeProvider).size(), 3);
  // The deck's consent card, as the dashboard shows it; "View" runs the program's review.
  mount(tk::make<LiveStatusDeck>(QRectF(40, 130, 320, 300),
                                 QList<LiveStatus>{MitmConsentStatus{{u"Third"_s, u"Second"_s, u"First"_s}}}));
  ASSERT_TRUE(tap(u"View"_s)) << probe.describe();
  // Created to the top: the list reads Third, Second, First.
  ASSERT_TRUE(pumpUntil([&] { return showsText(u"Run this module's scripts?"_s); })) << probe.describe();
  ASSERT_TRUE(tap(u"Turn on"_s));
  ASSERT_TRUE(pumpUntil([&] { return container().read(mitmModulesToAgreeProvider).size() == 2 && dialogShown(); }))
      << probe.describe();
  tester.pumpAndSettle();
  dismissTop();
  tester.pumpAndSettle();
  // Time for a next question to come, were the review going on.
  for (int i = 0; i < 60; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    tester.pump(std::chrono::milliseconds(16));
  }
  EXPECT_FALSE(dialogShown()) << "dismissing ends the review: the third is not asked";
  QList<QString> waiting;
  for (const MitmModule& m : container().read(mitmModulesToAgreeProvider)) waiting.append(m.name);
  EXPECT_EQ(waiting, (QList<QString>{u"Second"_s, u"First"_s}));
}

// A module that skips certificate checks, runs a script and edits the DNS, light and dark.
TEST_F(ModuleEditorViewTest, PicturesOfTheConsentDialog) {
  const MitmModule m = created(u"#!name=Everything\n[General]\ndns-server = 10.0.0.53\n"
                               "[Script]\ns = type=http-request,pattern=^https://a\\.test,script-path="_s +
                               QString::fromLatin1(server.url("/a.js")) +
                               u"\n[MITM]\nhostname = a.test, b.test\nskip-server-cert-verify = true\n"_s);
  for (auto [brightness, tone] : {std::pair{tk::Brightness::light, "light"}, std::pair{tk::Brightness::dark, "dark"}}) {
    mountHost(brightness);
    bool answered = false;
    [](ProviderContainer& c, MitmModule module, bool* done) -> QCoro::Task<void> {
      co_await answerMitmModule(c, module);
      *done = true;
    }(container(), m, &answered);
    ASSERT_TRUE(pumpUntil([&] { return showsText(u"Turn on this module?"_s); })) << probe.describe();
    settleFrames();
    tavik::expectMatchesReference(tester.render(), (std::string("consent_dialog_") + tone).c_str());
    dismissTop();
    ASSERT_TRUE(pumpUntil([&] { return answered; }));
  }
  EXPECT_FALSE(storedModules()[0].accepted) << "dismissed: nothing recorded";
}

// Answers "mitm.exchange" and "mitm.body" (response side) from its tables, null for the rest.
class MapLocalCaptureCore final : public CoreHandlerInterface {
 public:
  std::map<qint64, Json> exchanges;
  std::map<qint64, Json> responseBodies;

 protected:
  QCoro::Task<std::any> _call(CoreMethod method, Json arguments, std::optional<CoreResultModel> model,
                              std::optional<std::chrono::milliseconds>) override {
    Json answer;
    const qint64 id = arguments.contains("id") ? arguments["id"].get<qint64>() : 0;
    if (method == CoreMethod::mitmExchange && exchanges.contains(id)) answer = exchanges[id];
    if (method == CoreMethod::mitmBody && arguments["response"].get<bool>() && responseBodies.contains(id))
      answer = responseBodies[id];
    if (model) co_return model->fromJson(answer);
    co_return std::any(answer);
  }
};

// Made before the editor's fixture, which puts it in its container.
struct MapLocalCoreHolder {
  std::shared_ptr<MapLocalCaptureCore> capture = std::make_shared<MapLocalCaptureCore>();
};

class MapLocalRuleTest : public MapLocalCoreHolder, public ModuleEditorViewTest {
 protected:
  MapLocalRuleTest()
      : ModuleEditorViewTest({coreHandlerProvider.overrideWithValue(std::shared_ptr<CoreHandlerInterface>(capture))}) {
    container().notifier(coreStatusProvider).setValue(CoreStatus::connected);
  }
  // A finished GET of `url` answered 200 with a JSON body of `body`.
  void capture200(qint64 id, const QString& url, const QByteArray& body, bool truncated, const char* encoding) {
    capture->exchanges[id] = Json{{"id", id}, {"start", "2024-05-06T07:08:09Z"}, {"pending", false}, {"duration", 20},
                                  {"ttfb", 10}, {"method", "GET"}, {"url", url.toStdString()}, {"proto", "HTTP/1.1"},
                                  {"status", 200}, {"reason", "OK"}, {"request-size", 0},
                                  {"response-size", body.size()}, {"request-header", Json::object()},
                                  {"response-header", {{"Content-Type", {"application/json"}}}}, {"actions", Json::array()}};
    capture->responseBodies[id] =
        Json{{"data", body.toBase64().toStdString()}, {"truncated", truncated}, {"encoding", encoding}};
  }
  // The exchange menu's "Add a map local rule" into `target` (its name), as the exchange view
  // builds that menu: the exchange fetched from the core, the local modules as stored.
  bool addMapLocalInto(qint64 id, const QString& target) {
    mountHost();
    MitmExchangeFetch fetch = [core = capture, id]() -> QCoro::Task<std::optional<MitmExchange>> {
      co_return co_await core->getMitmExchange(id);
    };
    QList<MitmModule> local;
    for (const MitmModule& m : storedModules())
      if (!m.url) local.append(m);
    const std::vector<tavik::PopupMenuItem> items =
        mitmExchangeMenuItems(host(), guard.token(), fetch, local, false, 15, 200, QString());
    for (const tavik::PopupMenuItem& item : items) {
      if (item.label != u"Add a map local rule"_s) continue;
      for (const tavik::PopupMenuItem& child : item.children) {
        if (child.label != target) continue;
        child.onTap();
        return true;
      }
    }
    ADD_FAILURE() << "no map local target named " << target.toStdString();
    return false;
  }
  static QByteArray storedResource(const MitmModule& m, const QString& name) {
    const QString stored = m.resources.value(name);
    if (stored.isEmpty()) return "<none>";
    QFile f(appPath().mitmResourcesDirPath() + u'/' + stored);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }
};

TEST_F(MapLocalRuleTest, AResponseIsSavedAsAMapLocalRuleWithItsBodyAsTheModulesFile) {
  const QString url = u"https://api.test/v1/items.json?page=2"_s;
  const QByteArray body = R"({"items":[1,2]})";
  // A stored module that already has a file of that name: the new one is numbered.
  const MitmModule mine = created(u"#!name=Mine\n[Map Local]\n"_s);
  await(store().attach(mine, u"items.json"_s, "earlier"));
  settleModules();
  struct Case {
    const char* name;
    std::optional<MitmModule> target;
    bool truncated;
    const char* encoding;
    std::optional<QString> attached;  // the file the rule answers with; none: an empty answer
  } cases[] = {
      {"new module", std::nullopt, false, "", u"items.json"_s},
      {"module with that file", mine, false, "", u"items-2.json"_s},
      {"cut body", std::nullopt, true, "", std::nullopt},
      {"body still coded", std::nullopt, false, "gzip", std::nullopt},
  };
  qint64 id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++id;
    capture200(id, url, body, c.truncated, c.encoding);
    QSet<qint64> before;
    for (const MitmModule& m : storedModules()) before.insert(m.id);
    ASSERT_TRUE(addMapLocalInto(id, c.target ? c.target->name : u"New module"_s)) << probe.describe();
    ASSERT_TRUE(editorReady()) << probe.describe();
    const QString line = mitmMapLocalLine(url, u"application/json"_s, c.attached, 200);
    EXPECT_TRUE(editorText().contains(u"[Map Local]\n"_s + line + u"\n"_s)) << editorText().toStdString();
    editor()->save();
    ASSERT_TRUE(pumpUntil([&] { return !editor(); })) << probe.describe();

    std::optional<MitmModule> saved;
    for (const MitmModule& m : storedModules())
      if (c.target ? m.id == c.target->id : !before.contains(m.id)) saved = m;
    ASSERT_TRUE(saved) << "the module was stored";
    EXPECT_TRUE(moduleFile(*saved).contains(line)) << moduleFile(*saved).toStdString();
    if (c.attached) {
      EXPECT_EQ(storedResource(*saved, *c.attached), body) << "the decoded body, byte for byte";
    } else {
      EXPECT_EQ(mitmAttachments(*saved).size(), 0) << "a cut or coded body is never attached";
    }
  }
  const std::optional<MitmModule> again = [&]() -> std::optional<MitmModule> {
    for (const MitmModule& m : storedModules())
      if (m.id == mine.id) return m;
    return std::nullopt;
  }();
  ASSERT_TRUE(again);
  EXPECT_EQ(storedResource(*again, u"items.json"_s), "earlier") << "the earlier file is kept";
}

}  // namespace
}  // namespace ov::test
