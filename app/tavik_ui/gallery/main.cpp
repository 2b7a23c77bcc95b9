// The kit gallery in a window: every kit component in its states, one page at a time.
// --page N opens page N. With --screenshot FILE it grabs the window a second after it was first
// drawn, saves it and quits (0 when the window was drawn and saved), for checking a real window.
#include "pages.h"

#include "toolkit/focus/focus_node.h"
#include "toolkit/host/gl_fragment_program.h"
#include "toolkit/host/host_window.h"
#include "toolkit/host/input_bridge.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <memory>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const QStringList args = app.arguments();
  int page = 0;
  if (const int at = int(args.indexOf(QStringLiteral("--page"))); at >= 0 && at + 1 < args.size()) page = args.at(at + 1).toInt();
  // Glass and sparkles run their programs where an OpenGL context can be made (on the first ask).
  tk::GlFragmentProgramLoader programs;
  tk::FragmentProgramLoader::setInstance(&programs);
  tk::HostWindow window;
  window.setTitle(QStringLiteral("Kit gallery"));
  window.resize(1100, 680);
  window.setRootWidget(tavik::gallery::kitGallery(page));
  tk::InputBridge bridge(window, tk::FocusManager::instance());
  window.show();

  if (const int at = int(args.indexOf(QStringLiteral("--screenshot"))); at >= 0) {
    if (at + 1 >= args.size()) return 2;
    const QString file = args.at(at + 1);
    // Grab once the window has been drawn and a second has passed; a loaded machine may take
    // longer than that for the first frame, so wait for it up to a minute.
    auto* poll = new QTimer(&app);
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QObject::connect(poll, &QTimer::timeout, &app, [&window, file, started, poll] {
      const bool drawn = window.flushCount() > 0;
      if (!drawn && started->elapsed() < 60000) return;
      if (drawn && started->elapsed() < 1200) return;
      poll->stop();
      const QPixmap shot = window.screen()->grabWindow(window.winId());
      QCoreApplication::exit(drawn && shot.save(file) ? 0 : 1);
    });
    poll->start(100);
  }
  const int result = app.exec();
  tk::FragmentProgramLoader::setInstance(nullptr);
  return result;
}
