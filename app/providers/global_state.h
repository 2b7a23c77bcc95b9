#pragma once

// The one process-wide object through which code outside the screens reaches the state
// container and runs user-triggered work safely. Its wrappers turn any failure of such work into
// a warning in the log and a message on screen, and drive the busy flag of the area concerned:
//
//   co_await globalState().loadingRun([&] { return profilesAction.update(id); }, LoadingTag::profiles);
//
// A failure while logging or showing is not swallowed: `onEnd` still runs, then it propagates.

#include <QList>
#include <QString>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include <QCoro/QCoroTask>

#include "app/common/function.h"
#include "app/common/future.h"
#include "app/enum/tags.h"
#include "app/models/common_records.h"
#include "app/providers/state/container.h"

namespace ov {

// The running program's package: name, version text ("X.Y.Z") and build number.
struct PackageInfo {
  QString appName;
  QString version;
  QString buildNumber;
  OV_RECORD(PackageInfo, field("appName", &PackageInfo::appName), field("version", &PackageInfo::version),
            field("buildNumber", &PackageInfo::buildNumber))

  // The program's own agent: "OstrelVeltra/v<version> dovad-urudu Platform/linux".
  QString ua() const;
};

// The counts of the configuration the core last accepted.
struct AppliedConfigCounts {
  qint64 groups = 0;
  qint64 proxies = 0;
  qint64 rules = 0;
  OV_RECORD(AppliedConfigCounts, field("groups", &AppliedConfigCounts::groups),
            field("proxies", &AppliedConfigCounts::proxies), field("rules", &AppliedConfigCounts::rules))
};

// How the wrappers show a failure; the UI layer installs the real one (localised texts, the
// banner host, the alert dialog, the failures sheet).
class RunFeedback {
 public:
  virtual ~RunFeedback() = default;
  // The text shown for an error, in the current locale; by default the error's own text.
  virtual QString userFacingErrorMessage(std::exception_ptr error);
  // The localised "Tip", the title of an alert without one.
  virtual QString tipTitle() = 0;
  virtual void showErrorBanner(const QString& text) = 0;
  // An information banner; by default only logged.
  virtual void showBanner(const QString& text);
  // A warning banner: something went wrong on its own and the app went on; by default only
  // logged.
  virtual void showWarningBanner(const QString& text);
  virtual void showAlert(const QString& content, const QString& title) = 0;
  // Nothing for none; one banner for one or several (with a sheet of all when tapped).
  virtual void showFailures(const QList<UpdatingMessage>& failures) = 0;
};

// Until the UI installs its own: the error's own text, shown nowhere but the log.
class LoggedRunFeedback final : public RunFeedback {
 public:
  QString tipTitle() override { return QStringLiteral("Tip"); }
  void showErrorBanner(const QString& text) override;
  void showAlert(const QString& content, const QString& title) override;
  void showFailures(const QList<UpdatingMessage>& failures) override;
};

struct RunOptions {
  std::function<void()> onStart;
  std::function<void()> onEnd;
  bool silence = true;  // a banner; false: an alert
  std::optional<QString> title;
};

namespace detail {

template <class T>
struct TaskValue {
  using Type = T;
  static constexpr bool isTask = false;
};
template <class T>
struct TaskValue<QCoro::Task<T>> {
  using Type = T;
  static constexpr bool isTask = true;
};
template <class F>
using RunValue = StoredValue<typename TaskValue<std::invoke_result_t<F&>>::Type>;

// At most `limit` tasks at once; later ones wait first-in first-out for a slot.
class TaskSlots final {
 public:
  explicit TaskSlots(int limit) : _free(limit) {}
  SharedFuture<void> acquire();
  void release();

 private:
  int _free;
  std::deque<Completer<void>> _waiting;
};

}  // namespace detail

class GlobalState final {
 public:
  static constexpr int kBatchConcurrency = 4;

  GlobalState();

  // Set once before use; reading one before it is set is a programming error (StateError).
  const QString& appEnv() const;
  void setAppEnv(QString env) { _appEnv = std::move(env); }
  const PackageInfo& packageInfo() const;
  void setPackageInfo(PackageInfo info) { _packageInfo = std::move(info); }
  ProviderContainer& container() const;
  void setContainer(std::unique_ptr<ProviderContainer> container) { _container = std::move(container); }
  bool hasContainer() const { return static_cast<bool>(_container); }

  // Held in memory only, never stored.
  std::optional<QString> appliedConfigMd5;
  std::optional<AppliedConfigCounts> appliedConfigCounts;
  bool isAttached = false;

  void setFeedback(std::shared_ptr<RunFeedback> feedback) { _feedback = std::move(feedback); }
  RunFeedback& feedback() const { return *_feedback; }

  // The subscription user agent: the patch's `globalUa` trimmed when not blank, else the
  // program's own agent.
  QString ua() const;
  // The developer action that crashes the core is never offered.
  bool canCrashCore() const;

  // Runs the operation (a value or a task); on failure logs, shows, and completes with none.
  template <class F>
  QCoro::Task<std::optional<detail::RunValue<F>>> safeRun(F operation, RunOptions options = {});
  // safeRun with the busy flag of `tag`, and failures shown as an alert unless `silence`.
  template <class F>
  QCoro::Task<std::optional<detail::RunValue<F>>> loadingRun(F operation, std::optional<LoadingTag> tag,
                                                            bool silence = false,
                                                            std::optional<QString> title = std::nullopt);
  // Runs `itemOperation` for every item, four at a time, inside one loadingRun of `tag`; a failed
  // item is logged and gathered; afterwards the failures are shown in item order.
  template <class Item, class Op, class Label>
  QCoro::Task<void> batchRun(QList<Item> items, Op itemOperation, Label label, std::optional<LoadingTag> tag);

 private:
  // Logs and shows one failure; throws only when that fails.
  void reportFailure(std::exception_ptr error, const RunOptions& options) const;
  UpdatingMessage itemFailure(const QString& label, std::exception_ptr error) const;
  void loadingStart(std::optional<LoadingTag> tag) const;
  void loadingStop(std::optional<LoadingTag> tag) const;

  std::optional<QString> _appEnv;
  std::optional<PackageInfo> _packageInfo;
  std::unique_ptr<ProviderContainer> _container;
  std::shared_ptr<RunFeedback> _feedback;
};

// The single instance, created on first use.
GlobalState& globalState();

// ---------------------------------------------------------------------------------------------

template <class F>
QCoro::Task<std::optional<detail::RunValue<F>>> GlobalState::safeRun(F operation, RunOptions options) {
  using Result = std::invoke_result_t<F&>;
  using Traits = detail::TaskValue<Result>;
  std::optional<detail::RunValue<F>> result;
  std::exception_ptr failure;
  try {
    if (options.onStart) options.onStart();
    if constexpr (Traits::isTask) {
      if constexpr (std::is_void_v<typename Traits::Type>) {
        co_await operation();
        result.emplace();
      } else {
        auto value = co_await operation();
        result.emplace(std::move(value));
      }
    } else if constexpr (std::is_void_v<Result>) {
      operation();
      result.emplace();
    } else {
      result.emplace(operation());
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) {
    if (options.onEnd) options.onEnd();
    co_return result;
  }
  try {
    reportFailure(failure, options);
  } catch (...) {
    if (options.onEnd) options.onEnd();
    throw;
  }
  if (options.onEnd) options.onEnd();
  co_return std::nullopt;
}

template <class F>
QCoro::Task<std::optional<detail::RunValue<F>>> GlobalState::loadingRun(F operation, std::optional<LoadingTag> tag,
                                                                       bool silence, std::optional<QString> title) {
  RunOptions options;
  options.onStart = [this, tag] { loadingStart(tag); };
  options.onEnd = [this, tag] { loadingStop(tag); };
  options.silence = silence;
  options.title = std::move(title);
  auto run = safeRun(std::move(operation), std::move(options));
  auto result = co_await std::move(run);
  co_return result;
}

template <class Item, class Op, class Label>
QCoro::Task<void> GlobalState::batchRun(QList<Item> items, Op itemOperation, Label label,
                                        std::optional<LoadingTag> tag) {
  auto slots = std::make_shared<detail::TaskSlots>(kBatchConcurrency);
  auto failures = std::make_shared<QList<std::optional<UpdatingMessage>>>(items.size());
  auto runItem = [this, slots, failures, itemOperation, label](Item item, qsizetype index) -> QCoro::Task<void> {
    return [](GlobalState* self, std::shared_ptr<detail::TaskSlots> slots,
              std::shared_ptr<QList<std::optional<UpdatingMessage>>> failures, Op op, Label label, Item item,
              qsizetype index) -> QCoro::Task<void> {
      SharedFuture<void> slot = slots->acquire();
      co_await slot;
      std::exception_ptr error;
      try {
        co_await op(item);
      } catch (...) {
        error = std::current_exception();
      }
      slots->release();
      if (error) (*failures)[index] = self->itemFailure(label(item), error);
    }(this, slots, failures, itemOperation, label, std::move(item), index);
  };
  auto whole = [items, runItem]() -> QCoro::Task<void> {
    return [](QList<Item> items, decltype(runItem) runItem) -> QCoro::Task<void> {
      QList<SharedFuture<void>> running;
      for (qsizetype i = 0; i < items.size(); ++i) running.append(share(runItem(items[i], i)));
      for (const SharedFuture<void>& each : running) co_await each;
    }(items, runItem);
  };
  auto run = loadingRun(whole, tag);
  co_await std::move(run);
  QList<UpdatingMessage> shown;
  for (const auto& failure : *failures)
    if (failure) shown.append(*failure);
  if (!shown.isEmpty()) feedback().showFailures(shown);
}

}  // namespace ov
