/*
 * Drives a whole scaffold page inside the app root with key events, taps and back requests, then
 * reads the outcome from its state, its bar buttons and rendered pictures. The fixture mounts a
 * page at a chosen width, and the page reports back through two fixture members: the search
 * callback appends to the query list, and a small body widget writes the sort flag. Opening the
 * search pumps a single frame, so a test that needs focus or the final layout has to settle first.
 */
#include "app/common/ui/scaffold/scaffold.h"

#include "app/providers/app_state.h"
#include "app/tavik_ui/app_bar/app_bar.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/sort/sortable.h"
#include "tests/app/common_ui/dialogs_fixture.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"
#include "toolkit/focus/hardware_keyboard.h"
#include "toolkit/widgets/media_query.h"

namespace ov::testing {
namespace {

using tk::WidgetRef;

tavik::IconButtonData action(const char* tooltip, int* presses = nullptr) {
  tavik::IconButtonData data;
  data.glyph = sortGlyph();
  data.tooltip = QString::fromUtf8(tooltip);
  data.onPressed = tavik::ActionRef([presses] {
    if (presses) ++*presses;
  });
  return data;
}

// Reads the sort flag the scaffold hands its body.
class SortReader final : public tk::StatelessWidget {
 public:
  // The flag belongs to the caller and must outlive the widget, because each build writes through
  // the pointer. Where no scope is found the flag becomes false.
  explicit SortReader(bool* sorting) : sorting(sorting) {}
  bool* sorting;
  WidgetRef build(tk::BuildContext& context) const override {
    const tavik::SortModeScope* scope = tavik::SortModeScope::maybeOf(context);
    *sorting = scope && scope->sorting;
    return tk::make<tk::SizedBox>(tk::kInfinity, tk::kInfinity);
  }
};

class ScaffoldTest : public DialogsFixture {
 protected:
  // ctrlF() sends a key down and never the matching key up. The keyboard is a process-wide
  // instance, so its state is cleared here to keep one test's keys out of the next.
  ~ScaffoldTest() override { tk::HardwareKeyboard::instance().clearState(); }

  // The scaffold as the app's home page, `width` wide, on a fresh root: a root kept from an
  // earlier call would keep its navigator and with it the earlier home page.
  void show(std::shared_ptr<Scaffold> page, double width = 1000, bool animations = true,
            tk::Brightness brightness = tk::Brightness::light) {
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    // The width goes both to the provider and to the media data, so code reading either of them
    // sees the same view.
    container().notifier(viewSizeProvider).setValue(QSizeF(width, 600));
    tk::MediaQueryData media = tester.mediaData();
    media.size = QSizeF(width, 600);
    media.disableAnimations = !animations;
    tester.setMediaData(media);
    auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create({.brightness = brightness}));
    // back() looks up the navigator through this same key, so the app has to be built with it.
    app->navigatorKey = tavik::rootNavigatorKey();
    app->home = page;
    // The locale is fixed to English because the tests compare and tap texts such as "Search",
    // "Sort" and "More" that they never set themselves.
    tester.pumpWidget(tk::make<AppLocalizationsRoot>(app, [] { return QList<Locale>{Locale{"en", {}, {}}}; }));
    tester.pumpAndSettle();
  }
  void showRulesPage(double width, bool search, tk::Brightness brightness);
  std::shared_ptr<Scaffold> searchable() {
    auto page = tk::make<Scaffold>(tk::make<SortReader>(&sorting));
    page->title = QStringLiteral("Rules");
    // Every call is recorded, including one with an empty query, so the tests can check how often
    // the callback ran as well as its last value.
    page->searchState = std::make_shared<const AppBarSearchState>([this](const QString& q) { queries.append(q); });
    return page;
  }
  bool ctrlF() {
    // The shortcut goes through the keyboard's dispatch, and the result says whether somebody took
    // it. That lets a test tell an ignored shortcut from one that was handled.
    const bool handled = tk::HardwareKeyboard::instance()
                             .dispatch(tk::KeyEvent{tk::KeyEvent::Type::down, Qt::Key_F, Qt::ControlModifier, {}}, 0,
                                       tk::FocusManager::instance()) == tk::KeyEventResult::handled;
    tester.pump();
    return handled;
  }
  void type(const QString& text) {
    // Each character is its own key event with a frame after it, so the page reports every
    // intermediate query. The events go to whatever holds the focus, so the search must have it by
    // then.
    for (const QChar c : text) {
      tk::FocusManager::instance().handleKeyEvent(tk::KeyEvent{tk::KeyEvent::Type::down, 0, Qt::NoModifier, QString(c)});
      tester.pump();
    }
  }
  void back() {
    // The request goes to the root navigator, and the topmost thing that can be left takes it: an
    // open search or the sort mode comes before the page.
    tavik::rootNavigatorKey()->currentState<tk::NavigatorState>()->maybePop();
    tester.pumpAndSettle();
  }
  // A scaffold must be mounted, since the found state is dereferenced without a check.
  ScaffoldState& state() { return *tester.findState<ScaffoldState>(); }
  // The tooltips of the bar's action buttons, in order.
  QStringList barButtons() {
    QStringList names;
    // Only buttons in the bar are matched. Folded actions do not appear by name; they show up as
    // the single "More" button.
    for (tk::Element* e : tester.findAll([](tk::Element& x) { return dynamic_cast<const tavik::AppBarActionButton*>(&x.widget()); }))
      names << static_cast<const tavik::AppBarActionButton&>(e->widget()).data.tooltip.value_or(QString());
    return names;
  }

  QStringList queries;
  bool sorting = false;
};

TEST_F(ScaffoldTest, CtrlFOpensTheSearchTypingReachesThePageAndBackClosesIt) {
  show(searchable());
  ASSERT_TRUE(ctrlF());
  EXPECT_TRUE(state().isSearching());
  EXPECT_TRUE(queries.isEmpty());  // opening does not call onSearch
  tester.pumpAndSettle();
  EXPECT_TRUE(state().searchFocus().hasFocus());
  type(QStringLiteral("ab"));
  // The callback gets the full text after each key, not just the new character.
  EXPECT_EQ(queries, (QStringList{QStringLiteral("a"), QStringLiteral("ab")}));
  // A second Ctrl+F selects the whole query.
  ASSERT_TRUE(ctrlF());
  EXPECT_EQ(state().searchController().selection().start(), 0);
  EXPECT_EQ(state().searchController().selection().end(), 2);
  // Emptied so that the next check sees only what closing the search reports.
  queries.clear();
  back();
  EXPECT_FALSE(state().isSearching());
  EXPECT_EQ(queries, QStringList{QString()});  // once, empty
  EXPECT_TRUE(tester.findWidget<Scaffold>() != nullptr);  // the page stays
}

TEST_F(ScaffoldTest, CtrlFIsIgnoredWithoutSearchAndOnACoveredPage) {
  auto plain = tk::make<Scaffold>(tk::make<tk::SizedBox>(0.0, 0.0));
  plain->title = QStringLiteral("Plain");
  show(plain);
  EXPECT_FALSE(ctrlF());

  show(searchable());
  auto cover = tk::make<Scaffold>(tk::make<tk::SizedBox>(0.0, 0.0));
  cover->title = QStringLiteral("Cover");
  // The reader sits inside the home page, so its context is below the navigator that the push has
  // to find.
  tk::BuildContext* home = tester.findWidget<SortReader>();
  ASSERT_NE(home, nullptr);
  tavik::BaseNavigator::push<tk::Unit>(*home, cover);
  tester.pumpAndSettle();
  // The page underneath does have a search, so an unhandled key shows that being covered switches
  // its shortcut off. The cover has no search of its own to take it.
  EXPECT_FALSE(ctrlF());
  auto* covered = tester.findState<ScaffoldState>();
  EXPECT_FALSE(covered->isSearching());
}

TEST_F(ScaffoldTest, SortModeShowsOnlyTheSortToggleAndBackLeavesItFirst) {
  auto page = searchable();
  page->sortable = true;
  page->actions = {action("Add")};
  show(page);
  // Search, Sort and Add fill exactly three slots, so nothing folds and no "More" appears.
  EXPECT_EQ(barButtons(), (QStringList{QStringLiteral("Search"), QStringLiteral("Sort"), QStringLiteral("Add")}));
  ASSERT_TRUE(tap(QStringLiteral("Sort")));
  EXPECT_TRUE(sorting);
  EXPECT_EQ(barButtons(), QStringList{QStringLiteral("Sort")});
  EXPECT_FALSE(ctrlF());  // ignored while sorting
  back();
  EXPECT_FALSE(sorting);
  // One back request leaves the sort mode and is used up by that, so the page is still there.
  EXPECT_TRUE(tester.findWidget<Scaffold>() != nullptr);
}

TEST_F(ScaffoldTest, ActionsFoldIntoMore) {
  auto page = searchable();
  page->primaryAction = action("Primary");
  page->actions = {action("One"), action("Two")};
  show(page);
  // Search, the primary and "More" use up three slots, which pushes One and Two into the menu.
  // Without search and primary, as on the next page, both stay.
  EXPECT_EQ(barButtons(), (QStringList{QStringLiteral("Search"), QStringLiteral("Primary"), QStringLiteral("More")}));

  auto two = tk::make<Scaffold>(tk::make<tk::SizedBox>(0.0, 0.0));
  two->title = QStringLiteral("Two");
  two->actions = {action("One"), action("Two")};
  show(two);
  EXPECT_EQ(barButtons(), (QStringList{QStringLiteral("One"), QStringLiteral("Two")}));
}

TEST_F(ScaffoldTest, TheSearchMotionFramesFollowTheClock) {
  show(searchable());
  ASSERT_TRUE(ctrlF());
  // The search fades in over 0.05 s, so 25 ms is halfway: 0.025 / 0.05 = 0.5. The tolerance is
  // wide because the frame comes from the running page rather than from a computed time.
  tester.pump(std::chrono::milliseconds(25));
  EXPECT_NEAR(state().searchMotion().frame().searchOverBar, 0.5, 0.02);
  tester.pumpAndSettle();
  EXPECT_TRUE(state().isSearchSettled());
  EXPECT_EQ(state().searchMotion().frame(), _SearchFrame::rest(true));
  // Leaves the search directly on the state, without going through the navigator as back() does.
  state().handleExitSearching();
  tester.pumpAndSettle();
  EXPECT_EQ(state().searchMotion().frame(), _SearchFrame::rest(false));
  // Settled means fully open: a closed search at rest does not count.
  EXPECT_FALSE(state().isSearchSettled());
}

TEST_F(ScaffoldTest, WithoutAnimationsTheSearchJumpsAndSettlesAtOnce) {
  show(searchable(), 1000, false);
  ASSERT_TRUE(ctrlF());
  // No settling here on purpose: the one frame pumped by ctrlF() must be enough.
  EXPECT_TRUE(state().isSearchSettled());
  EXPECT_EQ(state().searchMotion().frame(), _SearchFrame::rest(true));
}

// A page with search, an action and a menu, searching for "proxy" where `search` holds.
void ScaffoldTest::showRulesPage(double width, bool search, tk::Brightness brightness) {
  auto page = searchable();
  // With search, Add and the menu's button the bar holds three slots, so Add stays visible in the
  // pictures.
  page->actions = {action("Add")};
  tavik::PopupMenuItem exportEntry;
  exportEntry.label = QStringLiteral("Export");
  page->menuItems = {exportEntry};
  show(page, width, true, brightness);
  if (!search) return;
  // A failed fatal assertion leaves only this helper, and the calling test goes on with its own
  // checks.
  ASSERT_TRUE(ctrlF());
  // The field has to hold the focus before typing, or the characters would go elsewhere.
  tester.pumpAndSettle();
  type(QStringLiteral("proxy"));
  tester.pumpAndSettle();  // the hint fades out
}

TEST_F(ScaffoldTest, PicturesOfTheScaffold) {
  struct Case {
    const char* name;
    double width;
    bool search;
  };
  for (const tk::Brightness brightness : {tk::Brightness::light, tk::Brightness::dark}) {
    for (const Case& c : {Case{"wide", 1000, false}, Case{"wide_search", 1000, true}, Case{"narrow", 390, false}}) {
      // Gives names such as scaffold_wide_search_dark, six in total, each of which identifies one
      // reference picture.
      const std::string name = std::string("scaffold_") + c.name + (brightness == tk::Brightness::dark ? "_dark" : "_light");
      SCOPED_TRACE(name);
      showRulesPage(c.width, c.search, brightness);
      if (c.search) {
        // Checked ahead of the picture, so a lost key press shows up as a text difference and not
        // only as differing pixels.
        EXPECT_EQ(state().searchController().text(), QStringLiteral("proxy"));
      }
      tavik::expectMatchesReference(tester.render(), name.c_str());
    }
  }
}

// The search's own back layer is no reason for a back button: the home page on a compact bar
// keeps its search in the bar (not docked at the foot) and the field keeps its focus as the
// motion settles.
TEST_F(ScaffoldTest, OnACompactBarTheSearchTakesTheBarAndKeepsItsFocus) {
  showRulesPage(390, true, tk::Brightness::light);
  EXPECT_TRUE(state().searchFocus().hasFocus());
  EXPECT_EQ(state().searchController().text(), QStringLiteral("proxy"));
  EXPECT_FALSE(shows(QStringLiteral("Rules")));  // the field owns the bar
  EXPECT_FALSE(shows(QStringLiteral("Back")));   // nothing below the home page
  tavik::expectMatchesReference(tester.render(), "scaffold_narrow_search_light");
}

}  // namespace
}  // namespace ov::testing
