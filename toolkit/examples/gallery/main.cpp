// Shows the gallery scene in a window. With --screenshot FILE it grabs the window after a
// second of animation, saves it and quits (for checking a real window under a display server).
// With --navigation the scene sits beside a long list under a navigator that pushes a page
// and a modal route. With --still nothing animates (an idle window draws no frames). The name
// field and the buttons take the keyboard and the mouse.
#include "gallery_navigation.h"
#include "gallery_scene.h"
#include "toolkit/host/host_window.h"
#include "toolkit/host/input_bridge.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  tk::HostWindow window;
  window.setTitle(QStringLiteral("Toolkit gallery"));
  window.resize(1100, 640);
  const bool navigation = QGuiApplication::arguments().contains(QStringLiteral("--navigation"));
  const bool still = QGuiApplication::arguments().contains(QStringLiteral("--still"));
  window.setRootWidget(navigation ? gallery::galleryWithNavigation() : gallery::galleryScene(tk::Duration(2000000), !still));
  // Pointer, key and input-method events reach the gestures, the focus chain and the field.
  tk::InputBridge bridge(window, tk::FocusManager::instance());
  window.show();

  const QStringList args = app.arguments();
  const int at = int(args.indexOf(QStringLiteral("--screenshot")));
  if (at >= 0 && at + 1 < args.size()) {
    const QString file = args.at(at + 1);
    QTimer::singleShot(1200, &app, [&window, file] {
      const QPixmap shot = window.screen()->grabWindow(window.winId());
      const bool ok = shot.save(file);
      QCoreApplication::exit(ok && window.flushCount() > 0 ? 0 : 1);
    });
  }
  return app.exec();
}
