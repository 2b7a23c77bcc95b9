/*
 * Carries out the live status card's actions by forwarding them to the app's action providers, and
 * walks the user through the modules waiting for consent. The actions object holds only a
 * reference to the container and looks up each provider when called, so the container must outlive
 * it.
 */
#include "app/features/dashboard/live_status_actions.h"

#include "app/features/mitm/mitm_consent.h"
#include "app/providers/actions/common.h"
#include "app/providers/actions/core.h"
#include "app/providers/mitm.h"

namespace ov {

namespace {

class ProgramLiveStatusActions final : public LiveStatusActions {
 public:
  explicit ProgramLiveStatusActions(ProviderContainer& container) : _container(container) {}
  QCoro::Task<bool> restartCore() override {
    // The local shared pointer lives in the coroutine's frame and keeps the action alive while the
    // restart is suspended.
    const std::shared_ptr<CoreAction> core = _container.read(coreActionProvider);
    co_return co_await core->restartCore();
  }
  void installUpdate() override { _container.read(commonActionProvider)->installUpdate(); }
  void discardUpdate() override { _container.read(commonActionProvider)->discardUpdate(); }
  void cancelUpdateDownload() override { _container.read(commonActionProvider)->cancelUpdateDownload(); }
  // The consent dialog the view layer installed; without one the module stays unanswered.
  QCoro::Task<bool> answerMitmModule(const MitmModule& module) override {
    // The callable is held in the frame as well, so it is still there while the task it returned
    // is awaited.
    const MitmModuleAnswer answer = _container.read(mitmModuleAnswerProvider);
    auto answering = answer(_container, module);
    co_return co_await std::move(answering);
  }

 private:
  ProviderContainer& _container;
};

}  // namespace

std::shared_ptr<LiveStatusActions> makeLiveStatusActions(ProviderContainer& container) {
  return std::make_shared<ProgramLiveStatusActions>(container);
}

const Provider<std::shared_ptr<LiveStatusActions>> liveStatusActionsProvider(
    "liveStatusActionsProvider", [](Ref& ref) { return makeLiveStatusActions(ref.container()); }, Lifetime::keepAlive);

// `actions` is taken by value so that it survives every suspension; `container` is a reference and
// must stay valid while `alive` returns true.
QCoro::Task<void> reviewMitmModules(ProviderContainer& container, std::shared_ptr<LiveStatusActions> actions,
                                    std::function<bool()> alive) {
  QList<qint64> ids;
  // The ids are fixed up front, so a module that starts waiting during the run is not asked about
  // in it.
  for (const MitmModule& m : container.read(mitmModulesToAgreeProvider)) ids.append(m.id);
  for (qint64 id : ids) {
    if (!alive()) co_return;
    // Read again on each pass because an answer can take long: with 1, 2 and 3 waiting, if 2 is
    // settled elsewhere while 1 is open, 3 comes next.
    const QList<MitmModule> waiting = container.read(mitmModulesToAgreeProvider);
    const auto it = std::find_if(waiting.begin(), waiting.end(), [id](const MitmModule& m) { return m.id == id; });
    if (it == waiting.end()) continue;
    const MitmModule module = *it;
    // A false answer ends the whole run, leaving the later modules unasked.
    if (!co_await actions->answerMitmModule(module)) co_return;
  }
}

}  // namespace ov
