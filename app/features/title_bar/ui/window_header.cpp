/*
 * Draws the desktop title bar and carries out its window commands. nativeCaptionWindow packs the
 * window calls into a record of functions, WindowCaptionController reads the window's state
 * through it and notifies, and the button row rebuilds on that. WindowHeaderState makes the
 * controller and the callbacks; a press travels from a button through a callback to the controller
 * or straight to the record. The layout places the bar above the app's content inside one overlay
 * entry.
 */
#include "app/features/title_bar/ui/window_header.h"

#include "app/common/ui/state_scope.h"
#include "app/providers/global_state.h"
#include "app/l10n/l10n.h"
#include "app/manager/manager_ports.h"
#include "app/orvane_api/orvane_lib.h"
#include "app/providers/app_state.h"
#include "app/tavik_ui/icons/animated_glyph.h"
#include "app/tavik_ui/press/press_region.h"
#include "app/tavik_ui/rows/separators.h"
#include "app/tavik_ui/surface/surface.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "app/tavik_ui/tooltips/tooltip.h"
#include "toolkit/navigation/overlay.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/semantics.h"

namespace ov {

namespace {

std::shared_ptr<CaptionWindow> nativeCaptionWindow(Ref& ref) {
  auto window = std::make_shared<CaptionWindow>();
  auto api = [] { return &OrvaneLib::instance().api(); };
  window->isAlwaysOnTop = [api] { return api()->windowIsAlwaysOnTop(); };
  window->isMaximized = [api] { return api()->windowIsMaximized(); };
  window->isFullScreen = [api] { return api()->windowIsFullScreen(); };
  window->setAlwaysOnTop = [api](bool onTop) { return api()->windowSetAlwaysOnTop(onTop); };
  window->maximize = [api] { return api()->windowMaximize(); };
  window->unmaximize = [api] { return api()->windowUnmaximize(); };
  window->leaveFullScreen = [api] { return api()->windowSetFullScreen(); };
  window->minimize = [] { return DesktopWindow::instance().minimize(); };
  window->startDragging = [] { return DesktopWindow::instance().startDragging(); };
  window->addListener = [](WindowListener* l) { DesktopWindow::instance().addListener(l); };
  window->removeListener = [](WindowListener* l) { DesktopWindow::instance().removeListener(l); };
  // The container is kept by address, so `close` must not be called after it is gone. The port is
  // read at the moment of the press, so a handler set later is the one that runs.
  ProviderContainer* container = &ref.container();
  window->close = [container] { callPort(container->read(managerPortsProvider)->handleClose); };
  return window;
}

// Runs a window operation without waiting; its failure is logged.
void run(const char* what, QCoro::Task<void> task) { runLogged(QString::fromLatin1(what), std::move(task)); }

// A push pin on the 24 grid: the head and body, then the needle.
const Glyph& pinGlyph() {
  static const Glyph glyph{{GlyphPath{GlyphRole::body, false, QStringLiteral("M8.5 3h7l-1.2 6.2 3.2 3.6V14h-11v-1.2l3.2-3.6z")},
                            GlyphPath{GlyphRole::line, false, QStringLiteral("M12 14v7")}},
                           false};
  return glyph;
}

}  // namespace

const Provider<std::shared_ptr<CaptionWindow>> captionWindowProvider("captionWindowProvider", nativeCaptionWindow);

// Controller

WindowCaptionController::WindowCaptionController(std::shared_ptr<CaptionWindow> window) : _window(std::move(window)) {
  // The listener is added before the first reading, so a change that comes while readAll waits is
  // not missed. The raw `this` stays registered until dispose takes it out.
  callPort(_window->addListener, this);
  run("Reading the window state failed: ", readAll());
}

WindowCaptionController::~WindowCaptionController() { dispose(); }

QCoro::Task<void> WindowCaptionController::readAll() {
  // The controller may be destroyed while this waits, so after the awaits nothing of `this` is
  // touched until the flag is checked: an expired pointer means destroyed, true means disposed.
  const std::weak_ptr<bool> disposed = _disposed;
  // All three questions are started before the first wait, so they run side by side, and the state
  // is set once with all the answers.
  auto pinned = _window->isAlwaysOnTop();
  auto maximized = _window->isMaximized();
  auto fullScreen = _window->isFullScreen();
  const bool p = co_await std::move(pinned);
  const bool m = co_await std::move(maximized);
  const bool f = co_await std::move(fullScreen);
  const auto flag = disposed.lock();
  if (!flag || *flag) co_return;
  set(p, m, f);
}

QCoro::Task<void> WindowCaptionController::togglePin() {
  const std::weak_ptr<bool> disposed = _disposed;
  // The coroutine keeps its own share of the window, because `_window` is out of reach if the
  // controller goes away between two awaits.
  auto window = _window;
  const bool pinned = co_await window->isAlwaysOnTop();
  // An unpinned window read false and is now asked for true; if it still answers false afterwards,
  // the state stays unpinned.
  co_await window->setAlwaysOnTop(!pinned);
  // The window's own answer, not the wish: the library may refuse the change.
  const bool now = co_await window->isAlwaysOnTop();
  const auto flag = disposed.lock();
  if (!flag || *flag) co_return;
  set(now);
}

QCoro::Task<void> WindowCaptionController::toggleMaximized() {
  auto window = _window;
  // Full screen is tested first, so a window that is both full screen and maximized only leaves
  // full screen on this press. From here on only the local `window` is used, so this may finish
  // after the controller is gone.
  if (co_await window->isFullScreen()) {
    co_await window->leaveFullScreen();
  } else if (co_await window->isMaximized()) {
    co_await window->unmaximize();
  } else {
    co_await window->maximize();
  }
}

void WindowCaptionController::set(std::optional<bool> pinned, std::optional<bool> maximized, std::optional<bool> fullScreen) {
  // Answers that arrive after dispose are dropped.
  if (*_disposed) return;
  setValue(value().copyWith(pinned, maximized, fullScreen));
}

void WindowCaptionController::dispose() {
  // The header's state calls this and the destructor calls it again; the flag makes the second
  // call do nothing. It is set before the listener is removed, and waiting coroutines check it
  // when they resume.
  if (*_disposed) return;
  *_disposed = true;
  callPort(_window->removeListener, this);
}

// Bar

tk::WidgetRef WindowHeaderBar::build(tk::BuildContext& context) const {
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  QColor drag = tavik::ChromeSurfaceExt::chromeSurface(scheme);
  // Out-of-range opacity is clamped: 1.3 counts as 1 and -0.2 as 0.
  if (chromeOpacity) drag.setAlphaF(float(std::clamp(*chromeOpacity, 0.0, 1.0)));
  auto area = tk::make<tk::GestureDetector>(tk::ColoredBox(drag));
  // `onDrag` is copied, since the gesture can come after this widget has been replaced.
  area->onPanStart = [onDrag = onDrag](const tk::DragStartDetails&) {
    if (onDrag) onDrag();
  };
  area->onDoubleTap = onDoubleTap;
  // The drag area lies beneath and the actions on top, so the buttons get their presses first, and
  // the rest of the strip takes drags and double taps.
  auto strip = tk::make<tk::Stack>(std::vector<tk::WidgetRef>{
      tk::Positioned::fill(area), tk::make<tk::Align>(tk::AlignmentDirectional::centerEnd(), actions)});
  auto column = tk::make<tk::Column>(std::vector<tk::WidgetRef>{tk::make<tk::Expanded>(strip), tk::make<tavik::Divider>(1.0)});
  column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  // With an opacity the backing is transparent, since a solid surface here would hide what the
  // drag colour lets through.
  return tk::make<tk::SizedBox>(std::nullopt, height, tk::ColoredBox(chromeOpacity ? QColor(Qt::transparent) : scheme.surface, column));
}

// Buttons

namespace {

// Hover and press are kept here as well as in the region, because the glyph colour is chosen in
// build: on a danger button it turns to onError to stand out on the error fill.
class CaptionButtonState final : public tk::State<CaptionButton> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override {
    const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
    const bool alarm = widget().danger && (_hovered || _pressed);
    auto region = tk::make<tavik::PressRegion>(tk::make<tk::Center>(widget().glyph(alarm ? scheme.onError : scheme.onSurface)));
    region->onPressed = widget().onPressed;
    region->onHover = [this](bool on) { setState([&] { _hovered = on; }); };
    region->onPressedChange = [this](bool on) { setState([&] { _pressed = on; }); };
    if (widget().danger) {
      const QColor error = scheme.error;
      const tk::Brightness brightness = scheme.brightness;
      // The resolver can run after build, so it copies the colour and brightness. Hover or press
      // gives the error fill; every other set of states goes to StateOverlay.
      region->overlay = tk::WidgetStateProperty<std::optional<QColor>>::resolveWith(
          [error, brightness](const tk::WidgetStates& s) -> std::optional<QColor> {
            if (s.contains(tk::WidgetState::hovered) || s.contains(tk::WidgetState::pressed)) return error;
            return tavik::StateOverlay{true, true}.resolveFor(s, brightness);
          });
    } else {
      region->stateOverlay = tavik::StateOverlay{true, true};
    }
    auto button = tk::make<tk::SizedBox>(kCaptionButtonWidth, kHeaderHeight, region);
    auto tip = tk::make<tavik::Tooltip>(widget().tooltip, button);
    tip->triggerMode = tk::TooltipTriggerMode::longPress;
    // A glyph alone names nothing: the button is named by its tooltip for accessibility.
    tk::SemanticsProperties semantics;
    semantics.label = widget().tooltip;
    semantics.isButton = true;
    // An empty callback reports the button as disabled.
    semantics.isEnabled = bool(widget().onPressed);
    semantics.onTap = widget().onPressed;
    auto node = std::make_shared<tk::Semantics>(std::move(semantics), tip);
    node->container = true;
    return node;
  }

 private:
  bool _hovered = false, _pressed = false;
};

// Rebuilds the row whenever the controller notifies. The subscription moves when the widget brings
// another controller and ends in dispose.
class WindowHeaderActionsState final : public tk::State<WindowHeaderActions> {
 public:
  void initState() override { listenTo(widget().controller.get()); }
  void didUpdateWidget(const tk::Widget& old) override {
    if (static_cast<const WindowHeaderActions&>(old).controller != widget().controller) listenTo(widget().controller.get());
  }
  void dispose() override { _listener = {}; }

  tk::WidgetRef build(tk::BuildContext& context) override {
    const AppLocalizations words = AppLocalizations::of(context);
    const WindowCaptionState state = widget().controller->value();
    const WindowHeaderCallbacks& on = widget().callbacks;
    const bool pinned = state.isPinned;
    auto pin = tk::make<CaptionButton>(pinned ? words.unpinWindow() : words.pinWindow(), on.pin, [pinned](QColor color) -> tk::WidgetRef {
      return tk::make<tavik::IconTheme>(tavik::IconThemeData{color, std::nullopt, 16.0, std::nullopt},
                                        tk::make<tk::SizedBox>(16.0, 16.0, tk::make<tavik::AnimatedGlyph>(pinGlyph(), pinned)));
    });
    auto caption = [](tavik::CaptionGlyph glyph) {
      return [glyph](QColor color) -> tk::WidgetRef {
        return tk::make<tavik::IconTheme>(tavik::IconThemeData{color, std::nullopt, 10.0, std::nullopt},
                                          tk::make<tk::SizedBox>(10.0, 10.0, tk::make<tavik::CaptionIcon>(glyph)));
      };
    };
    // Full screen comes before maximized, in the same order as toggleMaximized, so the tooltip
    // names what the press will do: with both true it says exit full screen.
    const QString restoreTip = state.isFullScreen ? words.exitFullScreen() : state.isMaximized ? words.unmaximize() : words.maximize();
    const auto restoreGlyph = state.isFullScreen || state.isMaximized ? tavik::CaptionGlyph::restore : tavik::CaptionGlyph::maximize;
    std::vector<tk::WidgetRef> buttons{
        pin,
        tk::make<CaptionButton>(words.minimize(), on.minimize, caption(tavik::CaptionGlyph::minimize)),
        tk::make<CaptionButton>(restoreTip, on.maximizeOrRestore, caption(restoreGlyph)),
        tk::make<CaptionButton>(words.close(), on.close, caption(tavik::CaptionGlyph::close), true),
    };
    auto row = tk::make<tk::Row>(std::move(buttons));
    // The row is only as wide as its buttons, so the bar can align it to the end and the rest
    // stays free for dragging.
    row->mainAxisSize = tk::MainAxisSize::min;
    return row;
  }

 private:
  void listenTo(WindowCaptionController* controller) {
    _listener = controller ? tk::ListenerHandle(controller, controller->addListener([this] { setState(); })) : tk::ListenerHandle();
  }
  tk::ListenerHandle _listener;
};

class WindowHeaderState final : public tk::State<WindowHeader> {
 public:
  void initState() override {
    _window = StateScope::containerOf(context()).read(captionWindowProvider);
    _controller = std::make_shared<WindowCaptionController>(_window);
  }
  void dispose() override {
    _watches.clear();
    // Called by hand because the actions widget shares the controller and may outlive this state,
    // which would delay the destructor.
    _controller->dispose();
  }

  tk::WidgetRef build(tk::BuildContext& context) override {
    const bool mobile = _watches.watch(context, isMobileViewProvider);
    const std::optional<double> blur = _watches.watch(context, windowBlurProvider);
    // In the mobile view the bar is opaque even when a blur value is set.
    const std::optional<double> opacity = mobile ? std::nullopt : blur;
    // The callbacks hold the controller weakly, so a press after it is gone does nothing.
    // Minimizing, closing and dragging bypass the controller and share the window itself.
    std::weak_ptr<WindowCaptionController> weak = _controller;
    auto window = _window;
    auto toggleMaximized = [weak] {
      if (auto c = weak.lock()) run("Maximizing failed: ", c->toggleMaximized());
    };
    WindowHeaderCallbacks callbacks{
        [weak] {
          if (auto c = weak.lock()) run("Pinning failed: ", c->togglePin());
        },
        [window] { run("Minimizing failed: ", window->minimize()); },
        toggleMaximized,
        [window] { callPort(window->close); },
    };
    return tk::make<WindowHeaderBar>(
        kHeaderHeight, [window] { run("Dragging failed: ", window->startDragging()); }, toggleMaximized, opacity,
        tk::make<WindowHeaderActions>(_controller, std::move(callbacks)));
  }

 private:
  std::shared_ptr<CaptionWindow> _window;
  std::shared_ptr<WindowCaptionController> _controller;
  StateWatches _watches{this};
};

class WindowHeaderLayoutState final : public tk::State<WindowHeaderLayout> {
 public:
  void initState() override {
    // The entry is made once and reads `widget()` each time it builds. build hands the overlay the
    // same entry every time, so a new child or bar shows only because didUpdateWidget marks the
    // entry.
    _entry = std::make_shared<tk::OverlayEntry>([this](tk::BuildContext&) -> tk::WidgetRef {
      auto content = tk::make<tk::Positioned>(widget().child);
      content->left = 0, content->right = 0, content->bottom = 0, content->top = widget().height;
      auto bar = tk::make<tk::Positioned>(widget().titleBar);
      bar->left = 0, bar->right = 0, bar->top = 0, bar->height = widget().height;
      // The bar comes last and so lies on top; the content starts `height` down and is not covered
      // by it.
      return tk::make<tk::Stack>(std::vector<tk::WidgetRef>{content, bar});
    });
  }
  void didUpdateWidget(const tk::Widget&) override { _entry->markNeedsBuild(); }
  tk::WidgetRef build(tk::BuildContext& context) override { return tk::make<tk::Overlay>(std::vector<tk::OverlayEntryRef>{_entry}); }

 private:
  tk::OverlayEntryRef _entry;
};

class WindowHeaderContainerState final : public tk::State<WindowHeaderContainer> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override {
    // The header follows the layout and the app's version.
    _watches.watch(context, isMobileViewProvider);
    _watches.watch(context, versionProvider);
    // The two watches are there for their rebuilds, not their values: a change makes a new header
    // widget, which reaches the overlay entry through the layout's didUpdateWidget.
    return tk::make<WindowHeaderLayout>(kHeaderHeight, tk::make<WindowHeader>(), widget().child);
  }

 private:
  StateWatches _watches{this};
};

}  // namespace

std::unique_ptr<tk::StateBase> CaptionButton::createState() const { return std::make_unique<CaptionButtonState>(); }
std::unique_ptr<tk::StateBase> WindowHeaderActions::createState() const { return std::make_unique<WindowHeaderActionsState>(); }
std::unique_ptr<tk::StateBase> WindowHeader::createState() const { return std::make_unique<WindowHeaderState>(); }
std::unique_ptr<tk::StateBase> WindowHeaderLayout::createState() const { return std::make_unique<WindowHeaderLayoutState>(); }
std::unique_ptr<tk::StateBase> WindowHeaderContainer::createState() const { return std::make_unique<WindowHeaderContainerState>(); }

}  // namespace ov
