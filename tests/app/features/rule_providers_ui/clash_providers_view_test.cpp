// The rule providers page against the real core: files and downloads from a loopback server are
// compiled by the core, a binary set previews as the core's text dump (a damaged one as the
// core's refusal), a download the core refuses (too large, a web page) is told through the
// dialogs service and keeps what was stored, and the delete question names the profiles using
// the set.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include "app/common/file_chooser.h"
#include "app/common/ui/dialogs_feedback.h"
#include "app/database/rules_dao.h"
#include "app/features/advanced/ui/advanced_config_view.h"
#include "app/common/ui/editor/editor_page.h"
#include "app/common/ui/form/named_url_form.h"
#include "app/features/rule_providers/ui/clash_providers_view.h"
#include "app/features/rule_providers/ui/provider_form.h"
#include "app/manager/platform_choosers.h"
#include "app/providers/custom_profile_state.h"
#include "app/providers/progress.h"
#include "app/tavik_ui/code_area/code_area_controller.h"
#include "app/tavik_ui/code_area/code_document.h"
#include "app/tavik_ui/forms/input_dialog.h"
#include "tests/app/features/proxies_ui/proxies_view_fixture.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"
#include "tests/support/semantics_probe.h"

namespace ov::testing {
namespace {

using namespace Qt::StringLiterals;

const QByteArray kDomains = "payload:\n  - a.example.test\n  - b.example.test\n";
// Entries with a rule type make the core report classical, while the bare names above make it
// report domain. The tests use the two to tell the core's verdict from a default.
const QByteArray kClassical = "payload:\n  - DOMAIN-SUFFIX,example.test\n  - IP-CIDR,10.0.0.0/8\n";

// Picks the file the test names; none when it names none.
class RuleSetFileChooser final : public FileChooser {
 public:
  QCoro::Task<std::optional<QUrl>> choose(FileChooserRequest) override {
    if (path.isEmpty()) co_return std::nullopt;
    co_return QUrl::fromLocalFile(path);
  }
  // Read when the page asks for a file, so a test sets it before calling the import handler.
  QString path;
};

// Drives the page through its state's handlers and through what the semantics probe finds, then
// checks the stored list, the files on disk and the text shown. The handlers only start the work:
// a test waits for its result with waitFor and then for waitUntilIdle before it goes on.
class ClashProvidersViewTest : public ProxiesViewFixture {
 protected:
  void SetUp() override {
    ProxiesViewFixture::SetUp();
    environment->core = controllerProfileCore(*controller, *service);
    run(clashProviders->refresh());
    // The handles are kept so that the binding and the listener last beyond SetUp. The listener
    // ignores the values; waitUntilIdle reads the same provider.
    keep.push_back(bindCopy(container(), clashProvidersProvider, *clashProviders, [](const auto& v) { return v; }));
    keep.push_back(container().listen(loadingProvider(LoadingTag::ruleProviders), [](const auto&, const auto&) {}));
    // What the runs report reaches the screen as in the program.
    globalState().setFeedback(std::make_shared<DialogsRunFeedback>());
    chooser = std::make_shared<RuleSetFileChooser>();
    // The replaced choosers are remembered because TearDown has to put them back for the tests
    // that follow.
    previousChoosers = replacePlatformChoosers(std::make_shared<PlatformChoosers>(chooser));
  }
  void TearDown() override {
    // Writes still queued are let through before the base fixture takes down what they work on.
    pumpUntil([&] { return !clashProviders->writes().pending(); }, 10000);
    // Ids are made on the app clock: the next test's, set to the real one, must not lie behind.
    while (RealClock().nowMicros() <= clock.nowMicros()) QThread::msleep(20);
    ProxiesViewFixture::TearDown();
    replacePlatformChoosers(previousChoosers);
  }

  ClashProvidersViewState* page() { return tester.findState<ClashProvidersViewState>(); }
  void showPage(tk::Brightness brightness = tk::Brightness::light) {
    show(tk::make<ClashProvidersView>(), brightness);
    ASSERT_TRUE(page());
  }
  // Returns the list by value, so a provider a test holds on to is a snapshot and does not follow
  // later changes. Ask again to see a new url or label.
  QList<ClashProvider> stored() { return clashProviders->value(); }
  std::optional<ClashProvider> storedNamed(const QString& label) {
    for (const ClashProvider& p : stored())
      if (p.label == label) return p;
    return std::nullopt;
  }
  QList<QString> labels() {
    QList<QString> out;
    for (const ClashProvider& p : stored()) out.append(p.label);
    return out;
  }
  // WriteOnly empties an existing file of that name, so rules.yaml can be written repeatedly with
  // other content. The file is closed, and with that flushed, when f goes out of scope on return.
  QString writeFile(const QString& name, const QByteArray& bytes) {
    const QString path = files.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  // Frames until `done`, letting the core's answers and the writes after them arrive.
  void waitFor(const std::function<bool()>& done, const char* what) {
    // The condition is tried again after each 16 ms frame, up to the limit of 30000. An ASSERT
    // leaves only the function it stands in, so after a timeout the calling test still runs on.
    ASSERT_TRUE(pumpUntil([&] {
      tester.pump(std::chrono::milliseconds(16));
      return done();
    }, 30000)) << what << "\n" << probe.describe();
    settle();
  }
  // Lets the busy flag fall (it stays up for a second at least).
  void waitUntilIdle() {
    waitFor([&] {
      const bool busy = container().read(loadingProvider(LoadingTag::ruleProviders));
      // The busy flag's minimum time is measured on the test's clock, which has to be advanced by
      // hand. That is done only once no write is pending. It also moves this clock ahead of the
      // real one, which is why TearDown waits for the real one to catch up.
      if (busy && !clashProviders->writes().pending()) clock.advance(Loading::kMinimumBusy);
      return !busy && !clashProviders->writes().pending();
    }, "idle");
  }
  // Imports the file through the page; waits until a row labelled `label` is stored.
  ClashProvider importFile(const QString& name, const QByteArray& bytes, const QString& label) {
    // The label passed in is the one expected after numbering, not a wish: a second rules.yaml has
    // to be awaited as "rules(1)". If the page derives another label, the wait below times out.
    chooser->path = writeFile(name, bytes);
    page()->handleImportFromFile();
    waitFor([&] { return storedNamed(label).has_value(); }, "imported");
    waitUntilIdle();
    return *storedNamed(label);
  }
  QString serve(const QByteArray& path, const QByteArray& body) {
    // Serving a path again replaces its answer, as the refusal test does with /geo.yaml to turn a
    // good address into a web page.
    origin.routes.insert(path, {ov::test::httpResponse(200, "OK", {}, body)});
    return originUrl(path);
  }
  // Goes through the form as a user would, so the URL check runs too. The label is again the
  // expected one, derived from the file name in the URL.
  ClashProvider importUrl(const QString& url, const QString& label) {
    page()->handleImportFromUrl();
    settle();
    auto* form = tester.findState<NamedUrlFormState>();
    // An ASSERT cannot be used in a function that returns a value, hence the EXPECT followed by an
    // early return of an empty provider.
    EXPECT_TRUE(form);
    if (!form) return {};
    form->urlController().setText(url);
    form->handleSubmit();
    waitFor([&] { return storedNamed(label).has_value(); }, "downloaded");
    waitUntilIdle();
    return *storedNamed(label);
  }
  // The text of the editor page in front, once loaded.
  QString editorText() {
    // The state is looked up anew on every try, because the page may not be there yet on the first
    // ones and its document arrives later still.
    EditorPageState* editor = nullptr;
    waitFor([&] {
      editor = tester.findState<EditorPageState>();
      return editor && editor->shownDocument();
    }, "the editor's document");
    return editor->shownDocument()->text();
  }
  // The editor page in front once its document is shown and editable.
  EditorPageState* editor() {
    EditorPageState* shown = nullptr;
    waitFor([&] {
      shown = tester.findState<EditorPageState>();
      // Typing needs the controller as well as the document; editorText, used for read-only
      // previews, asks for the document alone.
      return shown && shown->shownDocument() && shown->controller();
    }, "the editor");
    return shown;
  }
  void closeFront() {
    // maybePop lets the page in front object: an editor with unsaved changes asks first and stays.
    // Use this only where nothing was typed.
    tavik::rootNavigatorKey()->currentState<tk::NavigatorState>()->maybePop();
    settle();
  }

  // Shared with the installed choosers, so a path set here is what the page's next import
  // receives.
  std::shared_ptr<RuleSetFileChooser> chooser;
  std::shared_ptr<PlatformChoosers> previousChoosers;
  // Holds the files to import, apart from the copies the app stores under ClashProvider::path().
  // It is deleted together with the fixture.
  QTemporaryDir files;
  ov::testing::SemanticsProbe probe{tester, pointer};
};

TEST_F(ClashProvidersViewTest, TheHubOpensThePageWhichShowsItsEmptyState) {
  // Starts from the hub instead of showPage, so that the entry leading to the page is covered as
  // well.
  show(tk::make<AdvancedConfigView>());
  ASSERT_TRUE(probe.tap(u"Rule providers"_s)) << probe.describe();
  settle();
  ASSERT_TRUE(page()) << probe.describe();
  EXPECT_TRUE(probe.showsText(u"No Rule providers yet"_s)) << probe.describe();
}

TEST_F(ClashProvidersViewTest, AnImportedFileIsCompiledByTheCoreUnderAFreeLabel) {
  showPage();
  const ClashProvider first = importFile(u"rules.yaml"_s, kDomains, u"rules"_s);
  EXPECT_EQ(first.behavior, RuleProviderBehavior::domain) << "the core's verdict";
  // The content is stored byte for byte; the compiled form lies beside it in a file of its own.
  EXPECT_EQ(readFile(first.path()), kDomains);
  EXPECT_TRUE(QFileInfo::exists(first.compiledPath())) << "a domain set is compiled";
  importFile(u"rules.yaml"_s, kClassical, u"rules(1)"_s);
  const ClashProvider third = importFile(u"rules.yaml"_s, kClassical, u"rules(2)"_s);
  EXPECT_EQ(labels(), (QList<QString>{u"rules"_s, u"rules(1)"_s, u"rules(2)"_s}));
  EXPECT_EQ(third.behavior, RuleProviderBehavior::classical);
  EXPECT_FALSE(third.isRemote());
  EXPECT_TRUE(probe.showsText(u"rules(2)"_s)) << probe.describe();
  EXPECT_TRUE(probe.showsText(u"classical"_s)) << "the behaviour's chip";

  // A file the core cannot read is refused in an alert titled with its label; nothing is stored.
  chooser->path = writeFile(u"broken.yaml"_s, "payload:\n  - not a rule at all\n");
  // importFile is of no use here, as it waits for a stored row and a refused file never gets one.
  page()->handleImportFromFile();
  waitFor([&] { return probe.shows(u"Confirm"_s) && probe.showsText(u"broken"_s); }, "the core's refusal");
  waitUntilIdle();
  EXPECT_EQ(stored().size(), 3);
}

TEST_F(ClashProvidersViewTest, TheUrlImportTakesOnlyWebAddressesAndLabelsByFileName) {
  showPage();
  page()->handleImportFromUrl();
  settle();
  auto* form = tester.findState<NamedUrlFormState>();
  ASSERT_TRUE(form) << probe.describe();
  form->urlController().setText(u"ftp://x/y"_s);
  // The form's own check stops this before any download, and the form stays open with the message.
  form->handleSubmit();
  settle();
  EXPECT_TRUE(probe.showsText(u"Only remote providers are supported"_s)) << probe.describe();
  ASSERT_TRUE(tester.findState<NamedUrlFormState>()) << "the form stays";
  closeFront();

  const QString url = serve("/sets/geo.yaml", kDomains);
  const ClashProvider geo = importUrl(url, u"geo"_s);
  EXPECT_EQ(geo.url, url);
  EXPECT_EQ(geo.behavior, RuleProviderBehavior::domain);
  // Compares the file on disk with what the server sent, so a row stored without its content would
  // fail here.
  EXPECT_EQ(readFile(geo.path()), kDomains) << "downloaded by the core";
  EXPECT_TRUE(probe.showsText(u"Remote"_s));

  // A remote set is not edited: a tap previews the downloaded file.
  ASSERT_TRUE(probe.tap(u"geo"_s)) << probe.describe();
  EXPECT_EQ(editorText(), QString::fromUtf8(kDomains));
  EXPECT_TRUE(tester.findState<EditorPageState>()->readOnly());
  closeFront();

  // Several at once: labels free within the batch, each failure reported by its URL, the others stored.
  page()->handleImportFromUrl();
  settle();
  form = tester.findState<NamedUrlFormState>();
  ASSERT_TRUE(form);
  form->toggleBatch();
  settle();
  const QString missing = originUrl("/other/geo.yaml");
  origin.routes.insert("/other/geo.yaml", {ov::test::httpResponse(404, "Not Found", {}, "")});
  const QString second = serve("/more/geo.txt", "c.example.test\n");
  // Of the three lines the first is already stored and is skipped. The missing one takes geo(1)
  // and the last geo(2), because labels are given out before the downloads run. The failure
  // therefore leaves a gap: geo(1) is never stored.
  form->batchController().setText(url + u"\n"_s + missing + u"\n"_s + second);
  settle();
  form->handleSubmit();
  // The failure is shown by its URL once the whole batch has run.
  waitFor([&] { return storedNamed(u"geo(2)"_s).has_value() && probe.showsText(missing); }, "the batch and its failure");
  waitUntilIdle();
  EXPECT_EQ(labels(), (QList<QString>{u"geo"_s, u"geo(2)"_s})) << "the present URL skipped, the failed one not stored";
  EXPECT_EQ(storedNamed(u"geo(2)"_s)->url, second);
}

TEST_F(ClashProvidersViewTest, ABinarySetPreviewsAsTheCoresDumpAndADamagedOneAsItsRefusal) {
  showPage();
  // The yaml set is imported only to have the core compile it; the compiled file's bytes then
  // serve as the mrs file to import. That way no binary sample has to be kept with the tests.
  const ClashProvider source = importFile(u"source.yaml"_s, kDomains, u"source"_s);
  const ClashProvider mrs = importFile(u"geo.mrs"_s, readFile(source.compiledPath()), u"geo"_s);
  EXPECT_EQ(mrs.format, RuleProviderFormat::mrs);
  EXPECT_EQ(mrs.behavior, RuleProviderBehavior::domain);

  // The expected text is the service's own dump, so the test does not depend on its exact layout.
  // The check for a known domain makes sure that it is a real dump before the preview is compared
  // with it.
  const QString dump = run(service->dumpRuleSet(mrs.path()));
  ASSERT_TRUE(dump.contains(u"a.example.test"_s)) << dump.toStdString();
  page()->handlePreview(mrs);
  EXPECT_EQ(editorText(), dump);
  EXPECT_TRUE(tester.findState<EditorPageState>()->readOnly());
  closeFront();

  // Half of it: the core refuses to read it, and says why in the preview.
  const QByteArray whole = readFile(mrs.path());
  writeFile(u"half"_s, whole.left(whole.size() / 2));
  // QFile::copy does not overwrite, so the stored file has to go before the damaged half can take
  // its place.
  ASSERT_TRUE(QFile::remove(mrs.path()));
  ASSERT_TRUE(QFile::copy(files.filePath(u"half"_s), mrs.path()));
  page()->handlePreview(mrs);
  const QString shown = editorText();
  EXPECT_TRUE(shown.startsWith(u"This mrs file cannot be read\n"_s)) << shown.toStdString();
  // The first line with its line break is 29 characters long, so more than 30 means that something
  // follows it.
  EXPECT_GT(shown.size(), 30) << "the core's own reason follows";
  EXPECT_FALSE(shown.contains(u"a.example.test"_s)) << shown.toStdString();
  EXPECT_TRUE(tester.findState<EditorPageState>()) << "the preview stays open with the reason";
}

TEST_F(ClashProvidersViewTest, ADownloadTheCoreRefusesIsToldAndKeepsWhatWasStored) {
  showPage();
  const QString url = serve("/geo.yaml", kDomains);
  const ClashProvider geo = importUrl(url, u"geo"_s);

  // 33 * 1024 * 1024 is 34603008 bytes, above the 33554432 of 32 MB. The filler is one long yaml
  // comment, so the size is what gets it refused and not its syntax.
  const QByteArray large = QByteArray("payload:\n") + QByteArray(33 * 1024 * 1024, '#');
  const QString big = serve("/big.yaml", large);
  // Answered with status 200 like a proper set, so only the content can give it away.
  const QString html = serve("/page.html", "<!DOCTYPE html>\n<html><body>Sign in</body></html>\n");
  const struct {
    QString url;
    QString says;
  } cases[] = {{big, u"larger than 32 MB"_s}, {html, u"line 1: \"<!DOCTYPE html>\""_s}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url.toStdString());
    // The same snapshot of geo serves both rounds, because a refused change leaves the stored
    // provider as it was.
    page()->handleEditOptions(geo);
    settle();
    auto* form = tester.findState<_ProviderFormState>();
    ASSERT_TRUE(form) << probe.describe();
    form->urlController().setText(c.url);
    // The changed address makes the options form download before anything is stored, which is how
    // the core gets to refuse it.
    form->handleSubmit();
    waitFor([&] { return probe.showsText(c.says); }, "the alert");
    waitUntilIdle();
    EXPECT_EQ(storedNamed(u"geo"_s)->url, url) << "the stored address stays";
    EXPECT_EQ(readFile(geo.path()), kDomains) << "and so does its content";
    // Closes the alert, so that the next round starts from the page and cannot find the old
    // message still showing.
    ASSERT_TRUE(probe.tap(u"Confirm"_s)) << probe.describe();
    settle();
  }

  // Downloading again while the address serves a web page keeps the content too.
  origin.routes.insert("/geo.yaml", {ov::test::httpResponse(200, "OK", {"Content-Type: text/html"}, "<html>moved</html>\n")});
  // Here the stored address itself is downloaded again, without the form: a failed sync has to
  // spare the old file just as a failed change of address does.
  page()->handleSync(geo);
  waitFor([&] { return probe.shows(u"Confirm"_s) && probe.showsText(u"line 1: \"<html>moved</html>\""_s); }, "the alert");
  waitUntilIdle();
  EXPECT_EQ(readFile(geo.path()), kDomains);
  EXPECT_EQ(stored().size(), 1);
}

TEST_F(ClashProvidersViewTest, TheRowMenuOnASecondaryClickHoldsTheEntriesOfALocalSet) {
  showPage();
  importFile(u"mine.yaml"_s, kClassical, u"mine"_s);
  const std::optional<tk::SemanticsNode> row = probe.named(u"mine"_s);
  ASSERT_TRUE(row) << probe.describe();
  // The row is found by its label and clicked in its middle with the secondary button, which opens
  // the menu.
  pointer.tap(row->rect.center(), tk::kSecondaryButton);
  settle();
  for (const QString& entry : {u"Edit"_s, u"Options"_s, u"Delete"_s}) EXPECT_TRUE(probe.shows(entry)) << entry.toStdString();
  // Preview is for mrs sets and Sync for sets with a URL; this one is a local yaml file and gets
  // neither.
  for (const QString& entry : {u"Preview"_s, u"Sync"_s}) EXPECT_FALSE(probe.shows(entry)) << entry.toStdString();
  ASSERT_TRUE(probe.tap(u"Delete"_s)) << probe.describe();
  // Stops at the question. What confirming does is covered by the test with the two profiles.
  waitFor([&] { return probe.showsText(u"Are you sure you want to delete this mine?"_s); }, "the question");
}

TEST_F(ClashProvidersViewTest, TheOptionsRenameWithoutADownloadAndRefuseATakenLabel) {
  showPage();
  importFile(u"ads.yaml"_s, kClassical, u"ads"_s);
  const QString url = serve("/geo.yaml", kDomains);
  const ClashProvider geo = importUrl(url, u"geo"_s);
  // Counted after importUrl has waited for idle, so the import's own request is included and any
  // later one would show in the comparison at the end.
  const qsizetype downloads = requestsTo("/geo.yaml");

  page()->handleEditOptions(geo);
  settle();
  auto* form = tester.findState<_ProviderFormState>();
  ASSERT_TRUE(form) << probe.describe();
  // The blanks show that the label is trimmed before it is compared with the stored ones.
  form->labelController().setText(u" ads "_s);
  form->handleSubmit();
  settle();
  EXPECT_TRUE(probe.showsText(u"Name already exists"_s)) << probe.describe();
  // No submit follows: once a submit has failed, changing the text is enough to replace the
  // message.
  form->labelController().setText(u""_s);
  settle();
  EXPECT_TRUE(probe.showsText(u"Name cannot be empty"_s)) << "checked again on every change\n" << probe.describe();
  form->labelController().setText(u" world "_s);
  form->handleSubmit();
  waitFor([&] { return storedNamed(u"world"_s).has_value(); }, "renamed");
  waitUntilIdle();
  EXPECT_FALSE(tester.findState<_ProviderFormState>());
  const ClashProvider world = *storedNamed(u"world"_s);
  // Id and order stay the same, so the rename changes the stored row in place instead of adding
  // another one.
  EXPECT_EQ(world.id, geo.id);
  EXPECT_EQ(world.url, url);
  EXPECT_EQ(world.order, geo.order);
  EXPECT_EQ(requestsTo("/geo.yaml"), downloads) << "the same address is not downloaded again";
  EXPECT_EQ(readFile(world.path()), kDomains);
}

TEST_F(ClashProvidersViewTest, DeletingASetTwoProfilesUseNamesBothAndLeavesTheirRules) {
  showPage();
  const ClashProvider geo = importFile(u"geo.yaml"_s, kDomains, u"geo"_s);
  Profile home = Profile::custom(u"Home"_s);
  Profile work = Profile::custom(u"Work"_s);
  profiles->put(home);
  profiles->put(work);
  // The profiles have to be written before rules are attached to their ids in the database below.
  pumpUntil([&] { return !profiles->writes().pending(); }, 10000);
  qint64 ruleId = 9000;
  for (const qint64 id : {home.id, work.id}) {
    // The rule refers to the set by its label, not by its id, which is why deleting the set can
    // leave the rule standing. The counter gives the two rules different ids, 9001 and 9002.
    const Rule rule = Rule::parse(u"RULE-SET,geo,DIRECT", ++ruleId);
    run(database->run([id, rule](SqliteConnection& c) { RulesDao::putRule(c, rule, id); }));
  }

  page()->handleDelete(geo);
  // Waits for the button and the sentence together, as the tap below needs the finished dialog.
  waitFor([&] { return probe.shows(u"Delete"_s) && probe.showsText(u"still used by"_s); }, "the question");
  EXPECT_TRUE(probe.showsText(
      u"geo is still used by Home, Work, which will not work properly once it is deleted. Are you sure you want to delete it?"_s))
      << probe.describe();
  ASSERT_TRUE(probe.tap(u"Delete"_s)) << probe.describe();
  settle();
  waitFor([&] { return stored().isEmpty(); }, "deleted");
  // Both the source and the compiled file have to go with the row; geo is a snapshot, so its paths
  // can still be asked for.
  EXPECT_FALSE(QFileInfo::exists(geo.path()));
  EXPECT_FALSE(QFileInfo::exists(geo.compiledPath()));
  EXPECT_TRUE(probe.showsText(u"No Rule providers yet"_s));
  for (const qint64 id : {home.id, work.id}) {
    const QList<Rule> rules = run(database->run([id](SqliteConnection& c) { return RulesDao::queryProfileRules(c, id); }));
    ASSERT_EQ(rules.size(), 1);
    EXPECT_EQ(rules[0].ruleProvider, u"geo"_s) << "the rules keep naming it";
  }
}

TEST_F(ClashProvidersViewTest, TheEditorAsksForANameRefusesATakenOneAndSavesThroughTheCore) {
  showPage();
  importFile(u"ads.yaml"_s, kClassical, u"ads"_s);
  // std::nullopt opens an empty editor for a new set; further down the stored one is passed in to
  // edit it.
  page()->handleToEditor(std::nullopt);
  editor()->controller()->typed(u"a.example.test\nb.example.test"_s);
  settle();
  // Read back from the document, so that later comparisons use what the editor really holds. The
  // cancelled name dialog must leave it unchanged.
  const QString typed = editor()->controller()->document().text();

  editor()->save();
  settle();
  ASSERT_TRUE(tester.findState<tavik::InputDialogState>()) << "a blank title asks for a name\n" << probe.describe();
  ASSERT_TRUE(probe.tap(u"Cancel"_s)) << probe.describe();
  settle();
  EXPECT_FALSE(tester.findState<tavik::InputDialogState>());
  ASSERT_TRUE(tester.findState<EditorPageState>()) << "cancelled: the editor stays";
  EXPECT_EQ(editor()->controller()->document().text(), typed);

  editor()->titleController().setText(u" ads "_s);
  editor()->save();
  settle();
  EXPECT_TRUE(probe.showsText(u"Name already exists"_s)) << probe.describe();
  // Closes only the alert; the editor with its text is needed for the next try.
  ASSERT_TRUE(probe.tap(u"Confirm"_s)) << probe.describe();
  settle();
  EXPECT_EQ(stored().size(), 1) << "nothing stored";
  ASSERT_TRUE(tester.findState<EditorPageState>());

  editor()->titleController().setText(u" mine "_s);
  editor()->save();
  // Waits for both, since the row being stored and the editor closing are separate steps.
  waitFor([&] { return storedNamed(u"mine"_s).has_value() && !tester.findState<EditorPageState>(); }, "saved and closed");
  const ClashProvider mine = *storedNamed(u"mine"_s);
  // The file holds exactly the typed text as UTF-8, without a payload header being added, and the
  // core still recognizes plain lines as domains.
  EXPECT_EQ(readFile(mine.path()), typed.toUtf8());
  EXPECT_EQ(mine.behavior, RuleProviderBehavior::domain) << "compiled by the core";
  waitUntilIdle();

  // Leaving with changes asks; Cancel drops them.
  page()->handleToEditor(mine);
  editor()->controller()->typed(u"\nc.example.test"_s);
  settle();
  // Leaves with maybePop, so that the editor gets the chance to ask about the line just typed.
  tavik::rootNavigatorKey()->currentState<tk::NavigatorState>()->maybePop();
  settle();
  EXPECT_TRUE(probe.showsText(u"Save the changes?"_s)) << probe.describe();
  ASSERT_TRUE(probe.tap(u"Cancel"_s)) << probe.describe();
  settle();
  EXPECT_FALSE(tester.findState<EditorPageState>());
  // The file still holds the first text, without c.example.test, so the dropped change never
  // reached the disk.
  EXPECT_EQ(readFile(mine.path()), typed.toUtf8());
}

TEST_F(ClashProvidersViewTest, Pictures) {
  showPage();
  // Three rows show the variants side by side: a local classical set, a local domain set and a
  // remote one.
  importFile(u"mine.yaml"_s, kClassical, u"mine"_s);
  importFile(u"domains.yaml"_s, kDomains, u"domains"_s);
  importUrl(serve("/remote.yaml", kClassical), u"remote"_s);
  // The update times read "5 minutes ago" whenever the test runs.
  const QDateTime then = QDateTime::fromMSecsSinceEpoch(clock.nowMicros() / 1000 - 5 * 60 * 1000);
  // The time is taken from the test's clock, 5 * 60 * 1000 = 300000 ms back. setFileTime works
  // only on an open file, and ReadWrite opens it without emptying it.
  for (const ClashProvider& p : stored()) {
    QFile f(p.path());
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(then, QFileDevice::FileModificationTime));
  }
  for (auto [brightness, tone] : {std::pair{tk::Brightness::light, "light"}, std::pair{tk::Brightness::dark, "dark"}}) {
    // The page is shown anew for each brightness, after the file times were changed, and compared
    // with clash_providers_light and clash_providers_dark.
    showPage(brightness);
    tavik::expectMatchesReference(tester.render(), (std::string("clash_providers_") + tone).c_str());
  }
}

}  // namespace
}  // namespace ov::testing
