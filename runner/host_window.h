#pragma once

// The runner's main window: the top-level window the native library's window operations act
// on (found by its object name), created hidden. It holds the engine's view as its one child,
// keeps the child filling it and focused, and ends the event loop when it is closed.

#include <QString>
#include <QWindow>

#include <memory>

#include "runner/engine.h"

namespace ovrunner {

inline constexpr char kHostWindowName[] = "ostrel-host-window";
inline constexpr char kWindowTitle[] = "Ostrel Veltra";
// Logical pixels; Qt scales them by the screen's device pixel ratio.
inline constexpr QPoint kWindowOrigin{10, 10};
inline constexpr QSize kWindowSize{1280, 720};

class HostWindow final : public QWindow {
public:
  HostWindow(EngineProject project, std::unique_ptr<Engine> engine);
  ~HostWindow() override;

  // Creates the native window, hidden, and starts the engine's view inside it. False when the
  // engine made no view.
  bool create(const QString& title, QPoint origin, QSize size);
  void setQuitOnClose(bool quit) { _quitOnClose = quit; }
  // Makes `child` fill the window and gives it the focus.
  void setChildContent(QWindow* child);
  QWindow* childContent() const { return _child; }
  // Brings the window to the front (a later start asked for it).
  void activate();
  Engine* engine() const { return _engine.get(); }
  // What accessibility clients see of the window: the interface the engine's view provides for
  // it (its contents), found by Qt's interface factories.
  QAccessibleInterface* accessibleRoot() const override;

protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

private:
  void fillWithChild();

  EngineProject _project;
  std::unique_ptr<Engine> _engine;
  QWindow* _child = nullptr;
  bool _quitOnClose = false;
};

}  // namespace ovrunner
