/*
 * Turns an exception caught in a build step into a BuildError, passes it to one shared handler or
 * to the log, and supplies the empty box shown instead.
 */
#include "toolkit/widgets/build_error.h"

#include "toolkit/widgets/basic.h"

#include <QDebug>
#include <exception>
#include <typeinfo>

namespace tk {

namespace {
// A function-local static is created on first use, so a handler can be set even during static
// initialization elsewhere.
BuildErrorHandler& buildErrorHandler() {
  static BuildErrorHandler handler;
  return handler;
}
}  // namespace

BuildErrorHandler setBuildErrorHandler(BuildErrorHandler handler) {
  return std::exchange(buildErrorHandler(), std::move(handler));
}

void reportBuildError(const BuildError& error) {
  if (const BuildErrorHandler& h = buildErrorHandler()) h(error);
  else qWarning().noquote() << "build of" << error.widget << "failed:" << error.message;
}

WidgetRef buildErrorPlaceholder() { return make<SizedBox>(0.0, 0.0); }

namespace detail {
BuildError reportCurrentBuildException(const Element& element) {
  const auto& widget = element.widget();  // named, so typeid runs no call
  BuildError error{QString::fromUtf8(typeid(widget).name()), QString()};
  try {
    // Rethrows the exception that the caller's catch is handling, to recover its type here; with
    // none being handled, a bare throw ends in std::terminate.
    throw;
  } catch (const std::exception& e) {
    error.message = QString::fromUtf8(e.what());
  } catch (...) {
    error.message = QStringLiteral("an exception of unknown type");
  }
  reportBuildError(error);
  return error;
}
}  // namespace detail

}  // namespace tk
