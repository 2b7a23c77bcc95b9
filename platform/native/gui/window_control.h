#pragma once

// The window operations on the program's real top-level window: the host window the runner
// created (a top-level QWindow named kHostWindowName, else the first top-level normal window).
// Everything here runs on the GUI thread. Geometry is in Qt's device-independent pixels, the
// same unit for bounds, displays and the cursor. Signals go to every windowSignals sink in the
// order Qt reports the changes.

#include <QObject>
#include <QPointer>
#include <QWindow>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/native/gui/sink_set.h"
#include "platform/native/wire.h"

namespace ovplat::native::gui {

inline constexpr char kHostWindowName[] = "ostrel-host-window";

// Wire indices of the window signals.
enum class WindowSignal : uint32_t {
  close = 0,
  maximize,
  unmaximize,
  minimize,
  restore,
  geometryChanged,
  enterFullScreen,
  leaveFullScreen,
  shouldTerminate,
  activate,
  lifecycleHidden,
  lifecycleInactive,
  lifecycleResumed,
  screensUnseen,
  screensSeen,
};

enum class WindowEffect : uint32_t { none = 0, mica = 1, blur = 2 };

class WindowControl final : public QObject {
public:
  // The one controller; GUI thread only.
  static WindowControl& instance();

  // True for the wire ids of the window operations.
  static bool isWindowOperation(int32_t id);
  // Runs one window operation (not windowSignals); the reply message.
  std::vector<uint8_t> run(int32_t id, WireIn& in);
  // windowSignals: the sink gets every later signal.
  void addSink(int64_t channel) { _sinks.add(channel); }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  WindowControl();
  // The host window, attached on first use; null when the program has none.
  QWindow* window();
  void attach(QWindow* window);
  void emitSignal(WindowSignal signal);
  void onStates(Qt::WindowStates states);
  void onLifecycle();
  bool setSkipTaskbar(QWindow* window, bool skip);

  SinkSet _sinks;
  QPointer<QWindow> _window;
  Qt::WindowStates _states = Qt::WindowNoState;
  std::optional<WindowSignal> _lifecycle;
  bool _preventClose = false;
  bool _skipTaskbar = false;
  bool _terminateHooked = false;
};

}  // namespace ovplat::native::gui
