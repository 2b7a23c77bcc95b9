#include "toolkit/widgets/build_error.h"

#include "toolkit/widgets/basic.h"

#include <QDebug>
#include <exception>
#include <typeinfo>

namespace tk {

namespace {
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

std::optional<BuildError> guardBuildStep(const Element& element, const std::function<void()>& step) {
  // Letting the exception leave would unwind through the parent's child update half done,
  // dropping elements that render objects and dependency lists still point to.
  std::optional<BuildError> error;
  try {
    step();
    return std::nullopt;
  } catch (const std::exception& e) {
    error = BuildError{QString::fromUtf8(typeid(element.widget()).name()), QString::fromUtf8(e.what())};
  } catch (...) {
    error = BuildError{QString::fromUtf8(typeid(element.widget()).name()), QStringLiteral("an exception of unknown type")};
  }
  reportBuildError(*error);
  return error;
}

WidgetRef guardedBuild(const Element& element, const std::function<WidgetRef()>& build) {
  WidgetRef built;
  if (guardBuildStep(element, [&] { built = build(); })) return buildErrorPlaceholder();
  return built;
}

}  // namespace tk
