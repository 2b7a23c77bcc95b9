#pragma once

// The window and hot-key operations as the app calls them. Each fails with BridgeStateError
// before OrvaneLib::init; the library's error texts are raised as NativeError. The window
// facade (DesktopWindow) wraps the ones the window policy uses.

#include "app/orvane_api/bridge_stream.h"
#include "app/orvane_api/desktop_records.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <optional>

namespace ov {

QCoro::Task<void> windowClose();
QCoro::Task<void> windowEnsureInitialized();
QCoro::Task<void> windowFocus();
QCoro::Task<WindowBounds> windowGetBounds();
QCoro::Task<WindowPoint> windowGetCursorPosition();
QCoro::Task<QList<WindowDisplay>> windowGetDisplays();
QCoro::Task<void> windowHide();
QCoro::Task<bool> windowIsAlwaysOnTop();
QCoro::Task<bool> windowIsEffectSupported(WindowEffect effect);
QCoro::Task<bool> windowIsFullScreen();
QCoro::Task<bool> windowIsMaximized();
QCoro::Task<bool> windowIsMinimized();
QCoro::Task<bool> windowIsVisible();
QCoro::Task<void> windowMaximize();
QCoro::Task<void> windowMinimize();
QCoro::Task<void> windowSetAlwaysOnTop(bool onTop);
// Each absent part stays unchanged.
QCoro::Task<void> windowSetBounds(std::optional<double> x, std::optional<double> y, std::optional<double> width,
                                  std::optional<double> height);
QCoro::Task<void> windowSetEffect(WindowEffect effect, quint32 tint, std::optional<WindowBrightness> brightness);
// Leaves full screen.
QCoro::Task<void> windowSetFullScreen();
QCoro::Task<void> windowSetMinimumSize(double width, double height);
// Keeps the close button from closing the window: a close request arrives as the close signal.
QCoro::Task<void> windowSetPreventClose();
QCoro::Task<void> windowSetRoundedCorners(bool rounded);
QCoro::Task<void> windowSetSkipTaskbar(bool skip);
QCoro::Task<void> windowSetTitleBarStyle(TitleBarStyle style);
QCoro::Task<void> windowShow();
BridgeStream<WindowSignal> windowSignals();
QCoro::Task<void> windowStartDragging();
QCoro::Task<void> windowUnmaximize();

// Hot keys: replaces every registered global hot key; the specs that could not be registered.
QList<HotKeyFailure> setHotKeys(const QList<HotKeySpec>& specs);
// The action index of each hot key the user presses.
BridgeStream<quint32> hotKeyEvents();

}  // namespace ov
