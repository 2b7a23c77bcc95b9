#pragma once

// The UI program as the runner hosts it: its view (a toolkit host window inside the runner's
// window), the native bridge with the window's lifecycle wired to the toolkit, and, until the
// app shell exists, a start-up that reads the stored settings and the current profile, shows
// the first page and shows the window unless the user asked for a silent start.

#include <QObject>
#include <QSize>
#include <QStringList>
#include <QWindow>

#include <memory>

#include "app/manager/first_page.h"
#include "app/manager/system_services.h"
#include "app/providers/state/container.h"

namespace tk {
class HostWindow;
class InputBridge;
}  // namespace tk

namespace ov {

class AppEngine final : public QObject {
public:
  AppEngine(QStringList entrypointArguments, QWindow* host, QSize size);
  ~AppEngine() override;

  QWindow* view() const;
  // Arguments handed over by a later start: untrusted; see handoff_links.h.
  void handOff(const QStringList& arguments);
  const std::shared_ptr<FirstPageModel>& model() const { return _model; }

private:
  QCoro::Task<void> boot();
  void confirmImport();

  QStringList _arguments;
  std::unique_ptr<tk::HostWindow> _view;
  std::unique_ptr<tk::InputBridge> _input;
  std::shared_ptr<FirstPageModel> _model;
  std::optional<ProviderSubscription> _coreStatus;
  SingleInstanceLock _dataLock;
};

}  // namespace ov
