#pragma once

// The app's own title bar: a 32-high strip over every route with a drag area and four caption
// buttons (pin, minimize, maximize or restore, close) acting on the main window, and the
// controller that keeps the buttons in step with the window.

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "app/orvane_api/window/desktop_window.h"
#include "app/providers/state/container.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/widgets/component.h"

namespace ov {

inline constexpr double kHeaderHeight = 32;
inline constexpr double kCaptionButtonWidth = 46;

struct WindowCaptionState {
  bool isPinned = false;  // the window stays on top
  bool isMaximized = false;
  bool isFullScreen = false;
  bool operator==(const WindowCaptionState&) const = default;
  WindowCaptionState copyWith(std::optional<bool> pinned, std::optional<bool> maximized = std::nullopt,
                              std::optional<bool> fullScreen = std::nullopt) const {
    return {pinned.value_or(isPinned), maximized.value_or(isMaximized), fullScreen.value_or(isFullScreen)};
  }
};

// What the title bar asks of the main window; by default the native window operations, the
// window facade's listeners and the system action's close.
struct CaptionWindow {
  std::function<QCoro::Task<bool>()> isAlwaysOnTop, isMaximized, isFullScreen;
  std::function<QCoro::Task<void>(bool)> setAlwaysOnTop;
  std::function<QCoro::Task<void>()> maximize, unmaximize, leaveFullScreen, minimize, startDragging;
  std::function<void(WindowListener*)> addListener, removeListener;
  // Hides the window or quits, as the settings say.
  std::function<void()> close;
};
extern const Provider<std::shared_ptr<CaptionWindow>> captionWindowProvider;

// Follows the window's pinned, maximized and full-screen flags. Every change after `dispose`
// is ignored, so replies that arrive late never touch a released controller.
class WindowCaptionController final : public tk::ValueNotifier<WindowCaptionState>, public WindowListener {
 public:
  explicit WindowCaptionController(std::shared_ptr<CaptionWindow> window);
  ~WindowCaptionController() override;

  QCoro::Task<void> togglePin();
  // Leaves full screen, else unmaximizes, else maximizes: each state asked of the window now.
  QCoro::Task<void> toggleMaximized();
  void dispose();
  bool disposed() const { return *_disposed; }

  void onWindowMaximize() override { set(std::nullopt, true); }
  void onWindowUnmaximize() override { set(std::nullopt, false); }
  void onWindowEnterFullScreen() override { set(std::nullopt, std::nullopt, true); }
  void onWindowLeaveFullScreen() override { set(std::nullopt, std::nullopt, false); }

 private:
  QCoro::Task<void> readAll();
  void set(std::optional<bool> pinned, std::optional<bool> maximized = std::nullopt, std::optional<bool> fullScreen = std::nullopt);

  std::shared_ptr<CaptionWindow> _window;
  std::shared_ptr<bool> _disposed = std::make_shared<bool>(false);
};

// The strip: the drag area over its whole width, the button row at the end edge, a bottom
// hairline. `chromeOpacity`: none paints the scheme's surface; a value makes the strip
// transparent and the drag area the chrome surface at that alpha.
class WindowHeaderBar final : public tk::StatelessWidget {
 public:
  WindowHeaderBar(double height, std::function<void()> onDrag, std::function<void()> onDoubleTap,
                  std::optional<double> chromeOpacity, tk::WidgetRef actions)
      : height(height), onDrag(std::move(onDrag)), onDoubleTap(std::move(onDoubleTap)), chromeOpacity(chromeOpacity),
        actions(std::move(actions)) {}
  double height;
  std::function<void()> onDrag, onDoubleTap;
  std::optional<double> chromeOpacity;
  tk::WidgetRef actions;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

struct WindowHeaderCallbacks {
  std::function<void()> pin, minimize, maximizeOrRestore, close;
};

// The four caption buttons, rebuilt whenever the controller's state changes.
class WindowHeaderActions final : public tk::StatefulWidget {
 public:
  WindowHeaderActions(std::shared_ptr<WindowCaptionController> controller, WindowHeaderCallbacks callbacks)
      : controller(std::move(controller)), callbacks(std::move(callbacks)) {}
  std::shared_ptr<WindowCaptionController> controller;
  WindowHeaderCallbacks callbacks;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// One caption button: exactly 46 by the strip's height, square, a light overlay when hovered,
// focused or pressed; `danger` turns the background to the error colour and the glyph to
// on-error while hovered or pressed.
class CaptionButton final : public tk::StatefulWidget {
 public:
  CaptionButton(QString tooltip, std::function<void()> onPressed, std::function<tk::WidgetRef(QColor)> glyph,
                bool danger = false, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), tooltip(std::move(tooltip)), onPressed(std::move(onPressed)), glyph(std::move(glyph)),
        danger(danger) {}
  QString tooltip;
  std::function<void()> onPressed;
  std::function<tk::WidgetRef(QColor)> glyph;  // painted in the given colour
  bool danger;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// The title bar of one route: owns its controller for as long as it lives.
class WindowHeader final : public tk::StatefulWidget {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
};

// The child below a strip of `height`, the title bar over the strip across the full width, both
// in an overlay of their own so that popups of the content cover the bar.
class WindowHeaderLayout final : public tk::StatefulWidget {
 public:
  WindowHeaderLayout(double height, tk::WidgetRef titleBar, tk::WidgetRef child)
      : height(height), titleBar(std::move(titleBar)), child(std::move(child)) {}
  double height;
  tk::WidgetRef titleBar, child;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// The innermost layer around a route: the route's content below the app's title bar.
class WindowHeaderContainer final : public tk::StatefulWidget {
 public:
  explicit WindowHeaderContainer(tk::WidgetRef child) : child(std::move(child)) {}
  tk::WidgetRef child;
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace ov
