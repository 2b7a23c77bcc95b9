/*
 * Shows or logs the failures of guarded work and tells whether a view's follow-up may still run.
 */
#include "app/tavik_ui/guard/view_guard.h"

#include <QDebug>

#include "app/common/async.h"

#include "toolkit/widgets/component.h"

namespace tavik {

namespace {

// A function static is ready on first use, whatever the order of static initialisation.
std::shared_ptr<WorkFailures>& installed() {
  static std::shared_ptr<WorkFailures> failures;
  return failures;
}

QString describe(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

}  // namespace

void setWorkFailures(std::shared_ptr<WorkFailures> failures) { installed() = std::move(failures); }

void reportWorkFailure(std::exception_ptr error, const GuardOptions& options) {
  try {
    std::rethrow_exception(error);
  } catch (const ov::ContextGone&) {
    return;
  } catch (...) {
  }
  // The local copy keeps the reporter alive during show, even if another is installed meanwhile.
  if (const std::shared_ptr<WorkFailures> failures = installed()) {
    failures->show(error, options);
    return;
  }
  qWarning().noquote() << options.title.value_or(QStringLiteral("view work")) << "failed:" << describe(error);
}

// A default token, or one whose guard is gone, locks to null and is dead; with a null state only
// closed decides.
bool ViewGuard::Token::alive() const {
  const std::shared_ptr<const Control> control = _control.lock();
  return control && !control->closed && (!control->state || control->state->mounted());
}

}  // namespace tavik
