/*
 * Drives the scripts page and its editor through their state objects and checks what ends up in
 * the database, in the script files and on screen. A script is a row plus a file with its text, so
 * many tests look at both. The usual path is to store scripts, open the page, call a handler,
 * answer its dialog and pump until the stored rows change. Scripts have to be stored before the
 * page opens, since the helper writes straight to the table. The editor also needs the native
 * library, which is started when the first test asks for it.
 */
#include "app/features/scripts/ui/scripts_view.h"

#include <QDir>
#include <QFile>

#include "app/common/ui/openers.h"
#include "app/features/advanced/ui/advanced_config_view.h"
#include "app/common/ui/editor/editor_page.h"
#include "app/features/scripts/script_edits.h"
#include "app/orvane_api/orvane_lib.h"
#include "app/tavik_ui/code_area/code_area_controller.h"
#include "app/tavik_ui/code_area/code_document.h"
#include "app/providers/progress.h"
#include "app/tavik_ui/lists/tavik_reorderable_list.h"
#include "app/tavik_ui/popups/context_menu.h"
#include "app/tavik_ui/progress/activity_indicator.h"
#include "app/tavik_ui/shapes/reference_image.h"
#include "toolkit/widgets/text.h"
#include "tests/app/features/resources_ui/resource_pages_fixture.h"
#include "tests/app/providers/resources/resources_fixture.h"

namespace ov::test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Helpers for the page, the editor and the stored scripts. The finders give null while the state
// is not in the tree, which the tests use to tell whether the editor is open or has closed.
class ScriptsViewTest : public ResourcePagesTest {
 protected:
  ScriptsViewState* page() { return tester.findState<ScriptsViewState>(); }
  EditorPageState* editor() { return tester.findState<EditorPageState>(); }
  void openPage(tk::Brightness brightness = tk::Brightness::light) {
    // Waits for the stored list as well as the page, so handlers find the scripts already loaded.
    open(tk::make<ScriptsView>(), [&] { return page() && container().read(scriptsProvider).has_value(); }, brightness);
  }
  // Opens the editor from the page and waits for its document (the native side edits it).
  void openEditor(std::optional<Script> script) {
    // The library is one instance for the whole process, so only the first test that needs it
    // starts it; later ones find it running. The start has to be finished before the editor asks
    // for a document.
    if (!OrvaneLib::instance().isInitialized()) {
      ov::testing::Outcome<void> outcome;
      ov::testing::watch(OrvaneLib::instance().init(), &outcome);
      ASSERT_TRUE(ov::testing::turnLoopUntilDone(outcome));
    }
    // An empty script opens the editor for a new one.
    page()->handleToEditor(std::move(script));
    ASSERT_TRUE(pumpUntil([&] {
      // The fake clock stands still on its own. Moving it 100 ms a round lets timers that depend
      // on it run out while the document loads.
      clock.advance(std::chrono::milliseconds(100));
      return editor() && editor()->controller();
    })) << probe.describe();
    settleFrames();
  }
  QString editorText() { return editor()->controller()->document().text(); }
  // Appends to the text: an empty selection is put at its end, then the text is typed there. With
  // "// one" the caret goes to 6, and typing " two" gives "// one two". The editor and its
  // controller must be there already.
  void typeInEditor(const QString& text) {
    auto controller = editor()->controller();
    const qsizetype end = controller->document().text().size();
    controller->editing().setSelection({end, end});
    controller->typed(text);
    tester.pumpAndSettle();
  }
  // Writes the text to the script's file first and then stores the row. The script returned by
  // save() is the one to keep, as it is what goes into the table and back to the caller. This goes
  // past the page's provider.
  Script storedScript(const QString& label, std::optional<QString> url = std::nullopt, const QByteArray& text = "// kept") {
    Script s = Script::create(label, std::move(url));
    s = s.save(QString::fromUtf8(text));
    storeScript(s);
    return s;
  }
  // Finds the first script with this label in the table, or nothing. Tests that dereference the
  // result rely on the script being there.
  std::optional<Script> storedNamed(const QString& label) {
    for (const Script& s : storedScripts())
      if (s.label == label) return s;
    return std::nullopt;
  }
  // Keeps the order in which the query returns the rows, which the tests of order and place depend
  // on.
  QList<QString> storedLabels() {
    QList<QString> out;
    for (const Script& s : storedScripts()) out.append(s.label);
    return out;
  }
  // Waits until the stored list shows `done`, pumping frames.
  bool waitStored(const std::function<bool()>& done) {
    return pumpUntil([&] {
      settle();
      return done();
    });
  }
  // The menu entries of the row of `label`, none when it offers no menu.
  std::optional<QList<QString>> menuOf(const QString& label) {
    // Each row with a possible menu is a region of exactly this type; the row is recognised by a
    // text somewhere below it that equals the label.
    for (tk::Element* e : tester.findAll([](tk::Element& x) { return typeid(x.widget()) == typeid(tavik::ContextMenuRegion); })) {
      const auto& region = static_cast<const tavik::ContextMenuRegion&>(e->widget());
      bool mine = false;
      // Walks down the tree depth first and stops going deeper once the label is found.
      std::function<void(tk::Element&)> visit = [&](tk::Element& d) {
        if (const auto* text = dynamic_cast<const tk::Text*>(&d.widget()); text && text->data == label) mine = true;
        if (!mine) d.visitChildren(visit);
      };
      e->visitChildren(visit);
      if (!mine) continue;
      if (!region.items) return std::nullopt;
      QList<QString> out;
      for (const auto& item : *region.items) out.append(item.label);
      return out;
    }
    // Keeps a missing row apart from a row without a menu. It matches no expected list of entries,
    // so a comparison fails and prints this text.
    return QList<QString>{u"<no row>"_s};
  }
  // Looks through the whole tree and not one row, so it says only that some indicator is shown.
  bool indicatorShown() { return tester.findWidget<tavik::ActivityIndicator>() != nullptr; }
};

TEST_F(ScriptsViewTest, ANewScriptStartsFromTheStarterTextAndAnUntitledSaveAsksForAName) {
  openPage();
  EXPECT_TRUE(showsText(u"No Script yet"_s)) << probe.describe();
  openEditor(std::nullopt);
  // Spells the starter text out in full, so a change to it fails here. The test of the lost file
  // compares with the function instead.
  EXPECT_EQ(editorText(), u"const main = (config) => {\n  return config;\n}"_s);

  typeInEditor(u"\n// mine"_s);
  editor()->save();
  tester.pumpAndSettle();
  // With an empty title the save stops at the dialog and writes nothing until a name is given.
  ASSERT_TRUE(inputShown()) << probe.describe();
  EXPECT_TRUE(showsText(u"Please enter a script name"_s)) << probe.describe();
  // Cancelled: the editor stays with its text and nothing is stored.
  ASSERT_TRUE(tap(u"Cancel"_s)) << probe.describe();
  tester.pumpAndSettle();
  ASSERT_TRUE(editor());
  EXPECT_TRUE(editorText().endsWith(u"// mine"_s));
  EXPECT_TRUE(storedScripts().isEmpty());

  editor()->save();
  tester.pumpAndSettle();
  ASSERT_TRUE(answerInput(u"  tidy  "_s));
  ASSERT_TRUE(pumpUntil([&] { return !editor(); })) << "saved: the editor closes" << probe.describe();
  ASSERT_TRUE(waitStored([&] { return storedScripts().size() == 1; }));
  const Script saved = storedScripts()[0];
  EXPECT_EQ(saved.label, u"tidy"_s);
  EXPECT_FALSE(saved.url);
  // The file holds the starter text followed by what was typed, so the text outlived the cancelled
  // first save.
  EXPECT_EQ(readFile(saved.path()), "const main = (config) => {\n  return config;\n}\n// mine");
  ASSERT_TRUE(pumpUntil([&] { return showsText(u"tidy"_s) && showsText(u"Local"_s); })) << probe.describe();
}

TEST_F(ScriptsViewTest, SavingUnderAnotherScriptsNameIsRefusedAndItsOwnNameIsKept) {
  const Script other = storedScript(u"other"_s);
  const Script mine = storedScript(u"mine"_s, std::nullopt, "// one");
  openPage();

  openEditor(std::nullopt);
  // The spaces around the title do not get past the check: it is compared without them and clashes
  // with "other".
  editor()->titleController().setText(u" other "_s);
  typeInEditor(u"// x"_s);
  editor()->save();
  ASSERT_TRUE(pumpUntil([&] { return showsText(u"Name already exists"_s); })) << probe.describe();
  ASSERT_TRUE(tap(u"Confirm"_s)) << probe.describe();
  tester.pumpAndSettle();
  ASSERT_TRUE(editor()) << "refused: the editor stays";
  EXPECT_EQ(storedScripts().size(), 2);

  // The name dialog refuses the other's name as it is typed.
  editor()->titleController().setText(QString());
  editor()->save();
  tester.pumpAndSettle();
  // answerInput() gives true because a dialog was open. Whether the name was taken shows only in
  // the next line, where the dialog is still there.
  ASSERT_TRUE(answerInput(u"other"_s));
  EXPECT_TRUE(inputShown()) << "a taken name does not close the dialog";
  EXPECT_TRUE(showsText(u"Name already exists"_s)) << probe.describe();
  ASSERT_TRUE(tap(u"Cancel"_s));
  tester.pumpAndSettle();
  // Leaving a changed editor asks first: dismissed stays, Cancel drops the changes.
  tavik::rootNavigatorKey()->currentState<tk::NavigatorState>()->maybePop();
  ASSERT_TRUE(pumpUntil([&] { return showsText(u"Save the changes?"_s); })) << probe.describe();
  ASSERT_TRUE(tap(u"Cancel"_s)) << probe.describe();
  ASSERT_TRUE(pumpUntil([&] { return !editor(); })) << probe.describe();
  EXPECT_EQ(storedScripts().size(), 2);

  // Saving a script under its own name replaces its text and keeps its id and place.
  openEditor(mine);
  EXPECT_EQ(editorText(), u"// one"_s);
  typeInEditor(u" two"_s);
  editor()->save();
  ASSERT_TRUE(pumpUntil([&] { return !editor(); })) << probe.describe();
  ASSERT_TRUE(waitStored([&] { return readFile(mine.path()) == "// one two"; }));
  // Both scripts are still in their first order, so the save replaced the row in place and did not
  // remove and add it.
  EXPECT_EQ(storedLabels(), (QList<QString>{u"other"_s, u"mine"_s}));
  EXPECT_EQ(storedNamed(u"mine"_s)->id, mine.id);
  EXPECT_EQ(readFile(other.path()), "// kept");
}

TEST_F(ScriptsViewTest, AFailedWriteIsShownAndTheEditorKeepsItsText) {
  const Script mine = storedScript(u"mine"_s, std::nullopt, "// one");
  openPage();
  // Read back from the table, so the comparison at the end is between two stored values.
  const DateTime written = storedNamed(u"mine"_s)->lastUpdateTime;
  openEditor(mine);
  // A directory where the file goes: the write fails for any user, root included.
  ASSERT_TRUE(QFile::remove(mine.path()));
  ASSERT_TRUE(QDir().mkpath(mine.path()));
  typeInEditor(u" two"_s);
  editor()->save();
  ASSERT_TRUE(pumpUntil([&] { return !feedback->alerts.isEmpty(); })) << probe.describe();
  tester.pumpAndSettle();
  ASSERT_TRUE(editor()) << "a failed save keeps the editor open";
  EXPECT_EQ(editorText(), u"// one two"_s);
  // An unchanged time shows that the row was not written either: the failed file write stopped the
  // save before it reached the table.
  EXPECT_EQ(storedNamed(u"mine"_s)->lastUpdateTime, written) << "nothing stored";
}

TEST_F(ScriptsViewTest, AScriptWhoseFileIsGoneOpensWithTheStarterText) {
  const Script s = storedScript(u"lost"_s);
  // Only the file goes; the row stays, so the page still lists the script and can open it.
  QFile::remove(s.path());
  openPage();
  openEditor(s);
  EXPECT_EQ(editorText(), scriptStarterText());
}

TEST_F(ScriptsViewTest, ImportsFromFilesAndAddressesTakeFreeNames) {
  // These two names are taken on purpose, so that the imports below run into them.
  storedScript(u"filter"_s);
  storedScript(u"Script"_s);
  serve("/lib/", "// from a folder");
  serve("/", "// from the root");
  serve("/clean.js", "// clean");
  openPage();
  // How each label comes about: filter.js gives "filter", which is taken, so it becomes filter(1).
  // The name .js has no stem and is kept whole. An address ending in a slash uses its last folder,
  // "lib". The bare root has nothing to use and falls back to "Script", also taken, so Script(1).
  // The last one is the plain case, clean.js to "clean".
  const struct {
    std::optional<QByteArray> fileName;  // none: the address
    QByteArray source;
    QString label;
    QByteArray text;
  } cases[] = {
      {"filter.js", "// a", u"filter(1)"_s, "// a"},
      {".js", "// b", u".js"_s, "// b"},
      {std::nullopt, "/lib/", u"lib"_s, "// from a folder"},
      {std::nullopt, "/", u"Script(1)"_s, "// from the root"},
      {std::nullopt, "/clean.js", u"clean"_s, "// clean"},
  };
  for (const auto& c : cases) {
    // Counted again for each case, because the imports of the earlier ones stay in the table.
    const qsizetype before = storedScripts().size();
    if (c.fileName) {
      picked = PickedFile{QString::fromUtf8(*c.fileName), QString(), c.source};
      page()->handleImportFromFile();
    } else {
      page()->handleImportFromUrl();
      tester.pumpAndSettle();
      ASSERT_TRUE(answerInput(url(c.source))) << probe.describe();
    }
    // Waits for the row first. The label is looked up afterwards, so a wrong name fails with the
    // list of names and not as a timeout.
    ASSERT_TRUE(waitStored([&] { return storedScripts().size() == before + 1; })) << c.source.constData();
    const std::optional<Script> s = storedNamed(c.label);
    ASSERT_TRUE(s) << c.label.toStdString() << " among " << storedLabels().join(u", "_s).toStdString();
    EXPECT_EQ(readFile(s->path()), c.text);
    EXPECT_EQ(s->url, c.fileName ? std::nullopt : std::optional<QString>(url(c.source))) << "an address makes it remote";
  }
  EXPECT_TRUE(feedback->banners.isEmpty()) << feedback->banners.join(u"; "_s).toStdString();
  ASSERT_TRUE(pumpUntil([&] { return showsText(u"Remote"_s); })) << probe.describe();
}

TEST_F(ScriptsViewTest, AFileThatIsNotUtf8AndAFailedDownloadStoreNothing) {
  openPage();
  // A lone byte E9 at the end is not valid UTF-8. Unlike the import of an icon set, which replaces
  // such bytes, a script is refused.
  picked = PickedFile{u"latin.js"_s, QString(), QByteArray("caf\xe9")};
  page()->handleImportFromFile();
  ASSERT_TRUE(pumpUntil([&] { return !feedback->banners.isEmpty(); }));
  EXPECT_EQ(feedback->banners, QList<QString>{u"The file is not valid UTF-8 text"_s});

  serve("/gone.js", "missing", 404);
  page()->handleImportFromUrl();
  tester.pumpAndSettle();
  ASSERT_TRUE(answerInput(url("/gone.js")));
  // The two failures are reported in different ways: the unreadable file as a banner, the failed
  // download as an alert that begins with the action's name.
  ASSERT_TRUE(pumpUntil([&] { return !feedback->alerts.isEmpty(); }));
  EXPECT_TRUE(feedback->alerts[0].startsWith(u"Import from URL: "_s)) << feedback->alerts[0].toStdString();
  // Lets any write still under way finish before the table is checked, which covers both imports
  // at once.
  settle();
  EXPECT_TRUE(storedScripts().isEmpty());
}

TEST_F(ScriptsViewTest, AChangedAddressIsKeptOnlyOnceItDownloads) {
  serve("/old.js", "// old");
  serve("/new.js", "// new");
  serve("/broken.js", "nope", 500);
  const Script s = storedScript(u"remote"_s, url("/old.js"), "// old");
  openPage();
  // A script with an address offers URL and Sync besides Edit and Delete.
  EXPECT_EQ(menuOf(u"remote"_s), (QList<QString>{u"Edit"_s, u"URL"_s, u"Sync"_s, u"Delete"_s}));

  page()->handleEditUrl(s);
  tester.pumpAndSettle();
  ASSERT_TRUE(answerInput(url("/broken.js")));
  ASSERT_TRUE(pumpUntil([&] { return !feedback->banners.isEmpty(); })) << "the failure shows as a banner";
  settle();
  // After the failed download both halves have to be as before, the address in the row and the
  // text in the file.
  EXPECT_EQ(storedNamed(u"remote"_s)->url, url("/old.js"));
  EXPECT_EQ(readFile(s.path()), "// old");

  page()->handleEditUrl(s);
  tester.pumpAndSettle();
  ASSERT_TRUE(answerInput(url("/new.js")));
  ASSERT_TRUE(waitStored([&] { return storedNamed(u"remote"_s)->url == url("/new.js"); }));
  // Checked as soon as the new address is in the table, without another wait: the new text must be
  // in the file by the time the row names its address.
  EXPECT_EQ(readFile(s.path()), "// new");
  EXPECT_EQ(storedNamed(u"remote"_s)->id, s.id);
  // The one banner is from the failed attempt; the successful one added none.
  EXPECT_EQ(feedback->banners.size(), 1);
}

TEST_F(ScriptsViewTest, WhileAScriptDownloadsItsRowShowsTheIndicatorAndOffersNoMenu) {
  // A server that holds its answer back until release() is called, which keeps the download open
  // for as long as the checks need.
  HoldingServer holding;
  const Script s = storedScript(u"slow"_s, holding.url(u"/slow.js"_s), "// before");
  storedScript(u"local"_s);
  openPage();
  EXPECT_EQ(menuOf(u"local"_s), (QList<QString>{u"Edit"_s, u"Delete"_s}));
  EXPECT_FALSE(indicatorShown());

  page()->handleUpdate(s);
  // Once the request has arrived the download is surely under way, so the checks below see its
  // middle and not the moment before it.
  ASSERT_TRUE(holding.waitForRequest());
  tester.pumpAndSettle();
  EXPECT_TRUE(container().read(updatingKeysProvider).contains(s.updatingKey()));
  EXPECT_TRUE(indicatorShown()) << probe.describe();
  EXPECT_EQ(menuOf(u"slow"_s), std::nullopt) << "no menu while it downloads";
  // The other row keeps its menu, so the block applies to the downloading script and not to the
  // list.
  EXPECT_EQ(menuOf(u"local"_s), (QList<QString>{u"Edit"_s, u"Delete"_s}));

  holding.release("// after");
  ASSERT_TRUE(waitStored([&] { return readFile(s.path()) == "// after"; }));
  // This wait would also end on the "<no row>" answer; the comparison of the entries below is what
  // shows that the row is there with its full menu.
  ASSERT_TRUE(pumpUntil([&] { return menuOf(u"slow"_s).has_value(); }));
  settleFrames();
  EXPECT_FALSE(indicatorShown());
  EXPECT_EQ(menuOf(u"slow"_s), (QList<QString>{u"Edit"_s, u"URL"_s, u"Sync"_s, u"Delete"_s}));
}

TEST_F(ScriptsViewTest, DeletingTheCurrentProfilesScriptClearsItAndRemovesTheFile) {
  const Script s = storedScript(u"doomed"_s);
  const Script kept = storedScript(u"kept"_s);
  Profile p = Profile::normal(u"home"_s);
  p.id = 501;
  // Ties the profile to the script that is going to be deleted. The profile is stored first and
  // made current afterwards.
  p.scriptId = s.id;
  profiles->put(p);
  settle();
  container().notifier(currentProfileIdProvider).setValue(501);
  openPage();
  // Drops whatever was recorded while the profile was stored and chosen, so the count of 1 at the
  // end belongs to the deletion alone.
  setup->applies.clear();

  // Dismissed: nothing happens.
  page()->handleDelete(s);
  tester.pumpAndSettle();
  EXPECT_TRUE(showsText(u"Are you sure you want to delete this Script?"_s)) << probe.describe();
  ASSERT_TRUE(tap(u"Cancel"_s));
  tester.pumpAndSettle();
  EXPECT_EQ(storedScripts().size(), 2);

  page()->handleDelete(s);
  tester.pumpAndSettle();
  ASSERT_TRUE(tap(u"Delete"_s)) << probe.describe();
  // Waits for the row and the file together, since seeing one gone does not prove that the other
  // is.
  ASSERT_TRUE(waitStored([&] { return storedScripts().size() == 1 && !QFile::exists(s.path()); }));
  EXPECT_EQ(storedScripts()[0].id, kept.id);
  EXPECT_TRUE(QFile::exists(kept.path()));
  // The profile itself stays; only its link to the deleted script is cleared.
  EXPECT_FALSE(stored(501).scriptId);
  EXPECT_EQ(setup->applies.size(), 1) << "the current profile is applied again";
}

TEST_F(ScriptsViewTest, ADropReordersTheStoredScripts) {
  storedScript(u"a"_s);
  storedScript(u"b"_s);
  storedScript(u"c"_s);
  openPage();
  tk::Element* list = tester.find([](tk::Element& x) { return typeid(x.widget()) == typeid(tavik::TavikReorderableListView); });
  ASSERT_TRUE(list);
  // Calls the list's callback directly, without a drag. The second number is the place the item
  // has after the move: "a" goes from 0 to 2 and the order becomes b, c, a.
  static_cast<const tavik::TavikReorderableListView&>(list->widget()).onReorder(0, 2);
  ASSERT_TRUE(waitStored([&] { return storedLabels() == QList<QString>({u"b"_s, u"c"_s, u"a"_s}); }))
      << storedLabels().join(u", "_s).toStdString();
}

TEST_F(ScriptsViewTest, TheHubAndTheProfilesScriptRowOpenThePage) {
  mount(tk::make<AdvancedConfigView>());
  ASSERT_TRUE(tapSettled(u"Script"_s)) << probe.describe();
  ASSERT_TRUE(pumpUntil([&] { return page() != nullptr; })) << probe.describe();

  // The program's own opener of the scripts page, which the profile screens use.
  auto fixtures = replaceScreenOpeners(nullptr);
  const tk::WidgetRef scripts = screenOpeners().scriptsPage();
  replaceScreenOpeners(fixtures);
  EXPECT_TRUE(scripts && typeid(*scripts) == typeid(ScriptsView));
}

TEST_F(ScriptsViewTest, PicturesOfTheList) {
  Script local = Script::create(u"tidy"_s).save(u"// a"_s);
  // Set after save(), so the chosen age is what gets stored. Ages of 3 and 50 hours are counted
  // back from the current clock, which keeps the drawn ages the same whenever the test runs.
  local.lastUpdateTime = DateTime::now() - 3h;
  storeScript(local);
  // Never saved, so this test writes no file for it: the list is drawn from the row alone.
  Script remote = Script::create(u"from the web"_s, u"https://scripts.test/web.js"_s);
  remote.lastUpdateTime = DateTime::now() - 50h;
  storeScript(remote);
  for (tk::Brightness b : {tk::Brightness::light, tk::Brightness::dark}) {
    // Waits for the label of the script stored last, so the picture is not taken while the list is
    // still empty.
    open(tk::make<ScriptsView>(), [&] { return page() && showsText(u"from the web"_s); }, b);
    settleFrames();
    tavik::expectMatchesReference(tester.render(), b == tk::Brightness::dark ? "scripts_dark" : "scripts_light");
  }
}

}  // namespace
}  // namespace ov::test
