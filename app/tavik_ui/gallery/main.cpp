// The kit gallery in a window: every kit component in its states, one page at a time.
// --page N opens page N. With --screenshot FILE it grabs the window after a second, saves it
// and quits (0 when the window was drawn and saved), for checking a real window.
#include "pages.h"

#include "toolkit/focus/focus_node.h"
#include "toolkit/host/host_window.h"
#include "toolkit/host/input_bridge.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const QStringList args = app.arguments();
  int page = 0;
  if (const int at = int(args.indexOf(QStringLiteral("--page"))); at >= 0 && at + 1 < args.size()) page = args.at(at + 1).toInt();
  tk::HostWindow window;
  window.setTitle(QStringLiteral("Kit gallery"));
  window.resize(1100, 680);
  window.setRootWidget(tavik::gallery::kitGallery(page));
  tk::InputBridge bridge(window, tk::FocusManager::instance());
  window.show();

  if (const int at = int(args.indexOf(QStringLiteral("--screenshot"))); at >= 0) {
    if (at + 1 >= args.size()) return 2;
    const QString file = args.at(at + 1);
    QTimer::singleShot(1200, &app, [&window, file] {
      const QPixmap shot = window.screen()->grabWindow(window.winId());
      const bool ok = shot.save(file);
      QCoreApplication::exit(ok && window.flushCount() > 0 ? 0 : 1);
    });
  }
  return app.exec();
}
