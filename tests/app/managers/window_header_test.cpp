#include "app/features/title_bar/ui/window_header.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/providers/app_state.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "tests/app/managers/manager_fixture.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"
#include "toolkit/rendering/semantics.h"
#include "toolkit/widgets/pointer_tester.h"

namespace ov::testing {
namespace {

// A window that answers at once and remembers what it was asked to do. `refusePin` keeps the
// on-top flag unchanged, as a library that refuses the change does.
class FakeWindow {
 public:
  bool onTop = false, maximized = false, fullScreen = false, refusePin = false;
  QList<QString> calls;
  std::vector<WindowListener*> listeners;

  std::shared_ptr<CaptionWindow> ports() {
    auto w = std::make_shared<CaptionWindow>();
    auto answer = [](bool v) -> QCoro::Task<bool> { co_return v; };
    auto action = [this](const char* name) {
      return [this, name]() -> QCoro::Task<void> {
        calls.append(QString::fromLatin1(name));
        if (calls.last() == "maximize") maximized = true;
        if (calls.last() == "unmaximize") maximized = false;
        if (calls.last() == "leaveFullScreen") fullScreen = false;
        co_return;
      };
    };
    w->isAlwaysOnTop = [this, answer] { return answer(onTop); };
    w->isMaximized = [this, answer] { return answer(maximized); };
    w->isFullScreen = [this, answer] { return answer(fullScreen); };
    w->setAlwaysOnTop = [this](bool v) -> QCoro::Task<void> {
      calls.append(QStringLiteral("setAlwaysOnTop"));
      if (!refusePin) onTop = v;
      co_return;
    };
    w->maximize = action("maximize");
    w->unmaximize = action("unmaximize");
    w->leaveFullScreen = action("leaveFullScreen");
    w->minimize = action("minimize");
    w->startDragging = action("startDragging");
    w->addListener = [this](WindowListener* l) { listeners.push_back(l); };
    w->removeListener = [this](WindowListener* l) { std::erase(listeners, l); };
    w->close = [this] { calls.append(QStringLiteral("close")); };
    return w;
  }
};

class WindowHeaderTest : public ManagerFixture {
 protected:
  WindowHeaderTest() {
    globalState().setContainer(std::make_unique<ProviderContainer>(QList<StateOverride>{
        managerPortsProvider.overrideWithValue(ports), captionWindowProvider.overrideWithValue(window.ports())}));
    held = container().listen(viewSizeProvider, [](const auto&, const auto&) {});
  }
  ~WindowHeaderTest() override {
    // The header leaves before the fake window it listens to.
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    held.close();
  }

  // The title bar over a plain route at `width`, in the app's words and the given theme.
  void mount(double width, tk::Brightness brightness = tk::Brightness::light) {
    container().notifier(viewSizeProvider).setValue(QSizeF(width, 300));
    tk::MediaQueryData media = tester.mediaData();
    media.size = QSizeF(width, 300);
    tester.setMediaData(media);
    tester.pumpWidget(tk::make<tavik::Theme>(tavik::ThemeData::create({.brightness = brightness}),
                                             tk::make<AppLocalizationsRoot>(tk::make<WindowHeaderContainer>(tk::make<tk::SizedBox>(0.0, 0.0)),
                                                                            [] { return QList<Locale>{Locale{"en", {}, {}}}; })));
    tester.pumpAndSettle();
  }
  // The centre of caption button `fromEnd` (0: close, 1: maximize, 2: minimize, 3: pin).
  QPointF button(int fromEnd) { return {width() - kCaptionButtonWidth * (fromEnd + 0.5), kHeaderHeight / 2}; }
  double width() { return tester.mediaData().size.width(); }
  std::vector<QString> tooltips() {
    std::vector<QString> out;
    for (tk::Element* e : tester.findAll([](tk::Element& e) { return typeid(e.widget()) == typeid(CaptionButton); }))
      out.push_back(static_cast<const CaptionButton&>(e->widget()).tooltip);
    return out;
  }
  const WindowHeaderBar& bar() { return static_cast<const WindowHeaderBar&>(tester.findWidget<WindowHeaderBar>()->widget()); }
  void tap(QPointF at) {
    tk::PointerTester pointer(tester);
    pointer.tap(at);
    tester.pumpAndSettle();
  }

  FakeWindow window;
  ProviderSubscription held;
};

TEST_F(WindowHeaderTest, TheButtonsActOnTheWindowAndShowItsRealState) {
  mount(1000);
  ASSERT_EQ(window.listeners.size(), 1u);
  EXPECT_EQ(tooltips(), (std::vector<QString>{"Pin window", "Minimize", "Maximize", "Close"}));

  tap(button(3));
  EXPECT_TRUE(window.onTop);
  EXPECT_EQ(tooltips()[0], "Unpin window");
  // A refused change leaves the button showing what the window says.
  window.refusePin = true;
  tap(button(3));
  EXPECT_TRUE(window.onTop);
  EXPECT_EQ(tooltips()[0], "Unpin window");

  tap(button(1));
  EXPECT_TRUE(window.maximized);
  // The window reports it; the button turns into restore.
  for (WindowListener* l : window.listeners) l->onWindowMaximize();
  tester.pumpAndSettle();
  EXPECT_EQ(tooltips()[2], "Restore down");
  tap(button(1));
  EXPECT_FALSE(window.maximized);

  tap(button(2));
  tap(button(0));
  EXPECT_EQ(window.calls, (QList<QString>{"setAlwaysOnTop", "setAlwaysOnTop", "maximize", "unmaximize", "minimize", "close"}));
}

// Screen readers (and the road suite) find the glyph-only caption buttons by their names.
TEST_F(WindowHeaderTest, TheCaptionButtonsAreButtonsNamedByTheirTooltips) {
  mount(1000);
  const tk::SemanticsNode tree = tk::buildSemanticsTree(tester.view().renderView());
  for (const char* name : {"Pin window", "Minimize", "Maximize", "Close"}) {
    SCOPED_TRACE(name);
    const tk::SemanticsNode* node = tree.findByLabel(QString::fromUtf8(name));
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->isButton);
    EXPECT_TRUE(node->hasTap());
  }
  tree.findByLabel(QStringLiteral("Close"))->onTap();
  tester.pumpAndSettle();
  EXPECT_EQ(window.calls, QList<QString>{"close"});
}

TEST_F(WindowHeaderTest, TheDragAreaDragsAndItsDoubleTapLeavesFullScreenBeforeAnythingElse) {
  struct Case {
    bool maximized, fullScreen;
    const char* expected;
  };
  for (const Case& c : {Case{false, false, "maximize"}, Case{true, false, "unmaximize"}, Case{true, true, "leaveFullScreen"}}) {
    SCOPED_TRACE(c.expected);
    window.maximized = c.maximized;
    window.fullScreen = c.fullScreen;
    window.calls.clear();
    mount(1000);
    tk::PointerTester pointer(tester);
    pointer.tap({100, 16});
    tester.pump(std::chrono::milliseconds(100));
    pointer.tap({100, 16});
    tester.pumpAndSettle();
    EXPECT_EQ(window.calls, QList<QString>{QString::fromLatin1(c.expected)});
    window.calls.clear();
    pointer.drag({100, 16}, {60, 0});
    tester.pumpAndSettle();
    EXPECT_EQ(window.calls, QList<QString>{QStringLiteral("startDragging")});
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
  }
}

TEST_F(WindowHeaderTest, FullScreenShowsExitAndTheControllerIgnoresEverythingOnceDisposed) {
  window.fullScreen = true;
  mount(1000);
  EXPECT_EQ(tooltips()[2], "Exit full screen");
  for (WindowListener* l : window.listeners) l->onWindowLeaveFullScreen();
  tester.pumpAndSettle();
  EXPECT_EQ(tooltips()[2], "Maximize");

  // The title bar goes with its route: its controller stops listening and ignores late news.
  WindowCaptionController controller(window.ports());
  ASSERT_EQ(window.listeners.size(), 2u);
  controller.dispose();
  EXPECT_EQ(window.listeners.size(), 1u);
  controller.onWindowMaximize();
  EXPECT_FALSE(controller.value().isMaximized);
  tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
  EXPECT_TRUE(window.listeners.empty());
}

TEST_F(WindowHeaderTest, ABackdropEffectMakesTheBarTranslucentExceptInTheMobileLayout) {
  container().notifier(windowBlurProvider).setValue(0.5);
  mount(1000);
  EXPECT_EQ(bar().chromeOpacity, std::optional<double>(0.5));
  mount(400);
  EXPECT_EQ(bar().chromeOpacity, std::nullopt);
  container().notifier(windowBlurProvider).setValue(std::nullopt);
  mount(1000);
  EXPECT_EQ(bar().chromeOpacity, std::nullopt);
}

TEST_F(WindowHeaderTest, TheTitleBarInBothThemes) {
  for (const tk::Brightness b : {tk::Brightness::light, tk::Brightness::dark}) {
    const std::string name = b == tk::Brightness::light ? "title_bar_light" : "title_bar_dark";
    SCOPED_TRACE(name);
    mount(400, b);
    tavik::expectMatchesReference(tester.render().copy(0, 0, 400, int(kHeaderHeight)), name.c_str());
  }
}

}  // namespace
}  // namespace ov::testing
