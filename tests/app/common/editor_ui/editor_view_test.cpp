// The editor view: its context menu (the items by selection and read-only, Select all keeping
// the menu open, typing closing it), a later document loaded into the same controller, the
// read-only view offering neither completion nor replacing, the highlight theme by scheme and
// language, and the banner of a refused copy.

#include "app/common/task_runner.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/editor/editor_view.h"
#include "app/common/ui/editor/completion_popup.h"
#include "app/common/ui/editor/find_panel.h"
#include "app/l10n/locale.h"
#include "app/orvane_api/orvane_lib.h"
#include "app/providers/global_state.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/code_area/code_area.h"
#include "app/tavik_ui/text_loupe/text_loupe.h"
#include "app/tavik_ui/banners/banner_host.h"
#include "app/tavik_ui/popups/popup.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "app/tavik_ui/popups/popup_menu.h"
#include "app/tavik_ui/strings/ui_localizations.h"

#include "tests/app/common_ui/refusing_clipboard.h"
#include "toolkit/gestures/long_press.h"
#include "toolkit/gestures/pointer_event.h"
#include "toolkit/gestures/tap.h"
#include "toolkit/navigation/navigator.h"
#include "toolkit/text/clipboard.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/text_selection_handles.h"
#include "toolkit/widgets/view_tester.h"
#include "app/common/ui/editor/editor_documents.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

using namespace std::chrono_literals;

// Reduces menu items to their labels, in menu order, so a test can compare a whole menu with one
// string list. Icons, callbacks and other item data play no part in the comparison. No items give
// an empty list.
QStringList labels(const std::vector<tavik::PopupMenuItem>& items) {
  QStringList out;
  for (const auto& i : items) out << i.label;
  return out;
}

// Calls editorMenuItems directly, with no widget tree, and checks the exact list and its order.
// Cut and Paste need a writable text, Cut and Copy need a selection, and Select all disappears
// once everything is selected.
TEST(EditorMenuItems, OfferWhatTheSelectionAndReadOnlyAllow) {
  struct Case {
    bool readOnly, hasSelection, allSelected;
    QStringList expected;
  };
  // The flags are in the order readOnly, hasSelection, allSelected. For example {true, true,
  // false} is a read-only text with part of it selected, which leaves Copy and Select all.
  const Case cases[] = {
      {false, false, false, {"Paste", "Select all"}},
      {false, true, false, {"Cut", "Copy", "Paste", "Select all"}},
      {false, true, true, {"Cut", "Copy", "Paste"}},
      {true, false, false, {"Select all"}},
      {true, true, false, {"Copy", "Select all"}},
      {true, true, true, {"Copy"}},
      {true, false, true, {}},  // an empty read-only text: no menu at all
  };
  for (const Case& c : cases) {
    tavik::CodeContextMenuRequest request;
    request.readOnly = c.readOnly;
    request.hasSelection = c.hasSelection;
    request.allSelected = c.allSelected;
    // The three flags are streamed into the failure message because the loop shares one assertion.
    // gtest prints bools as words, so a failure in the last row ends in "truefalsetrue".
    EXPECT_EQ(labels(editorMenuItems(request, "Cut", "Copy", "Paste", "Select all", {}, {})), c.expected)
        << c.readOnly << c.hasSelection << c.allSelected;
  }
}

// The published theme with the editor's aliases; JSON alone styles keywords as literals; the
// root is the scheme's text over its surface.
TEST(EditorHighlightTheme, AliasesScopesAndTakesTheSchemesRoot) {
  // Each pair holds the scope the editor's theme must answer for, then the scope of the published
  // theme whose style it must share. "attr", for instance, has to look like the published "name".
  const std::pair<const char*, const char*> aliases[] = {
      {"attr", "name"},           {"property", "name"},
      {"title.function", "title"}, {"title.class", "title.class_"},
      {"title.class.inherited", "title.class_"}, {"variable.language", "built_in"},
  };
  for (const tk::Brightness brightness : {tk::Brightness::light, tk::Brightness::dark}) {
    const tavik::ColorScheme scheme = tavik::ThemeData::create({.brightness = brightness})->colorScheme;
    // The unmodified theme of the same brightness is the baseline, so the checks below compare
    // styles with it and repeat no colour values.
    const tavik::HighlightTheme published =
        brightness == tk::Brightness::dark ? tavik::HighlightTheme::atomOneDark() : tavik::HighlightTheme::atomOneLight();
    for (const Language language : {Language::yaml, Language::json}) {
      const tavik::HighlightTheme theme = editorHighlightTheme(scheme, language);
      for (const auto& [scope, existing] : aliases) {
        // Without this check, a scope missing from both themes would compare equal and the alias
        // test would pass while proving nothing.
        ASSERT_TRUE(published.style(existing)) << existing;
        EXPECT_EQ(theme.style(scope), published.style(existing)) << scope;
      }
      EXPECT_EQ(theme.style("string"), published.style("string"));
      const auto keyword = theme.style("keyword");
      // Compares two bools, so it tests both directions: for JSON the keyword style must equal the
      // literal style, and for YAML it must differ from it.
      EXPECT_EQ(keyword == published.style("literal"), language == Language::json);
      const auto root = theme.style("root");
      // Stops the test here because the next two lines dereference the style.
      ASSERT_TRUE(root);
      EXPECT_EQ(root->color, scheme.onSurface);
      EXPECT_EQ(root->background, scheme.surface);
    }
    // The area's colours: a YAML key paints as a name, the text over the surface.
    const tavik::CodeAreaColors colours = tavik::CodeAreaColors::themed(editorHighlightTheme(scheme, Language::yaml), {});
    // The colour arrays are indexed by the token kind's numeric value. Dereferencing the "name"
    // style is sound because the alias loop above has already asserted that it exists.
    EXPECT_EQ(colours.tokens[std::size_t(tavik::CodeTokenKind::key)], published.style("name")->color);
    EXPECT_EQ(colours.tokens[std::size_t(tavik::CodeTokenKind::punctuation)], scheme.onSurface);
    EXPECT_TRUE(colours.italic[std::size_t(tavik::CodeTokenKind::comment)]);
    EXPECT_EQ(colours.background, scheme.surface);
  }
}

// Hosts an EditorView in a 500 by 400 test view with an in-memory clipboard and a fresh provider
// container for each test. A test calls mount() first, then drives the view with key(),
// rightClick() and tapMenu(), and reads the result through controller() or the widget tree.
class EditorViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The library is a process-wide instance that may already be initialised, so init() runs only
    // when needed. It reports its result asynchronously, and the event loop is turned until the
    // outcome arrives.
    if (!OrvaneLib::instance().isInitialized()) {
      testing::Outcome<void> outcome;
      testing::watch(OrvaneLib::instance().init(), &outcome);
      ASSERT_TRUE(testing::turnLoopUntilDone(outcome));
    }
  }
  EditorViewTest() { globalState().setContainer(std::make_unique<ProviderContainer>()); }
  // The order matters: focus leaves the editor, an empty box replaces the tree so the editor is
  // unmounted, and only then is the container removed. The view also holds a raw pointer to the
  // clipboard member, which is destroyed before the tester, so the tree must be empty by then.
  ~EditorViewTest() override {
    tk::FocusManager::instance().rootScope().requestFocus();
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    globalState().setContainer(nullptr);
  }

  // Stores the document and the read-only flag in members, because the builder below reads them
  // again at each rebuild. Set platform before calling this if the test needs one. Returns after
  // settling, so the view is ready to use.
  void mount(const QString& text, bool readOnly = false) {
    document = ov::editorDocument(text);
    this->readOnly = readOnly;
    // Static, so the strings are loaded once and shared by later mounts.
    static const tavik::UiLocalizationsRef kitWords =
        std::make_shared<tavik::UiLocalizationsOf<AppUiLocalizations>>(UiLocalizationsLoader::load(Locale{"en", {}, {}}));
    auto home = std::make_shared<tk::PageRoute>([this](tk::BuildContext&) -> tk::WidgetRef {
      // Notifying rebuild runs this builder again and makes a new EditorView from the current
      // members. Assigning document and then notifying is how a test hands the mounted view
      // another document.
      return tk::make<tk::AnimatedBuilder>(rebuild, [this](tk::BuildContext&, const tk::WidgetRef&) -> tk::WidgetRef {
        auto view = tk::make<EditorView>(document, Language::yaml, EditorSchema::config, this->readOnly, [this] { ++ready; });
        view->fontFamily = QStringLiteral("DejaVu Sans Mono");
        view->clipboard = &clipboard;
        return view;
      });
    });
    tk::WidgetRef navigator = tk::make<tk::Navigator>(std::vector<tk::PageRef>{}, nullptr, std::vector<tk::RouteRef>{home});
    if (platform) navigator = tk::make<tavik::Theme>(tavik::ThemeData::create({.platform = *platform}), navigator);
    tester.pumpWidget(tk::make<AppLocalizationsScope>(Locale{"en", {}, {}}, appLocalizationsDelegates(),
        tk::make<tavik::UiLocalizationsScope>(kitWords, navigator)));
    settle();
  }
  // Alternates Qt's event loop with frames, so work finished by an event gets painted and work
  // started by a frame gets its events. The 40 rounds advance 640 ms of frame time; the count is
  // fixed and nothing checks that the view has become idle.
  void settle() {
    for (int i = 0; i < 40; ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      tester.pump(16ms);
    }
  }
  EditorViewState* view() { return tester.findState<EditorViewState>(); }
  // Dereferences both the view state and its controller, so tests assert that the two exist before
  // the first use.
  tavik::CodeAreaController& controller() { return *view()->controller(); }
  // Sends a key-down straight to the focus manager, with no key-up, so it reaches whatever holds
  // the focus. To type a character, pass 0 as the key and the character as text.
  void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier, QString text = {}) {
    tk::FocusManager::instance().handleKeyEvent(tk::KeyEvent{tk::KeyEvent::Type::down, k, m, std::move(text)});
    tester.pump(16ms);
  }
  // Right-clicks the text area.
  void rightClick() {
    tk::PointerTester mouse(tester);
    mouse.tap(QPointF(200, 300), tk::kSecondaryButton);  // below any find panel
    settle();
  }
  // The labels of the open menu, as it shows them now.
  QStringList menuLabels() {
    // Looks the popup up in the tree at each call, so a menu that changed its items while open is
    // read with the new ones. With no popup in the tree the result is an empty list.
    tk::Element* e = tester.find([](tk::Element& x) { return dynamic_cast<const tavik::PopupMenu*>(&x.widget()); });
    return e ? labels(static_cast<const tavik::PopupMenu&>(e->widget()).items) : QStringList{};
  }
  // Runs the item's callback directly, without a pointer event. A label that is not in the menu
  // does nothing, and a failed ASSERT here leaves only this helper, so the calling test must check
  // the effect itself.
  void tapMenu(const QString& label) {
    tk::Element* e = tester.find([](tk::Element& x) { return dynamic_cast<const tavik::PopupMenu*>(&x.widget()); });
    ASSERT_TRUE(e);
    for (const auto& i : static_cast<const tavik::PopupMenu&>(e->widget()).items)
      if (i.label == label) i.onTap();
    settle();
  }

  tk::ViewTester tester{QSizeF(500, 400)};
  tk::MemoryClipboard clipboard;
  std::shared_ptr<tk::ChangeNotifier> rebuild = std::make_shared<tk::ChangeNotifier>();
  std::shared_ptr<tavik::CodeDocument> document;
  bool readOnly = false;
  // Counts the view's ready callbacks; a loaded document is expected to raise it to 1 and a later
  // one to leave it there.
  int ready = 0;
  std::optional<tk::TargetPlatform> platform;  // none: no theme, the desktop's
};

// The view hands its area the kit's loupe: on a touch platform a long press selects a word with
// both handles and a handle's drag shows a TextLoupe until it is released; a desktop theme shows
// neither.
TEST_F(EditorViewTest, OnATouchPlatformAHandlesDragShowsTheKitsLoupe) {
  for (const bool touch : {true, false}) {
    SCOPED_TRACE(touch ? "android" : "windows");
    // Unmounts the previous pass's editor, so the desktop pass starts with new state and not with
    // the touch pass's selection.
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    platform = touch ? tk::TargetPlatform::android : tk::TargetPlatform::windows;
    mount(QStringLiteral("mode: rule\nmixed-port: 7890\n"));
    auto* area = tester.findState<tavik::CodeAreaState>();
    ASSERT_TRUE(area);
    auto* box = dynamic_cast<tk::RenderBox*>(area->context().findRenderObject());
    tavik::CodeLayout& layout = controller().layout();
    // Turns a text offset into a global point: the caret's rectangle is shifted past the gutter
    // and one character width, moved up by the scroll offset, then mapped through the area's
    // render box.
    auto pointOf = [&](qsizetype position) {
      const QRectF r = layout.caretRect(position).translated(layout.gutterWidth() + layout.metrics().charWidth, -controller().scrollTop);
      return box->localToGlobal(r.center() + QPointF(0.5, 0));
    };
    // Collects the global rectangles of the selection handles that are really showing. A handle
    // widget can be in the tree while hidden or without a child, so its presence alone proves
    // nothing.
    auto shownHandles = [&] {
      std::vector<QRectF> out;
      for (tk::Element* e : tester.findAll([](tk::Element& x) { return dynamic_cast<const tk::TextSelectionHandle*>(&x.widget()); })) {
        auto* r = static_cast<tk::RenderTextSelectionHandle*>(e->renderObject());
        if (r->shown() && r->child()) out.push_back(QRectF(r->child()->localToGlobal(QPointF()), r->child()->size()));
      }
      return out;
    };
    auto loupeShown = [&] { return tester.find([](tk::Element& x) { return dynamic_cast<const tavik::TextLoupe*>(&x.widget()); }); };

    tk::PointerTester finger(tester, tk::PointerDeviceKind::touch);
    // Waits out the double-tap window, so the coming press cannot pair with an earlier touch.
    tester.pump(tk::kDoubleTapTimeout + 100ms);
    // "mode: rule" and its newline take offsets 0 to 10, so "mixed" starts at 11 and offset 13 is
    // its "x".
    finger.down(pointOf(13));  // in "mixed"
    tester.pump(tk::kLongPressTimeout + 10ms);
    finger.up();
    tester.pumpAndSettle();
    if (!touch) {
      EXPECT_TRUE(shownHandles().empty());
      EXPECT_FALSE(loupeShown());
      continue;
    }
    // The word ends before the hyphen at offset 16, hence 11 to 16.
    EXPECT_EQ(controller().editing().primary(), (tavik::CodeSelection{11, 16}));
    const std::vector<QRectF> handles = shownHandles();
    ASSERT_EQ(handles.size(), 2u);
    // Picks the right-hand handle by position, so the order in which the tree yields the two does
    // not matter.
    const QRectF end = handles[0].left() > handles[1].left() ? handles[0] : handles[1];
    finger.down(end.center());
    // Four steps of one character width move the end from 16 to 20, selecting "mixed-por". The
    // finger stays down through the checks that follow, as the loupe goes away on release.
    for (int i = 1; i <= 4; ++i) {
      finger.moveTo(end.center() + QPointF(i * layout.metrics().charWidth, 0));
      tester.pump(16ms);
    }
    EXPECT_EQ(controller().editing().primary(), (tavik::CodeSelection{11, 20}));
    EXPECT_TRUE(loupeShown()) << "the kit's loupe while the drag lasts";
    finger.up();
    tester.pumpAndSettle();
    EXPECT_FALSE(loupeShown());
  }
}

TEST_F(EditorViewTest, TheContextMenuFollowsTheSelectionAndClosesOnTyping) {
  mount(QStringLiteral("mode: rule"));
  ASSERT_TRUE(view() && view()->controller());
  rightClick();
  ASSERT_TRUE(view()->menuRoute());
  EXPECT_EQ(menuLabels(), (QStringList{"Paste", "Select all"}));

  // Select all keeps the menu open, now without itself.
  tapMenu("Select all");
  ASSERT_TRUE(view()->menuRoute());
  EXPECT_EQ(controller().editing().selectedText(), "mode: rule");
  EXPECT_EQ(menuLabels(), (QStringList{"Cut", "Copy", "Paste"}));
  tapMenu("Copy");
  EXPECT_FALSE(view()->menuRoute());
  EXPECT_EQ(clipboard.text(), "mode: rule");

  // A keystroke while the menu is open moves the caret and closes it.
  rightClick();
  ASSERT_TRUE(view()->menuRoute());
  key(Qt::Key_End);
  // The route is gone as soon as the key is handled; the popup widget itself is looked for only
  // after settling.
  EXPECT_FALSE(view()->menuRoute());
  settle();
  EXPECT_TRUE(menuLabels().isEmpty());
}

TEST_F(EditorViewTest, AReadOnlyViewOffersNeitherCompletionNorReplacing) {
  mount(QStringLiteral("mode: rule"), true);
  ASSERT_TRUE(view() && view()->controller());
  EXPECT_FALSE(controller().completionSource);
  // Read before the panel opens, because opening it changes the inner padding.
  const double barInset = view()->innerPadding().top;
  // Asks for replace mode on purpose: a read-only view must still open the panel, but for finding
  // only.
  view()->search(true);
  tester.pump(16ms);
  EXPECT_EQ(view()->innerPadding().top, 8);  // below the panel, which keeps the bar's room
  EXPECT_TRUE(tester.findState<FindPanelState>());
  EXPECT_EQ(tester.findState<FindPanelState>()->widget().topInset, barInset);
  EXPECT_TRUE(controller().find().visible);
  EXPECT_FALSE(controller().find().replaceMode);
  rightClick();
  EXPECT_EQ(menuLabels(), (QStringList{"Select all"}));
}

TEST_F(EditorViewTest, ALaterDocumentIsLoadedIntoTheSameController) {
  mount(QStringLiteral("mode: rule"));
  ASSERT_TRUE(view() && view()->controller());
  EXPECT_EQ(ready, 1);
  // Kept as an address, to show below that the view reuses its controller and does not create a
  // second one.
  const tavik::CodeAreaController* first = view()->controller().get();
  // Typing an "s" at the end creates an undo step. Without it, the later check that nothing can be
  // undone would hold even if loading kept the old history.
  key(Qt::Key_End);
  key(0, Qt::NoModifier, QStringLiteral("s"));
  EXPECT_TRUE(controller().document().canUndo());

  document = ov::editorDocument(QStringLiteral("port: 7890\nallow-lan: true"));
  rebuild->notifyListeners();
  tester.pump(16ms);
  settle();
  EXPECT_EQ(view()->controller().get(), first);
  EXPECT_EQ(controller().document().text(), "port: 7890\nallow-lan: true");
  EXPECT_EQ(controller().editing().primary(), (tavik::CodeSelection{0, 0}));
  EXPECT_FALSE(controller().document().canUndo());
  EXPECT_EQ(ready, 1);
  // The area edits the new document.
  key(0, Qt::NoModifier, QStringLiteral("#"));
  EXPECT_EQ(controller().document().text(), "#port: 7890\nallow-lan: true");
}

// Under the app's root, where banners show: a refused copy shows the error banner and keeps the
// text.
TEST_F(EditorViewTest, ARefusedCopyShowsTheClipboardBanner) {
  ov::testing::RefusingClipboard refusing;
  document = ov::editorDocument(QStringLiteral("mode: rule"));
  auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create({.brightness = tk::Brightness::light}));
  app->navigatorKey = tavik::rootNavigatorKey();
  auto editor = tk::make<EditorView>(document, Language::yaml, EditorSchema::config, false, [this] { ++ready; });
  editor->fontFamily = QStringLiteral("DejaVu Sans Mono");
  editor->clipboard = &refusing;
  app->home = editor;
  tester.pumpWidget(tk::make<AppLocalizationsRoot>(app, [] { return QList<Locale>{Locale{"en", {}, {}}}; }));
  settle();
  ASSERT_TRUE(view() && view()->controller());
  key(Qt::Key_A, Qt::ControlModifier);
  // Uses cut and not copy because cut would also delete the text. The text must survive when the
  // clipboard refuses the write.
  key(Qt::Key_X, Qt::ControlModifier);
  settle();
  auto* host = tester.findState<tavik::BannerHostState>();
  ASSERT_TRUE(host);
  // Gathers both the banners on show and those still waiting, so the comparison requires exactly
  // one banner in total, whichever list holds it.
  QStringList shown;
  for (const auto& e : host->entries()) shown << e.message.text;
  for (const auto& m : host->queue()) shown << m.text;
  EXPECT_EQ(shown, QStringList{"Couldn't copy to the clipboard. The selection may be too large"});
  EXPECT_EQ(controller().document().text(), "mode: rule");
}

// Typing, with the find panel open and completion showing, rebuilds only the parts that show
// what changed: the view itself (its code area's widget, its panel's) stays as built; showing
// or hiding the panel rebuilds it.
TEST_F(EditorViewTest, TypingRebuildsTheAreaNotTheView) {
  mount(QStringLiteral("mode: rule\n"));
  view()->search();
  settle();
  // The argument only carries a type: callers pass a typed null pointer that is never
  // dereferenced. The returned address serves as an identity, since building the view again would
  // create new child widgets at other addresses.
  auto widgetOf = [this](auto* sample) -> const tk::Widget* {
    using W = std::remove_pointer_t<decltype(sample)>;
    tk::Element* e = tester.find([](tk::Element& x) { return dynamic_cast<const W*>(&x.widget()); });
    return e ? &e->widget() : nullptr;
  };
  const tk::Widget* area = widgetOf(static_cast<tavik::CodeArea*>(nullptr));
  const tk::Widget* panel = widgetOf(static_cast<FindPanel*>(nullptr));
  ASSERT_TRUE(area && panel);
  // Puts the caret at the start, so the typed letters form the word "mix" directly before "mode".
  controller().editing().setSelection({0, 0});
  for (const char* letter : {"m", "i", "x"}) key(0, Qt::NoModifier, QString::fromLatin1(letter));
  ASSERT_TRUE(controller().completion()) << "completion shows while typing";
  EXPECT_TRUE(tester.find([](tk::Element& x) { return dynamic_cast<const EditorCompletionPopup*>(&x.widget()); }));
  EXPECT_EQ(widgetOf(static_cast<tavik::CodeArea*>(nullptr)), area) << "the view was not built again";
  EXPECT_EQ(widgetOf(static_cast<FindPanel*>(nullptr)), panel);
  // Setting the flag alone announces nothing; changed() tells the listeners, and the view then
  // rebuilds without the panel.
  controller().find().visible = false;
  controller().changed();
  settle();
  EXPECT_FALSE(widgetOf(static_cast<FindPanel*>(nullptr))) << "hiding the panel rebuilds the view";
  // With the panel gone, the text's top padding goes back to the app bar's inset.
  EXPECT_EQ(view()->innerPadding().top, tavik::BuildContextExtension::appBarInset(view()->context()));
}

}  // namespace
}  // namespace ov
