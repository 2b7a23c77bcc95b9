// The editor page: read-only without a save (no Save, Ctrl+S does nothing), a failing loader
// told as an alert and the page closing, and a real profile file opened, edited and saved.

#include "app/common/exception.h"
#include "app/common/future.h"
#include "app/common/task_runner.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/route_back.h"
#include "app/common/ui/editor/completion_popup.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/common/ui/editor/editor_page.h"
#include "app/common/ui/editor/editor_view.h"
#include "app/providers/config.h"
#include "app/common/ui/form/quick_edit.h"
#include "app/l10n/locale.h"
#include "app/orvane_api/orvane_lib.h"
#include "app/providers/global_state.h"
#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/strings/ui_localizations.h"

#include "toolkit/navigation/navigator.h"
#include "toolkit/rendering/semantics.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/view_tester.h"
#include "app/common/ui/editor/editor_documents.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace ov {
namespace {

using namespace std::chrono_literals;

// Keeps what the app would show to the user. An alert is stored as "title|content", so one
// comparison covers both parts.
class RecordingFeedback final : public RunFeedback {
 public:
  QString tipTitle() override { return QStringLiteral("Tip"); }
  void showErrorBanner(const QString& text) override { banners.append(text); }
  void showAlert(const QString& content, const QString& title) override { alerts.append(title + u'|' + content); }
  void showFailures(const QList<UpdatingMessage>&) override {}
  QList<QString> banners, alerts;
};

// Mounts a small app frame with one editor page on top and drives it by hand: frames pass only
// when the tester is pumped, and work from the native library or a coroutine comes in only when
// the event loop is turned. Most helpers do both.
class EditorPageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The library lives as long as the process, so a suite that ran earlier may have started it
    // already. Its start is answered through the event loop, which must turn until then.
    if (!OrvaneLib::instance().isInitialized()) {
      testing::Outcome<void> outcome;
      testing::watch(OrvaneLib::instance().init(), &outcome);
      ASSERT_TRUE(testing::turnLoopUntilDone(outcome));
    }
  }
  // The container has to be in place before a page is built, since the page reads its settings
  // from it. The feedback member is already set here: member initializers run before this body.
  EditorPageTest() {
    globalState().setContainer(std::make_unique<ProviderContainer>());
    globalState().setFeedback(feedback);
  }
  // The order matters: focus leaves the page, the empty box takes the whole tree down, and only
  // then does the container go, so nothing mounted outlives the settings it reads.
  ~EditorPageTest() override {
    tk::FocusManager::instance().rootScope().requestFocus();
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    globalState().setContainer(nullptr);
  }

  // The app's frame with an empty home page whose context `home` is.
  void mountHome() {
    static const tavik::UiLocalizationsRef kitWords =
        std::make_shared<tavik::UiLocalizationsOf<AppUiLocalizations>>(UiLocalizationsLoader::load(Locale{"en", {}, {}}));
    auto homeRoute = std::make_shared<tk::PageRoute>([this](tk::BuildContext&) -> tk::WidgetRef {
      return tk::make<tk::Builder>([this](tk::BuildContext& c) -> tk::WidgetRef {
        // A plain pointer to the home route's context, to be used only while that route is
        // mounted.
        home = &c;
        return tk::SizedBox::shrink();
      });
    });
    // The app's navigator, where the dialogs service opens its questions; Escape asks it to go
    // back, as in the app's window.
    auto navigator = tk::make<tk::Navigator>(std::vector<tk::PageRef>{}, nullptr, std::vector<tk::RouteRef>{homeRoute},
                                             tavik::rootNavigatorKey());
    // The back scope gets a function and not the pointer, because the navigator's state can only
    // be looked up once this frame has built it.
    tester.pumpWidget(tk::make<AppLocalizationsScope>(Locale{"en", {}, {}}, appLocalizationsDelegates(),
        tk::make<tavik::UiLocalizationsScope>(kitWords,
            tk::make<RouteBackScope>([this] { return nav; }, navigator))));
    nav = tester.findState<tk::NavigatorState>();
  }
  // Shows the page over the home page and returns when it has a document, has failed or has
  // closed. The font is fixed first so that text is measured with a known one.
  void push(std::shared_ptr<EditorPage> page) {
    page->style.fontFamily = QStringLiteral("DejaVu Sans Mono");
    mountHome();
    pageRoute = std::make_shared<tk::PageRoute>([page](tk::BuildContext&) -> tk::WidgetRef { return page; });
    nav->push(pageRoute);
    settle();
    // A loader may answer from the native library's thread: wait for the document or the close.
    QDeadlineTimer deadline(10000);
    // Four things end the wait: a controller, an alert from a failed load, a page that is gone,
    // and ten seconds passed. Tests that expect no document clear expectDocument to skip it.
    while (state() && !state()->controller() && feedback->alerts.isEmpty() && !deadline.hasExpired() && expectDocument) {
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
      tester.pump(16ms);
    }
    settle();
  }
  // Forty frames of 16 ms are 640 ms of the tester's time, enough for a route to finish its
  // entrance or exit. Events are handled before each frame, as a resumed task may change what the
  // frame has to draw.
  void settle() {
    for (int i = 0; i < 40; ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      tester.pump(16ms);
    }
  }
  // Null as soon as the page has left the tree, which is how the tests see that it closed.
  EditorPageState* state() { return tester.findState<EditorPageState>(); }
  // The page's scaffold as last built: its bar actions and overflow menu.
  const Scaffold& scaffold() {
    tk::Element* e = tester.find([](tk::Element& x) { return dynamic_cast<const Scaffold*>(&x.widget()); });
    EXPECT_TRUE(e);
    return static_cast<const Scaffold&>(e->widget());
  }
  // A bar action by its tooltip (the primary one included); null when absent.
  const tavik::IconButtonData* button(const QString& tooltip) {
    const Scaffold& s = scaffold();
    if (s.primaryAction && s.primaryAction->tooltip == tooltip) return &*s.primaryAction;
    for (const auto& a : s.actions)
      if (a.tooltip == tooltip) return &a;
    return nullptr;
  }
  // A button that is absent counts as not enabled, just like one with an empty callback.
  static bool enabled(const tavik::IconButtonData* b) { return b && b->onPressed != tavik::ActionRef(); }
  // The pointer leads into the scaffold as last built. Look the item up again after a frame that
  // may rebuild the page.
  const tavik::PopupMenuItem* menuItem(const QString& label) {
    for (const auto& item : scaffold().menuItems)
      if (item.label == label) return &item;
    return nullptr;
  }
  std::shared_ptr<tavik::CodeAreaController> controller() { return state() ? state()->controller() : nullptr; }
  // Taps the button labelled `label` (a dialog's); false when there is none.
  bool tap(const QString& label) {
    // The tree is built anew for each tap and must live until onTap has been called, since
    // `button` points into it.
    const tk::SemanticsNode tree = tk::buildSemanticsTree(tester.view().renderView());
    const tk::SemanticsNode* button = tree.find([&](const tk::SemanticsNode& n) { return n.hasTap() && n.label == label; });
    if (!button) return false;
    button->onTap();
    settle();
    return true;
  }
  // Sends a key press to whatever has the focus and draws one frame. Typed text goes with key code
  // 0, so `text` alone says what to insert.
  void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier, QString text = {}) {
    tk::FocusManager::instance().handleKeyEvent(tk::KeyEvent{tk::KeyEvent::Type::down, k, m, std::move(text)});
    tester.pump(16ms);
  }

  // Shared with globalState, which gets the same object, so the test reads what the app reported.
  std::shared_ptr<RecordingFeedback> feedback = std::make_shared<RecordingFeedback>();
  tk::ViewTester tester{QSizeF(500, 400)};
  tk::NavigatorState* nav = nullptr;
  tk::BuildContext* home = nullptr;
  std::shared_ptr<tk::PageRoute> pageRoute;
  bool expectDocument = true;
};

TEST_F(EditorPageTest, WithoutASaveItIsReadOnly) {
  auto page = tk::make<EditorPage>(QStringLiteral("Preview"));
  page->text = QStringLiteral("mode: rule");
  push(page);
  ASSERT_TRUE(state() && state()->controller());
  EXPECT_TRUE(state()->readOnly());
  EXPECT_FALSE(button("Save"));
  EXPECT_TRUE(button("Search"));
  // Neither the letter nor the shortcut may do anything here: the text stays as given and no alert
  // appears.
  key(0, Qt::NoModifier, QStringLiteral("x"));
  key(Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(state()->controller()->document().text(), "mode: rule");
  EXPECT_TRUE(feedback->alerts.isEmpty());
}

TEST_F(EditorPageTest, AFailingLoaderIsToldAndThePageCloses) {
  auto page = tk::make<EditorPage>(QStringLiteral("Broken"));
  page->open = []() -> QCoro::Task<std::shared_ptr<tavik::CodeDocument>> {
    throw std::runtime_error("not UTF-8");
    // Never reached, but it makes the lambda a coroutine. The exception is then kept in the task
    // and thrown where the task is awaited, not out of the call itself.
    co_return std::shared_ptr<tavik::CodeDocument>();
  };
  push(page);
  ASSERT_EQ(feedback->alerts.size(), 1);
  EXPECT_TRUE(feedback->alerts[0].startsWith("Tip|"));
  EXPECT_NE(nav->currentRoute(), pageRoute.get());
  EXPECT_FALSE(state());
}

TEST_F(EditorPageTest, OpensEditsAndSavesAProfileFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("profile.yaml"));
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("mixed-port: 7890\nmode: rule\n");
  }
  int saves = 0;
  auto page = tk::make<EditorPage>(QStringLiteral("profile.yaml"));
  page->open = [path] { return openEditorFile(path); };
  // The path is used again after the wait, so it is captured by value; the page keeps the closure
  // alive meanwhile.
  page->onSave = [&saves, path](tk::BuildContext&, QString, EditorContentRef content) -> QCoro::Task<void> {
    const QByteArray bytes = co_await content->readBytes();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw std::runtime_error("unwritable");
    file.write(bytes);
    // Counted last, with no wait between here and the end of the coroutine. When the test sees 1,
    // the file has been closed and its bytes can be read back.
    ++saves;
  };
  push(page);
  ASSERT_TRUE(state() && state()->controller());
  EXPECT_FALSE(state()->readOnly());
  EXPECT_FALSE(enabled(button("Save")));  // nothing to save yet
  // The caret starts on the first line, so End puts it behind 7890 and the typed 1 makes 78901.
  key(Qt::Key_End);
  key(0, Qt::NoModifier, QStringLiteral("1"));
  EXPECT_TRUE(state()->isDirty());
  ASSERT_TRUE(enabled(button("Save")));
  key(Qt::Key_S, Qt::ControlModifier);
  // The save reads the bytes from the native buffer, which answers on the loop.
  QDeadlineTimer deadline(10000);
  while (saves == 0 && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
  settle();
  EXPECT_EQ(saves, 1);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), "mixed-port: 78901\nmode: rule\n");

  // A missing file opens as the given text.
  testing::Outcome<std::shared_ptr<tavik::CodeDocument>> missing;
  testing::watch(openEditorFile(dir.filePath(QStringLiteral("none.js")), QStringLiteral("// new")), &missing);
  ASSERT_TRUE(testing::turnLoopUntilDone(missing));
  EXPECT_EQ((*missing.value)->text(), "// new");
}

TEST_F(EditorPageTest, QuickEditAppliesOnLeavingOnlyChangedText) {
  QList<QString> applied, asked;
  bool confirm = false;
  int saveAsked = 0;
  auto saveAsk = [&]() -> QCoro::Task<std::optional<bool>> {
    ++saveAsked;
    co_return true;
  };
  auto apply = [&](QString text) -> QCoro::Task<void> {
    // Throwing stands for text that cannot be applied. The message becomes part of the question
    // whether to discard the changes.
    if (text.contains("bad")) throw MessageException("Line 1: bad");
    applied << text;
    co_return;
  };
  auto ask = [&](QString title, QString message) -> QCoro::Task<bool> {
    asked << title + u'|' + message;
    co_return confirm;
  };
  auto page = quickEditPage(apply, QStringLiteral("a"), QStringLiteral("Items"), std::nullopt, Language::text, EditorSchema::config, ask,
                            saveAsk);
  push(page);
  ASSERT_TRUE(state() && state()->controller());
  EXPECT_FALSE(state()->readOnly());
  EXPECT_FALSE(button("Save"));
  // Asks the page whether it may go, without removing it: true means it may. The same page can
  // therefore be left several times in a row.
  auto leave = [this] {
    testing::Outcome<bool> outcome;
    testing::watch(state()->handlePop(), &outcome);
    EXPECT_TRUE(testing::turnLoopUntilDone(outcome));
    return *outcome.value;
  };
  EXPECT_TRUE(leave());  // unchanged: nothing applied
  EXPECT_TRUE(applied.isEmpty());
  key(Qt::Key_End);
  key(0, Qt::NoModifier, QStringLiteral("b"));
  EXPECT_TRUE(leave());
  // The text counts as unchanged once it has been applied, so the next leave is about the letters
  // typed after "ab".
  EXPECT_EQ(applied, (QList<QString>{"ab"}));
  key(0, Qt::NoModifier, QStringLiteral("bad"));
  EXPECT_FALSE(leave());
  EXPECT_EQ(asked, (QList<QString>{"Tip|Line 1: bad\n\nDiscard the changes?"}));
  // The back request goes through the same question: declined, the page stays; confirmed, it goes.
  nav->maybePop();
  settle();
  EXPECT_EQ(nav->currentRoute(), pageRoute.get());
  // The callback captured this by reference, so the page already open gets the new answer.
  confirm = true;
  nav->maybePop();
  settle();
  EXPECT_NE(nav->currentRoute(), pageRoute.get());
  EXPECT_EQ(asked.size(), 3);
  // The first leave had nothing changed and asked nothing. Then "ab" asked once, and "abbad" asked
  // on the direct leave and on both back requests, making four. Only the last three failed to
  // apply, hence three questions about discarding.
  EXPECT_EQ(saveAsked, 4) << "every leave with changed text asked to save first";
}

TEST_F(EditorPageTest, EscapeOnAChangedQuickEditAsksWhetherToSaveIt) {
  const struct {
    const char* name;
    // None is a dialog closed without a choice and differs from false: none keeps the page open,
    // while false drops the changes and closes it.
    std::optional<bool> answer;  // to "Save the changes?"
    bool closes;
    QList<QString> applied;
  } cases[] = {
      {"dismissed: stays", std::nullopt, false, {}},
      {"Cancel: closes without applying", false, true, {}},
      {"Confirm: applies and closes", true, true, {"ab"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QList<QString> applied;
    int asked = 0;
    auto apply = [&](QString text) -> QCoro::Task<void> {
      applied << text;
      co_return;
    };
    auto saveAsk = [&, answer = c.answer]() -> QCoro::Task<std::optional<bool>> {
      ++asked;
      co_return answer;
    };
    push(quickEditPage(apply, QStringLiteral("a"), QStringLiteral("Items"), std::nullopt, Language::text, EditorSchema::config, {},
                       saveAsk));
    ASSERT_TRUE(controller());
    // The first of two pages per case: nothing was typed, so Escape has to close it without a
    // question. The count of one further down comes from the second page alone.
    key(Qt::Key_Escape);
    settle();
    EXPECT_EQ(asked, 0) << "unchanged text is not asked about";
    EXPECT_NE(nav->currentRoute(), pageRoute.get()) << "and leaves";
    push(quickEditPage(apply, QStringLiteral("a"), QStringLiteral("Items"), std::nullopt, Language::text, EditorSchema::config, {},
                       saveAsk));
    ASSERT_TRUE(controller());
    key(Qt::Key_End);
    key(0, Qt::NoModifier, QStringLiteral("b"));
    key(Qt::Key_Escape);
    settle();
    EXPECT_EQ(asked, 1);
    // Compares both outcomes in one line: the route is still current exactly when the case says
    // the page stays.
    EXPECT_EQ(nav->currentRoute() != pageRoute.get(), c.closes);
    EXPECT_EQ(applied, c.applied);
  }
}

TEST_F(EditorPageTest, TheCompletionPopupListsAndAccepts) {
  auto page = tk::make<EditorPage>(QStringLiteral("config.yaml"));
  page->text = QString();
  page->readOnly = false;
  push(page);
  ASSERT_TRUE(state() && state()->controller());
  key(0, Qt::NoModifier, QStringLiteral("m"));
  // Searches the tree on each call, because a moved selection or an accepted entry changes the
  // widget shown; null means that no popup is open.
  auto popup = [this]() -> const EditorCompletionPopup* {
    tk::Element* e = tester.find([](tk::Element& x) { return dynamic_cast<const EditorCompletionPopup*>(&x.widget()); });
    return e ? static_cast<const EditorCompletionPopup*>(&e->widget()) : nullptr;
  };
  ASSERT_TRUE(popup());
  ASSERT_GE(popup()->completion.suggestions.size(), 2);
  EXPECT_TRUE(popup()->completion.suggestions.front().label.startsWith(u'm'));
  EXPECT_EQ(popup()->selected, 0);
  key(Qt::Key_Down);
  ASSERT_TRUE(popup());
  EXPECT_EQ(popup()->selected, 1);
  // Copied before accepting, as the popup and its list are gone afterwards.
  const QString second = popup()->completion.suggestions[1].label;
  popup()->onAccept(1);
  tester.pump(16ms);
  EXPECT_FALSE(popup());
  // Only the start is compared, since accepting a key may insert more than its label.
  EXPECT_TRUE(state()->controller()->document().text().startsWith(second));
}

TEST_F(EditorPageTest, ALineTypedFastWhileTheCompletionPopupOpensIsAllThere) {
  // The eleven characters take 165 ms at the first pace and 990 ms at the second, so the popup
  // gets to open at different points of the line. No key may be lost to it at either pace.
  for (const int interval : {15, 90}) {
    SCOPED_TRACE(interval);
    push(quickEditPage([](QString) -> QCoro::Task<void> { co_return; }, QString(), QStringLiteral("Rule"), std::nullopt,
                       Language::yaml, EditorSchema::rules));
    ASSERT_TRUE(controller());
    const QString line = QStringLiteral("- MATCH,Out");
    bool popupShown = false;
    for (const QChar ch : line) {
      // As a keyboard sends it: the key's code, Shift held for a capital.
      int code = Qt::Key_Space;
      // Letters follow one another in Qt's key codes as in Unicode: for M the offset is 12, and
      // Key_A + 12 is Key_M.
      if (ch.isLetter()) code = Qt::Key_A + (ch.toUpper().unicode() - u'A');
      else if (ch == u'-') code = Qt::Key_Minus;
      else if (ch == u',') code = Qt::Key_Comma;
      const Qt::KeyboardModifiers held = ch.isUpper() ? Qt::ShiftModifier : Qt::NoModifier;
      tk::FocusManager::instance().handleKeyEvent(tk::KeyEvent{tk::KeyEvent::Type::down, code, held, QString(ch)});
      tk::FocusManager::instance().handleKeyEvent(tk::KeyEvent{tk::KeyEvent::Type::up, code, held, QString(ch)});
      tester.pump(std::chrono::milliseconds(interval));
      // Remembered over the whole line, because the popup can be gone again by the last character.
      popupShown = popupShown || tester.find([](tk::Element& x) {
        return dynamic_cast<const EditorCompletionPopup*>(&x.widget()) != nullptr;
      });
    }
    settle();
    EXPECT_TRUE(popupShown) << "the popup opened while the line was typed";
    // An exact match: neither the space nor the comma may accept a suggestion on the way.
    EXPECT_EQ(controller()->document().text(), line);
  }
}

TEST_F(EditorPageTest, TitleChangesCountAsUnsavedAndTypingItBackIsClean) {
  auto page = tk::make<EditorPage>(QStringLiteral("module"));
  page->text = QStringLiteral("a");
  page->titleEditable = true;
  page->onSave = [](tk::BuildContext&, QString, EditorContentRef) -> QCoro::Task<void> { co_return; };
  push(page);
  ASSERT_TRUE(controller());
  EXPECT_FALSE(state()->barState().dirty);
  state()->titleController().setText(QStringLiteral("module 2"));
  tester.pump(16ms);
  EXPECT_TRUE(state()->barState().dirty);
  EXPECT_TRUE(enabled(button("Save")));
  // Unsaved means different from the opening title, not touched at some time, so typing the old
  // title back has to disable Save again.
  state()->titleController().setText(QStringLiteral("module"));
  tester.pump(16ms);
  EXPECT_FALSE(state()->barState().dirty);
  EXPECT_FALSE(enabled(button("Save")));
}

TEST_F(EditorPageTest, TheEditTransformIsShownAsAnUnsavedChange) {
  auto page = tk::make<EditorPage>(QStringLiteral("module"));
  page->text = QStringLiteral("[Rule]");
  page->readOnly = false;
  // The page applies this to the loaded text as an edit of its own, on top of "[Rule]". That is
  // why the page starts out unsaved and one undo brings back the text as loaded.
  page->edit = [](const QString& text) { return text + QStringLiteral("\nDOMAIN,example.com,DIRECT"); };
  push(page);
  ASSERT_TRUE(controller());
  EXPECT_EQ(controller()->document().text(), "[Rule]\nDOMAIN,example.com,DIRECT");
  EXPECT_TRUE(state()->barState().dirty);
  EXPECT_TRUE(state()->barState().canUndo);
  ASSERT_TRUE(menuItem("Undo") && menuItem("Undo")->onTap);
  menuItem("Undo")->onTap();
  tester.pump(16ms);
  EXPECT_EQ(controller()->document().text(), "[Rule]");
  EXPECT_FALSE(state()->barState().dirty);
}

TEST_F(EditorPageTest, TheDocumentWaitsForTheRouteToSettle) {
  bool loaded = false;
  auto page = tk::make<EditorPage>(QStringLiteral("big"));
  page->open = [&loaded]() -> QCoro::Task<std::shared_ptr<tavik::CodeDocument>> {
    loaded = true;
    co_return ov::editorDocument(QStringLiteral("x: 1"));
  };
  expectDocument = false;
  push(page);  // settles
  ASSERT_TRUE(state());
  EXPECT_TRUE(state()->shownDocument());
  // Pushed again without letting the entrance end: loaded, but held back.
  nav->pop();
  settle();
  // Reset so that the check below proves a second load: the new route builds a new state, which
  // calls the loader again.
  loaded = false;
  pageRoute = std::make_shared<tk::PageRoute>([page](tk::BuildContext&) -> tk::WidgetRef { return page; });
  nav->push(pageRoute);
  tester.pump(16ms);
  // Turns the event loop without drawing frames, so the loader can finish while the entrance of
  // the route stands still near its start.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  tester.pump(16ms);
  ASSERT_TRUE(state());
  EXPECT_TRUE(loaded);
  EXPECT_FALSE(state()->shownDocument());
  // Search needs a document on screen; one that is loaded but held back does not enable it.
  EXPECT_FALSE(enabled(button("Search")));
  settle();
  EXPECT_TRUE(state()->shownDocument());
  EXPECT_TRUE(enabled(button("Search")));
}

// Long texts given one after the other: the shown document stays until the latest is in, the
// page shows its loading bar meanwhile, and only the latest is ever shown.
TEST_F(EditorPageTest, OfLongTextsGivenInTurnTheLatestReplacesTheShownOne) {
  // Notifying this makes the builder below create a new EditorPage with the current `text`. The
  // page's state stays and sees the changed text, as when a parent rebuilds in the app.
  auto rebuild = std::make_shared<tk::ChangeNotifier>();
  QString text = QStringLiteral("a: 1");
  std::vector<const tavik::CodeDocument*> shown;
  mountHome();
  pageRoute = std::make_shared<tk::PageRoute>([&](tk::BuildContext&) -> tk::WidgetRef {
    return tk::make<tk::AnimatedBuilder>(rebuild, [&](tk::BuildContext&, const tk::WidgetRef&) -> tk::WidgetRef {
      auto page = tk::make<EditorPage>(QStringLiteral("long"));
      page->style.fontFamily = QStringLiteral("DejaVu Sans Mono");
      page->text = text;
      page->onSave = [](tk::BuildContext&, QString, EditorContentRef) -> QCoro::Task<void> { co_return; };
      return page;
    });
  });
  nav->push(pageRoute);
  settle();
  ASSERT_TRUE(state() && state()->shownDocument());
  const QString older = QString(300000, u'o'), latest = QStringLiteral("b: 2\n") + QString(300000, u'l');
  // Only one frame lies between the two, so the second text arrives while the first is still
  // loading.
  for (const QString* next : {&older, &latest}) {
    text = *next;
    rebuild->notifyListeners();
    tester.pump(16ms);
  }
  EXPECT_TRUE(state()->isLoading());
  EXPECT_EQ(state()->shownDocument()->text(), "a: 1");
  QDeadlineTimer deadline(10000);
  while (state()->isLoading() && !deadline.hasExpired()) {
    // Notes each change of the shown document while loading goes on. Had the older text ever been
    // put on screen, a second entry would be here; the latest appears only once the loop has
    // ended.
    if (shown.empty() || shown.back() != state()->shownDocument().get()) shown.push_back(state()->shownDocument().get());
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    tester.pump(16ms);
  }
  settle();
  ASSERT_FALSE(state()->isLoading());
  EXPECT_EQ(shown.size(), 1u);  // the first document until the latest came
  EXPECT_EQ(state()->shownDocument()->text(), latest);
  EXPECT_EQ(state()->loadedShare(), 1.0);
  ASSERT_TRUE(controller());
  EXPECT_EQ(controller()->document().line(0), "b: 2");
}

TEST_F(EditorPageTest, FontSizeAndWordWrapAreAppSettingsTheViewFollows) {
  auto page = tk::make<EditorPage>(QStringLiteral("config.yaml"));
  page->text = QStringLiteral("mixed-port: 7890");
  push(page);
  ASSERT_TRUE(controller());
  // Measured before the size changes, so the check below shows that the open view was laid out
  // again and not just that the setting was stored.
  const double standardWidth = controller()->layout().metrics().charWidth;
  const tavik::PopupMenuItem* size = menuItem("Size");
  ASSERT_TRUE(size);
  ASSERT_EQ(size->children.size(), 3u);
  EXPECT_EQ(size->children[0].label, "Standard");
  EXPECT_EQ(size->children[0].checked, true);
  EXPECT_EQ(size->children[2].checked, false);
  // The entry changes the app setting, and the page follows that setting. For this reason both the
  // provider and the character width are checked after settling.
  size->children[2].onTap();  // Extra large
  settle();
  EXPECT_EQ(globalState().container().read(appSettingProvider).editorFontSize, EditorFontSize::extraLarge);
  EXPECT_GT(controller()->layout().metrics().charWidth, standardWidth);
  EXPECT_EQ(menuItem("Size")->children[2].checked, true);

  EXPECT_EQ(menuItem("Word wrap")->checked, false);
  EXPECT_FALSE(controller()->softWrap);
  menuItem("Word wrap")->onTap();
  settle();
  EXPECT_TRUE(globalState().container().read(appSettingProvider).editorLineWrap);
  EXPECT_TRUE(controller()->softWrap);
  EXPECT_EQ(menuItem("Word wrap")->checked, true);
}

TEST_F(EditorPageTest, WithoutTheNativeLibraryTheEditorIsUnavailable) {
  const auto ready = editorNativeReady;
  editorNativeReady = [] { return false; };
  auto page = tk::make<EditorPage>(QStringLiteral("config.yaml"));
  page->text = QStringLiteral("mode: rule");
  page->onSave = [](tk::BuildContext&, QString, EditorContentRef) -> QCoro::Task<void> { co_return; };
  expectDocument = false;
  push(page);
  // Put back right after the push and before the first check that can end the test early;
  // otherwise later tests would run without the native library.
  editorNativeReady = ready;
  ASSERT_TRUE(state() && state()->view());
  EXPECT_EQ(state()->view()->loadFailure(), "Bad state: OrvaneLib is not initialized");
  EXPECT_TRUE(tester.find([](tk::Element& x) {
    const auto* t = dynamic_cast<const tk::Text*>(&x.widget());
    return t && t->data == "Editor unavailable";
  }));
  EXPECT_FALSE(controller());
  EXPECT_FALSE(enabled(button("Search")));
  EXPECT_FALSE(enabled(button("Save")));
  // The page does have a save callback here, but with no document the shortcut must do nothing and
  // raise no alert.
  key(Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(feedback->alerts.isEmpty());
}

TEST_F(EditorPageTest, QuickEditOpensThroughTheRouterAndAppliesOnLeaving) {
  mountHome();
  ASSERT_TRUE(home);
  QList<QList<QString>> applied;
  bool closed = false;
  // The items are shown as lines, "a" and "b" as "a\nb", and split into items again when applied.
  // The future completes when the route closes, which sets `closed`.
  showListQuickEdit(*home, 8, {"a", "b"}, [&](QList<QString> items) -> QCoro::Task<void> {
    applied << items;
    co_return;
  }, QStringLiteral("Items")).then([&](const tk::RouteResult&) { closed = true; });
  settle();
  ASSERT_TRUE(state() && controller());
  // A card in the mobile layout, else a fade page.
  if (tavik::BaseNavigator::isMobileView(*home)) EXPECT_TRUE(dynamic_cast<tavik::CardPageRoute*>(nav->currentRoute()));
  else EXPECT_TRUE(dynamic_cast<tavik::FadePageRoute*>(nav->currentRoute()));
  EXPECT_FALSE(state()->readOnly());
  EXPECT_EQ(state()->titleController().text(), "Items");
  EXPECT_EQ(controller()->document().text(), "a\nb");
  // End with Ctrl goes to the end of the document. End alone would stop on the first line, and the
  // new item would land between a and b.
  key(Qt::Key_End, Qt::ControlModifier);
  key(Qt::Key_Return);
  key(0, Qt::NoModifier, QStringLiteral("c"));
  nav->maybePop();
  settle();
  // The back request waits for this answer. The tap also settles, so the items are applied and the
  // page is gone when the checks run.
  ASSERT_TRUE(tap(QStringLiteral("Confirm"))) << "Save the changes?";
  EXPECT_EQ(applied, (QList<QList<QString>>{{"a", "b", "c"}}));
  EXPECT_TRUE(closed);
  EXPECT_FALSE(state());
}

TEST_F(EditorPageTest, TheCustomEditorsBarActions) {
  mountHome();
  ASSERT_TRUE(home);
  int saves = 0, edits = 0;
  const tavik::IconButtonData save = customSaveAction(*home, [&] { ++saves; });
  const tavik::IconButtonData quick = customQuickEditAction(*home, [&] { ++edits; });
  EXPECT_EQ(save.tooltip, "Save");
  EXPECT_EQ(quick.tooltip, "Quick edit");
  EXPECT_FALSE(save.isLoading || quick.isLoading);
  save.onPressed();
  quick.onPressed();
  quick.onPressed();
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(edits, 2);
}

TEST_F(EditorPageTest, SavingClosesWhatLiesAboveAndIgnoresASecondPress) {
  int saves = 0;
  Completer<bool> finish;
  auto page = tk::make<EditorPage>(QStringLiteral("profile.yaml"));
  page->text = QStringLiteral("mode: rule");
  page->onSave = [&](tk::BuildContext&, QString, EditorContentRef) -> QCoro::Task<void> {
    ++saves;
    // Copies of a completer share one result, so completing `finish` in the test resumes this
    // save. Until then the save is under way for as long as the test needs.
    Completer<bool> done = finish;
    co_await done.future();
  };
  push(page);
  ASSERT_TRUE(controller());
  key(Qt::Key_End);
  key(0, Qt::NoModifier, QStringLiteral("s"));
  // A menu-like route above the page goes before the save runs.
  nav->push(std::make_shared<tk::PageRoute>([](tk::BuildContext&) -> tk::WidgetRef { return tk::SizedBox::shrink(); }));
  settle();
  ASSERT_NE(nav->currentRoute(), pageRoute.get());
  // The save first takes away the route above the page, which is why the page's own route is
  // current again before the save has finished.
  state()->save();
  settle();
  EXPECT_EQ(nav->currentRoute(), pageRoute.get());
  EXPECT_EQ(saves, 1);
  EXPECT_TRUE(state()->isSaving());
  EXPECT_FALSE(enabled(button("Save")));
  // While a save is running, both a direct call and the shortcut are ignored, so the callback has
  // still run just once.
  state()->save();
  key(Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(saves, 1);
  finish.complete(true);
  settle();
  EXPECT_FALSE(state()->isSaving());
  // The page never marks the content saved itself: Save is offered again.
  EXPECT_TRUE(enabled(button("Save")));
}

}  // namespace
}  // namespace ov
