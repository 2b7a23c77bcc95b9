/*
 * Builds the gallery's routes: a home route with the scene beside a long list, onto which a detail
 * page and a modal dialog are pushed, by timers in demo mode or by callers. The navigator is
 * wrapped in a pointer listener, an action table and a shortcut table, in that order outwards, and
 * these reach its state through a global key because they sit above it. Escape, Alt+Left, the
 * mouse's back button and the Back pill all end in maybePop on the navigator's state.
 */
#include "gallery_navigation.h"

#include "gallery_scene.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/text.h"

using namespace tk;

namespace gallery {

namespace {

constexpr int kRows = 10000;
// Shows between the list's rows (they are inset from one another).
const QColor kListBackground(232, 235, 242);

// Back to the route below: what Escape, Alt+Left and the mouse's back button mean.
class BackIntent final : public Intent {};

WidgetRef label(const QString& text, double size = 14) {
  TextStyle s;
  s.fontSize = size;
  s.color = QColor(30, 30, 40);
  return make<Text>(text, s);
}

WidgetRef row(int i) {
  // Every seventh row is taller, so the list measures rows that differ from its estimate.
  const double height = i % 7 == 0 ? 72 : 44;
  // The modulo keeps the hue within the 0 to 359 that QColor accepts: row 33 gives 363, so hue 3.
  return make<SizedBox>(std::nullopt, height,
                        make<Padding>(EdgeInsets::symmetric(8, 2),
                                      ColoredBox(QColor::fromHsv(i * 11 % 360, 40, 250),
                                                 make<Align>(Alignment::centerLeft(),
                                                             make<Padding>(EdgeInsets::symmetric(10, 0),
                                                                           label(QStringLiteral("Row %1").arg(i)))))));
}

class DemoHome final : public StatefulWidget {
 public:
  explicit DemoHome(bool demo) : demo(demo) {}
  bool demo;
  std::unique_ptr<StateBase> createState() const override;
};

// Owns the two demo timers. Their callbacks capture this, so dispose cancels them before the state
// goes; without demo the vector stays empty and the cancel loop does nothing.
class DemoHomeState final : public State<DemoHome> {
 public:
  void initState() override {
    if (!widget().demo) return;
    _timers.push_back(Scheduler::instance().startTimer(1500ms, [this] {
      if (mounted()) GalleryNavigation::pushDetail(Navigator::of(context()), 42);
    }));
    // Lands on top of the detail page if that is still open, otherwise on whatever route is then
    // on top.
    _timers.push_back(Scheduler::instance().startTimer(3000ms, [this] {
      if (mounted()) GalleryNavigation::showDialog(Navigator::of(context()));
    }));
  }
  void dispose() override {
    for (auto t : _timers) Scheduler::instance().cancelTimer(t);
  }
  WidgetRef build(BuildContext&) override {
    // The 48.0 is the mean height of the seven-row cycle: one row of 72 and six of 44 make 336,
    // and 336 / 7 = 48. Change it together with the heights in row().
    auto list = make<ListView>([](BuildContext&, int i) { return row(i); }, kRows, std::nullopt, 48.0, nullptr, nullptr,
                               AxisDirection::down, GalleryNavigation::list());
    return make<Row>(std::vector<WidgetRef>{make<Expanded>(galleryScene()),
                                            make<SizedBox>(320.0, std::nullopt, ColoredBox(kListBackground, list))});
  }

 private:
  std::vector<TimerId> _timers;
};

std::unique_ptr<StateBase> DemoHome::createState() const { return std::make_unique<DemoHomeState>(); }

}  // namespace

KeyRef GalleryNavigation::list() {
  static KeyRef k = valueKey("gallery-list");
  return k;
}
KeyRef GalleryNavigation::detail() {
  static KeyRef k = valueKey("gallery-detail");
  return k;
}
KeyRef GalleryNavigation::dialog() {
  static KeyRef k = valueKey("gallery-dialog");
  return k;
}
KeyRef GalleryNavigation::backButton() {
  static KeyRef k = valueKey("gallery-back");
  return k;
}

namespace {

// A "Back" pill at the top left of a pushed page.
WidgetRef backControl(NavigatorState& navigator) {
  BoxDecoration d;
  d.color = QColor(70, 110, 230);
  d.borderRadius = BorderRadius::circular(18);
  TextStyle s;
  s.fontSize = 15;
  s.fontWeight = 700;
  s.color = QColor(255, 255, 255);
  auto face = make<SizedBox>(104.0, 36.0, make<DecoratedBox>(d, make<Center>(make<Text>(QStringLiteral("\u2039 Back"), s))));
  auto tap = make<GestureDetector>(face);
  // The callbacks below run after this function has returned; they hold the navigator by plain
  // pointer and depend on it outliving the page.
  NavigatorState* nav = &navigator;
  tap->onTap = [nav] { nav->maybePop(); };
  auto detector = make<FocusableActionDetector>(tap, GalleryNavigation::backButton());
  // Keyboard activation arrives as an intent, not as a tap, so it needs its own way to maybePop.
  detector->actions = {Actions::entry<ActivateIntent>(std::make_shared<CallbackAction>([nav](const Intent&) { nav->maybePop(); }))};
  detector->mouseCursor = MouseCursor::click;
  return detector;
}

}  // namespace

void GalleryNavigation::pushDetail(NavigatorState& navigator, int index) {
  navigator.push(std::make_shared<PageRoute>(
      [index](BuildContext& context) -> WidgetRef {
        // Looks the navigator up from the page's own context when the page is built, so the stored
        // builder keeps no reference to pushDetail's argument.
        auto back = make<Positioned>(backControl(Navigator::of(context)));
        back->left = 16;
        back->top = 16;
        auto page = make<Stack>(std::vector<WidgetRef>{
            make<Center>(make<KeyedSubtree>(label(QStringLiteral("Row %1").arg(index), 28), detail())), back});
        page->fit = StackFit::expand;
        return ColoredBox(QColor(245, 245, 250), page);
      },
      QStringLiteral("detail")));
}

void GalleryNavigation::showDialog(NavigatorState& navigator) {
  auto route = std::make_shared<ModalDialogRoute>(
      [](BuildContext&) -> WidgetRef {
        return make<Center>(make<KeyedSubtree>(
            make<SizedBox>(300.0, 160.0, ColoredBox(QColor(255, 255, 255), make<Center>(label(QStringLiteral("A modal route"))))),
            dialog()));
      },
      QStringLiteral("dialog"));
  navigator.push(route);
}

WidgetRef galleryWithNavigation(bool demo) {
  auto home = std::make_shared<PageRoute>([demo](BuildContext&) -> WidgetRef { return make<DemoHome>(demo); },
                                          QStringLiteral("home"));
  // Handlers above the navigator can't find it by looking up from a context, so they ask this key
  // and treat a null state as nothing to go back to.
  auto navigatorKey = makeGlobalKey();
  auto navigator = make<Navigator>(std::vector<PageRef>{}, nullptr, std::vector<RouteRef>{home}, navigatorKey);
  // Above the navigator, so a key pressed anywhere in any route bubbles through them; on the
  // home route there is nothing to go back to and the keys go on unhandled.
  auto top = [navigatorKey] { return navigatorKey->currentState<NavigatorState>(); };
  // The second callback is what isEnabled consults: while canPop is false, maybeInvoke returns
  // false and the key event travels on.
  auto goBack = std::make_shared<CallbackAction>([top](const Intent&) { if (auto* n = top()) n->maybePop(); },
                                                 [top] { auto* n = top(); return n && n->canPop(); });
  auto backButton = make<Listener>(navigator);
  backButton->behavior = HitTestBehavior::translucent;
  backButton->onPointerDown = [top](const PointerEvent& e) {
    // This path bypasses the action and with it the enabled test, so canPop is checked again here.
    if (e.buttons & Qt::BackButton)
      if (auto* n = top(); n && n->canPop()) n->maybePop();
  };
  return make<Shortcuts>(
      Shortcuts::Map{{SingleActivator{Qt::Key_Escape}, std::make_shared<BackIntent>()},
                     {SingleActivator{Qt::Key_Left, Qt::AltModifier}, std::make_shared<BackIntent>()}},
      make<Actions>(Actions::Map{Actions::entry<BackIntent>(goBack)}, backButton));
}

}  // namespace gallery
