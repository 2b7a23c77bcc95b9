#pragma once

// The UI program as the runner hosts it: its view (a toolkit host window inside the runner's
// window), the native bridge's lifecycle wired to the toolkit, and the start-up (bootstrap.h
// over desktop_start.h). A started program shows the application root with, until the screens
// exist, the first page (the core's state and the current profile), and attaches after its
// first frame; a failed start shows the init-error app in a window of its own size, whose close
// ends the program. The core closes when the engine goes.

#include <QObject>
#include <QSize>
#include <QSet>
#include <QStringList>
#include <QWindow>

#include <memory>
#include <vector>

#include "app/manager/bootstrap.h"
#include "app/manager/desktop_start.h"
#include "app/common/ui/import_question.h"
#include "app/manager/system_services.h"
#include "app/providers/state/container.h"

namespace tk {
class GlFragmentProgramLoader;
class HostWindow;
class InputBridge;
}  // namespace tk

namespace ov {

class WindowListener;

class AppEngine final : public QObject {
public:
  AppEngine(QStringList entrypointArguments, QWindow* host, QSize size);
  ~AppEngine() override;

  QWindow* view() const;
  // Arguments handed over by a later start: untrusted; see handoff_links.h.
  void handOff(const QStringList& arguments);

private:
  QCoro::Task<void> boot();
  void showRoot();
  void showInitFailure(const StartFailure& failure);
  void import(const QUrl& url);

  QStringList _arguments;
  QSet<QString> _registeredSchemes;  // registered by this run for links it was handed
  // Installed for the engine's life; before the view, which may draw through it.
  std::unique_ptr<tk::GlFragmentProgramLoader> _programs;
  std::unique_ptr<tk::HostWindow> _view;
  std::unique_ptr<tk::InputBridge> _input;
  QWindow* _host;
  std::unique_ptr<DesktopStart> _start;
  std::unique_ptr<Bootstrap> _bootstrap;
  std::unique_ptr<QObject> _testControl;
  std::unique_ptr<ImportQuestion> _importQuestion;
  std::unique_ptr<WindowListener> _failureClose;
};

}  // namespace ov
