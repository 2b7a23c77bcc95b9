#include "runner/runner_main.h"

#include <QApplication>

#include <cstdio>

#include "runner/arguments.h"
#include "runner/engine.h"
#include "runner/font_list.h"
#include "runner/host_window.h"
#include "runner/malloc_arenas.h"
#include "runner/native_library.h"
#include "runner/single_instance.h"

namespace ovrunner {

int runnerMain(int argc, char** argv) {
  // Before any thread: the first ones start with the font configuration below.
  limitMallocArenas();
  const QStringList arguments = startupArguments(argc, argv);
  // Answered before any display is opened: these need no window.
  const StartRequest request = startRequest(arguments);
  switch (request.action) {
    case StartAction::unknownOption:
      std::fputs(("OstrelVeltra: unknown option " + request.option + "\nTry 'OstrelVeltra --help'.\n").toUtf8().constData(),
                 stderr);
      return 2;
    case StartAction::help:
      std::fputs(helpText().toUtf8().constData(), stdout);
      return 0;
    case StartAction::version:
      std::fputs((versionLine() + u'\n').toUtf8().constData(), stdout);
      return 0;
    case StartAction::clearStaleProxy:
      return clearStaleProxy(NativeLibrary::instance());
    case StartAction::run:
      break;
  }

  SingleInstance instance;
  // Another instance of this user runs: it takes the arguments and comes to the front. When it
  // does not answer, this start goes on alone.
  if (!instance.claim() && instance.handOff(arguments)) return 0;

  // Started before the application object, whose platform plugin it overlaps.
  const auto fontConfiguration = startFontConfiguration();
  // Widgets: the file-selection dialogs and the tray need a QApplication.
  QApplication app(argc, argv);
  QApplication::setApplicationDisplayName(QLatin1String(kWindowTitle));
  // The window hides to the tray; only closing it for good ends the program.
  QApplication::setQuitOnLastWindowClosed(false);
  // The first frame needs the font list; it fills while the library loads and the data is
  // read. Declared after the application: the worker ends before the application does.
  const auto fontList = startFontList(fontConfiguration);

  auto engine = Engine::open();
  if (!engine) return 1;
  HostWindow window(EngineProject{arguments}, std::move(engine));
  instance.listen([&window](const QStringList& handed) {
    window.activate();
    window.engine()->handOff(handed);
  });
  if (!window.create(QLatin1String(kWindowTitle), kWindowOrigin, kWindowSize)) return 1;
  window.setQuitOnClose(true);
  // The program's exit passes its code (1 when a step of it failed).
  return app.exec();
}

}  // namespace ovrunner
