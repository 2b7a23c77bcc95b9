#include "app/manager/app_engine.h"

#include "app/common/async.h"
#include "app/common/path.h"
#include "app/common/print.h"
#include "app/common/record.h"
#include "app/common/yaml_reader.h"
#include "app/database/preferences.h"
#include "app/database/preferences_store.h"
#include "app/manager/handoff_links.h"
#include "app/manager/system_services.h"
#include "app/models/config.h"
#include "app/orvane_api/orvane_lib.h"
#include "app/orvane_api/window/desktop_window.h"
#include "app/providers/app_state.h"
#include "app/providers/global_state.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/host/host_window.h"
#include "toolkit/host/input_bridge.h"
#include "toolkit/widgets/app_lifecycle.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace ov {

namespace {

tk::AppLifecycleState toolkitState(EngineLifecycle state) {
  switch (state) {
    case EngineLifecycle::hidden: return tk::AppLifecycleState::hidden;
    case EngineLifecycle::inactive: return tk::AppLifecycleState::inactive;
    case EngineLifecycle::resumed: break;
  }
  return tk::AppLifecycleState::resumed;
}

// The current profile as the page names it: its id and how many proxies its file holds.
QString describeProfile(qint64 id) {
  QFile file(AppPath().getProfilePath(id));
  if (!file.open(QIODevice::ReadOnly)) return QString::number(id) + QStringLiteral(" (file missing)");
  const QByteArray bytes = file.readAll();
  qint64 proxies = 0;
  try {
    const Json document = loadPlainYamlUtf8(std::string_view(bytes.constData(), size_t(bytes.size())));
    if (document.is_object() && document.contains("proxies") && document["proxies"].is_array())
      proxies = qint64(document["proxies"].size());
  } catch (const std::exception& e) {
    return QString::number(id) + QStringLiteral(" (unreadable: ") + QString::fromUtf8(e.what()) + QStringLiteral(")");
  }
  return QString::number(id) + QStringLiteral(", ") + QString::number(proxies) + QStringLiteral(" proxies");
}

}  // namespace

AppEngine::AppEngine(QStringList entrypointArguments, QWindow* host, QSize size)
    : _arguments(std::move(entrypointArguments)), _model(std::make_shared<FirstPageModel>()) {
  _view = std::make_unique<tk::HostWindow>(host);
  _view->resize(size);
  _view->setRootWidget(firstPage(_model, {[this] { confirmImport(); }, [this] {
                                            auto state = _model->value();
                                            state.pendingImport.reset();
                                            _model->setValue(state);
                                          }}));
  _input = std::make_unique<tk::InputBridge>(*_view, tk::FocusManager::instance());

  if (!globalState().hasContainer()) globalState().setContainer(std::make_unique<ProviderContainer>());
  _coreStatus = globalState().container().listen(
      coreStatusProvider,
      [this](const auto&, CoreStatus status) {
        auto state = _model->value();
        state.coreStatus = enumName(status);
        _model->setValue(state);
      },
      {.fireImmediately = true});
  boot();
}

AppEngine::~AppEngine() {
  _coreStatus.reset();
  DesktopWindow::instance().setLifecycleSink({});
  _input.reset();
  _view.reset();
}

QWindow* AppEngine::view() const { return _view.get(); }

QCoro::Task<void> AppEngine::boot() {
  QPointer<AppEngine> self(this);
  try {
    if (!OrvaneLib::instance().isInitialized()) co_await OrvaneLib::instance().init();
    DesktopWindow::instance().setLifecycleSink([](EngineLifecycle state) { tk::setAppLifecycleState(toolkitState(state)); });
    co_await DesktopWindow::instance().ensureInitialized();
    // Started, not awaited: the page does not wait for the desktop entries.
    registerUrlSchemes([](QString scheme) {
      return OrvaneLib::instance().api().registerUrlScheme(std::move(scheme), QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath());
    });
  } catch (const std::exception& e) {
    commonPrint().log(QStringLiteral("Native library unavailable: ") + QString::fromUtf8(e.what()), LogLevel::warning);
  }
  if (!self) co_return;

  // Before any stored data is read: a second instance must not touch the data folder.
  if (!_dataLock.acquire(AppPath().lockFilePath())) {
    commonPrint().log(QStringLiteral("another instance owns the data directory, exiting"), LogLevel::warning);
    QCoreApplication::exit(0);
    co_return;
  }
  AtomicFilePreferencesStore store([]() -> QCoro::Task<QString> { co_return AppPath().sharedPreferencesPath(); });
  Preferences preferences(store);
  const std::optional<Json> stored = co_await preferences.getConfigMap();
  if (!self) co_return;
  Config config = stored ? Config::fromJson(*stored) : Config::defaultDocument();
  auto state = _model->value();
  if (config.currentProfileId) state.profile = describeProfile(*config.currentProfileId);
  _model->setValue(state);

  if (config.appSettingProps.silentLaunch || !OrvaneLib::instance().isInitialized()) co_return;
  try {
    co_await DesktopWindow::instance().show();
  } catch (const std::exception& e) {
    commonPrint().log(QStringLiteral("Showing the window failed: ") + QString::fromUtf8(e.what()), LogLevel::warning);
  }
}

void AppEngine::handOff(const QStringList& arguments) {
  const QList<QUrl> subscriptions = subscriptionsFromArguments(arguments);
  if (subscriptions.isEmpty()) return;
  auto state = _model->value();
  // One confirmation at a time: the newest link replaces an unanswered one.
  state.pendingImport = subscriptions.last();
  _model->setValue(state);
}

void AppEngine::confirmImport() {
  auto state = _model->value();
  if (!state.pendingImport) return;
  commonPrint().log(QStringLiteral("Import of a handed-over subscription confirmed: ") +
                    state.pendingImport->toDisplayString(QUrl::RemoveUserInfo));
  state.pendingImport.reset();
  _model->setValue(state);
}

}  // namespace ov
