#pragma once

// The proxy group editor in its nested form sheet over the profile screens' fixture (fresh
// database, the real group and profile copies), in English, with one custom profile. Filter
// patterns go to the real HarbexCore, started on the test's own pipe and ended with the test;
// every call it receives is counted by method. The custom proxy editor opens over it as well.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include "app/core/desktop/core_service.h"
#include "app/core/core_transport.h"
#include "app/core/desktop/launchers.h"
#include "app/features/custom_profile/ui/edit_custom_proxy_view.h"
#include "app/features/custom_profile/ui/edit_proxy_group_view.h"
#include "app/orvane_api/orvane_lib.h"
#include "app/providers/actions/profiles_environment.h"
#include "app/providers/config.h"
#include "app/providers/copy_values.h"
#include "app/providers/custom_profile_state.h"
#include "app/providers/profile_state.h"
#include "tests/app/common/task_runner.h"
#include "tests/app/features/profiles_ui/profiles_view_fixture.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"
#include "tests/support/pump.h"

namespace ov::test {

// Hands the core's calls to the service's client, counting them by method.
class CountingCoreHandler final : public CoreHandlerInterface {
 public:
  explicit CountingCoreHandler(CoreRpcClient& client) : _client(client) {}
  QList<CoreMethod> calls;
  qsizetype answered = 0;  // filter checks the core answered
  qsizetype count(CoreMethod method) const { return calls.count(method); }

 protected:
  QCoro::Task<std::any> _call(CoreMethod method, Json arguments, std::optional<CoreResultModel> model,
                              std::optional<std::chrono::milliseconds> timeout) override {
    calls.append(method);
    auto invoking = _client.invoke(method, {std::move(arguments), std::move(model), timeout});
    std::any result = co_await invoking;
    if (method == CoreMethod::filterValidate) ++answered;
    co_return result;
  }

 private:
  CoreRpcClient& _client;
};

// The built core, launched directly.
class GroupEditorCoreResolver final : public DesktopCoreLauncherResolver {
 public:
  explicit GroupEditorCoreResolver(Clock& clock)
      : _launcher(std::make_shared<DirectCoreLauncher>(QStringLiteral(OV_CORE_EXECUTABLE), clock)) {}
  QCoro::Task<std::shared_ptr<CoreProcessLauncher>> resolve() override {
    std::shared_ptr<CoreProcessLauncher> chosen = _launcher;
    co_return chosen;
  }

 private:
  std::shared_ptr<CoreProcessLauncher> _launcher;
};

class GroupEditorTest : public ProfilesViewTest {
 public:
  static constexpr qint64 kProfileId = 41;

 protected:
  static void SetUpTestSuite() {
    static QTemporaryDir runtime;
    const QByteArray dir = QFile::encodeName(runtime.path());
    ::chmod(dir.constData(), 0700);
    qputenv("XDG_RUNTIME_DIR", dir);
    if (!OrvaneLib::instance().isInitialized()) {
      testing::Outcome<void> init;
      testing::watch(OrvaneLib::instance().init(), &init);
      ASSERT_TRUE(testing::turnLoopUntilDone(init));
      ASSERT_FALSE(init.error);
    }
  }

  GroupEditorTest() {
    static int counter = 0;
    CoreService::Parts parts;
    // Short: the socket's path must stay within the system's limit.
    parts.address = QStringLiteral("\\\\.\\pipe\\HC%1_%2").arg(::getpid()).arg(++counter);
    parts.bind = nativePipeBind();
    parts.resolver = [this] { return std::make_shared<GroupEditorCoreResolver>(clock); };
    parts.spillFolder = _spill.path();
    events = std::make_unique<CoreEventManager>(clock);
    parts.events = events.get();
    parts.clock = &clock;
    service = std::make_unique<CoreService>(parts);
    handler = std::make_shared<CountingCoreHandler>(service->rpcClient());

    auto environment = container().read(profilesEnvironmentProvider);
    profilesBinding = ProviderSubscription();
    currentIdWatch = ProviderSubscription();
    globalState().setContainer(std::make_unique<ProviderContainer>(QList<StateOverride>{
        profilesEnvironmentProvider.overrideWithValue(environment),
        copyStorageProvider.overrideWithValue(CopyStorage{database.get(), profiles.get()}),
        coreHandlerProvider.overrideWithValue(std::shared_ptr<CoreHandlerInterface>(handler))}));
    currentIdWatch = container().listen(currentProfileIdProvider, [](const auto&, const auto&) {});
    profilesBinding = bindProfilesCopy(container(), *profiles);

    Profile custom = Profile::custom(QStringLiteral("Mine"));
    custom.id = kProfileId;
    profiles->put(custom);
    container().notifier(customProxiesProvider).setValue(QList<CustomProxy>{});
    container().notifier(clashProvidersProvider).setValue(QList<ClashProvider>{});
    keep.push_back(container().listen(customProfileDataProvider(kProfileId), [](const auto&, const auto&) {}));
    settle();
  }
  ~GroupEditorTest() override {
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    settle();
    for (ProviderSubscription& s : keep) s.close();
    keep.clear();
    // Before the fake clock goes: closing them may schedule disposals on it.
    currentIdWatch = ProviderSubscription();
    profilesBinding = ProviderSubscription();
    auto closing = service->close();
    testing::pumpWithClock(clock, [&] { return closing.isReady(); }, 20000);
  }

  void startCore() {
    auto starting = service->start();
    ASSERT_TRUE(testing::pumpWithClock(clock, [&] { return starting.isReady(); }, 60000));
  }

  // Mounts a root page and opens the editor over it for `group` (none: a new one).
  void openEditor(std::optional<ProxyGroup> group, tk::Brightness brightness = tk::Brightness::light) {
    mount(tk::make<ContextHolder>(&_home), brightness);
    ASSERT_TRUE(pumpUntil([&] { return container().read(customProfileDataProvider(kProfileId)).has_value(); }));
    showEditProxyGroup(*_home, kProfileId, std::move(group));
    ASSERT_TRUE(pumpUntil([&] { return editor() != nullptr; })) << probe.describe();
    tester.pumpAndSettle();
  }
  EditProxyGroupViewState* editor() { return tester.findState<EditProxyGroupViewState>(); }
  _EditCustomProxyViewState* proxyEditor() { return tester.findState<_EditCustomProxyViewState>(); }
  ProviderContainer& sheetContainer() { return StateScope::containerOf(editor()->context()); }
  ProxyGroup working() { return sheetContainer().read(proxyGroupProvider); }
  void edit(const std::function<void(ProxyGroup&)>& change) {
    sheetContainer().notifier(proxyGroupProvider).update([change](ProxyGroup g) {
      change(g);
      return g;
    });
    tester.pump();
  }
  QList<ProxyGroup> storedGroups() {
    const auto groups = container().read(profileProxyGroupsProvider(kProfileId));
    return groups ? *groups : QList<ProxyGroup>{};
  }
  // Turns the loop, fires what is due on the fake clock and pumps frames until `done` holds (at
  // most 20 s of real time): the core's replies come through both.
  bool pumpCore(const std::function<bool()>& done) {
    QDeadlineTimer deadline(20000);
    while (!done() && !deadline.hasExpired()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      clock.flush();
      tester.pump(std::chrono::milliseconds(16));
    }
    return done();
  }
  // Waits until the save has stored and closed the sheet, stopped, or shows why it cannot save.
  void waitForSave() {
    ASSERT_TRUE(pumpCore([&] { return !editor() || !editor()->saving() || probe.shows(QStringLiteral("Can't save")); }))
        << probe.describe();
    settleView();
  }
  // Lets the filter timer fire and the core answer.
  void waitForFilterCheck(qsizetype calls) {
    clock.advance(EditProxyGroupView::kFilterCheckDelay);
    tester.pump(EditProxyGroupView::kFilterCheckDelay);
    ASSERT_TRUE(pumpCore([&] {
      return handler->count(CoreMethod::filterValidate) >= calls && handler->answered >= calls;
    }));
    settleView();
  }
  QImage picture() { return tester.render(); }

  class ContextHolder final : public tk::StatelessWidget {
   public:
    explicit ContextHolder(tk::BuildContext** into) : into(into) {}
    tk::BuildContext** into;
    tk::WidgetRef build(tk::BuildContext& context) const override {
      *into = &context;
      return tk::make<tk::SizedBox>(std::nullopt, std::nullopt);
    }
  };

  std::unique_ptr<CoreEventManager> events;
  std::unique_ptr<CoreService> service;
  std::shared_ptr<CountingCoreHandler> handler;
  std::vector<ProviderSubscription> keep;
  tk::BuildContext* _home = nullptr;

 private:
  QTemporaryDir _spill;
};

}  // namespace ov::test
