#include "app/providers/global_state.h"

#include "app/common/exception.h"
#include "app/common/print.h"
#include "app/providers/config.h"
#include "app/providers/progress.h"

namespace ov {

QString PackageInfo::ua() const {
  return QStringList{QStringLiteral("OstrelVeltra/v") + version, QStringLiteral("dovad-urudu"),
                     QStringLiteral("Platform/linux")}
      .join(u' ');
}

QString RunFeedback::userFacingErrorMessage(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const MessageException& e) {
    return e.message();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return compactError(error);
  }
}

void RunFeedback::showBanner(const QString& text) { commonPrint().log(QStringLiteral("banner: ") + text, LogLevel::info); }

void RunFeedback::showWarningBanner(const QString& text) {
  commonPrint().log(QStringLiteral("banner: ") + text, LogLevel::warning);
}

void LoggedRunFeedback::showErrorBanner(const QString& text) {
  commonPrint().log(QStringLiteral("banner: ") + text, LogLevel::error);
}

void LoggedRunFeedback::showAlert(const QString& content, const QString& title) {
  commonPrint().log(QStringLiteral("alert: ") + title + QStringLiteral(": ") + content, LogLevel::error);
}

void LoggedRunFeedback::showFailures(const QList<UpdatingMessage>& failures) {
  for (const UpdatingMessage& failure : failures)
    commonPrint().log(QStringLiteral("failed: ") + failure.label + QStringLiteral(": ") + failure.message,
                      LogLevel::error);
}

namespace detail {

SharedFuture<void> TaskSlots::acquire() {
  Completer<void> slot;
  if (_free > 0 && _waiting.empty()) {
    --_free;
    slot.complete();
  } else {
    _waiting.push_back(slot);
  }
  return slot.future();
}

void TaskSlots::release() {
  if (_waiting.empty()) {
    ++_free;
    return;
  }
  Completer<void> next = _waiting.front();
  _waiting.pop_front();
  next.complete();  // the slot passes on; the waiter resumes here
}

}  // namespace detail

GlobalState::GlobalState() : _feedback(std::make_shared<LoggedRunFeedback>()) {}

const QString& GlobalState::appEnv() const {
  if (!_appEnv) throw StateError(QStringLiteral("globalState.appEnv was read before it was set"));
  return *_appEnv;
}

const PackageInfo& GlobalState::packageInfo() const {
  if (!_packageInfo) throw StateError(QStringLiteral("globalState.packageInfo was read before it was set"));
  return *_packageInfo;
}

ProviderContainer& GlobalState::container() const {
  if (!_container) throw StateError(QStringLiteral("globalState.container was read before it was set"));
  return *_container;
}

QString GlobalState::ua() const {
  const std::optional<QString> globalUa = container().read(patchClashConfigProvider).globalUa;
  if (globalUa && !globalUa->trimmed().isEmpty()) return globalUa->trimmed();
  if (_packageInfo) {
    const QString own = _packageInfo->ua().trimmed();
    if (!own.isEmpty()) return own;
  }
  return {};
}

bool GlobalState::canCrashCore() const {
  appEnv();  // must be set
  return false;
}

void GlobalState::reportFailure(std::exception_ptr error, const RunOptions& options) const {
  const QString shortText = compactError(error) + QStringLiteral(", ") + errorTrace(error);
  commonPrint().log(options.title ? *options.title + QStringLiteral(" ===> ") + shortText : shortText,
                    LogLevel::warning);
  const QString text = _feedback->userFacingErrorMessage(error);
  if (options.silence)
    _feedback->showErrorBanner(text);
  else
    _feedback->showAlert(text, options.title.value_or(_feedback->tipTitle()));
}

UpdatingMessage GlobalState::itemFailure(const QString& label, std::exception_ptr error) const {
  commonPrint().log(label + QStringLiteral(" ===> ") + compactError(error) + QStringLiteral(", ") + errorTrace(error),
                    LogLevel::warning);
  return UpdatingMessage{label, _feedback->userFacingErrorMessage(error)};
}

void GlobalState::loadingStart(std::optional<LoadingTag> tag) const {
  if (tag) container().notifier(loadingProvider(*tag)).start();
}

void GlobalState::loadingStop(std::optional<LoadingTag> tag) const {
  if (tag) container().notifier(loadingProvider(*tag)).stop();
}

GlobalState& globalState() {
  static GlobalState instance;
  return instance;
}

}  // namespace ov
