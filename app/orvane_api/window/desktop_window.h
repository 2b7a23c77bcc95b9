#pragma once

// The one object through which the app talks to its main window: the window operations with
// the UI's geometry types, and the library's window signals turned into WindowListener
// callbacks (dispatched over a copy of the listener list) and UI-engine lifecycle changes.

#include "app/orvane_api/bridge_stream.h"
#include "app/orvane_api/desktop_records.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace ov {

class OrvaneLibApiImpl;

enum class WindowEvent {
    close,
    maximize,
    unmaximize,
    minimize,
    restore,
    geometryChanged,
    enterFullScreen,
    leaveFullScreen,
    shouldTerminate,
    activate,
    screensUnseen,
    screensSeen,
};

// The UI engine's lifecycle states the window reports.
enum class EngineLifecycle { hidden, inactive, resumed };
// The engine's own text form of a lifecycle state ("AppLifecycleState.resumed").
QString engineLifecycleText(EngineLifecycle state);

// Callbacks without arguments; each does nothing unless overridden. Not awaited.
class WindowListener {
public:
    virtual ~WindowListener() = default;
    virtual void onWindowClose() {}
    virtual void onWindowMaximize() {}
    virtual void onWindowUnmaximize() {}
    virtual void onWindowMinimize() {}
    virtual void onWindowRestore() {}
    virtual void onWindowGeometryChanged() {}
    virtual void onWindowEnterFullScreen() {}
    virtual void onWindowLeaveFullScreen() {}
    virtual void onWindowShouldTerminate() {}
    virtual void onWindowActivate() {}
    virtual void onWindowScreensUnseen() {}
    virtual void onWindowScreensSeen() {}
};

// Rectangles are left, top, right, bottom.
struct DesktopDisplay {
    QRectF bounds;
    QRectF workArea;
    double scaleFactor = 1;
    bool isPrimary = false;
    friend bool operator==(const DesktopDisplay&, const DesktopDisplay&) = default;
};

class DesktopWindow final {
public:
    struct Environment {
        std::function<std::shared_ptr<OrvaneLibApiImpl>()> api;
        // Where lifecycle changes go: the UI engine's lifecycle channel.
        std::function<void(EngineLifecycle)> postLifecycle;
    };

    // The process-wide facade over OrvaneLib's operations.
    static DesktopWindow& instance();
    explicit DesktopWindow(Environment environment) : _env(std::move(environment)) {}

    // The engine's lifecycle channel, set by the program once its engine exists.
    void setLifecycleSink(std::function<void(EngineLifecycle)> sink) { _env.postLifecycle = std::move(sink); }

    void addListener(WindowListener* listener);
    void removeListener(WindowListener* listener);
    bool hasListener(WindowListener* listener) const { return _listeners.contains(listener); }

    // Subscribes to the window signals once, then windowEnsureInitialized.
    QCoro::Task<void> ensureInitialized();
    QCoro::Task<QRectF> getBounds();
    // Whatever is not given stays unchanged.
    QCoro::Task<void> setBounds(std::optional<QPointF> position, std::optional<QSizeF> size);
    QCoro::Task<QList<DesktopDisplay>> getDisplays();
    // The first display marked primary, else the first; nothing without displays.
    QCoro::Task<std::optional<DesktopDisplay>> getPrimaryDisplay();
    QCoro::Task<QPointF> getCursorPosition();
    QCoro::Task<void> setMinimumSize(QSizeF size);
    // The brightness is sent absent when it is neither light nor dark.
    QCoro::Task<void> setEffect(WindowEffect effect, std::optional<WindowBrightness> brightness, quint32 tint);
    QCoro::Task<void> show();
    QCoro::Task<void> hide();
    QCoro::Task<void> minimize();
    QCoro::Task<void> startDragging();

    void dispatch(WindowEvent event);
    // Dispatches, or keeps the event for the first listener when there is none yet.
    void dispatchOrHold(WindowEvent event);
    // One item of the signal stream.
    void onSignal(WindowSignal signal);

    static QRectF rectOf(const WindowBounds& bounds);
    static DesktopDisplay displayOf(const WindowDisplay& display);

private:
    Environment _env;
    QList<WindowListener*> _listeners;
    // Close and terminate requests that arrived with no listener, in order, each once.
    QList<WindowEvent> _held;
    bool _deliveringHeld = false;
    std::shared_ptr<const bool> _life = std::make_shared<const bool>(true);
    std::optional<BridgeStream<WindowSignal>::Subscription> _subscription;
};

}  // namespace ov
