#pragma once
#include "toolkit/widgets/framework.h"

#include <QString>
#include <functional>
#include <optional>

namespace tk {

// A build step that threw (a build, a state's lifecycle hook, a lazy list's item builder, a
// layout builder). The step's element shows an empty placeholder in place of what it would
// have built, the rest of the tree stays as it was, and the error goes to the handler.
struct BuildError {
  QString widget;   // the type of the widget whose step threw
  QString message;  // what() of the exception, or a note that it was not a std::exception
};
using BuildErrorHandler = std::function<void(const BuildError&)>;
// Replaces the handler (nullptr: the default, a warning on the log); returns the previous one.
BuildErrorHandler setBuildErrorHandler(BuildErrorHandler handler);
void reportBuildError(const BuildError& error);
// What an element shows when its build failed: it takes no room.
WidgetRef buildErrorPlaceholder();
namespace detail {
// Reports what the exception being handled says, for `element`'s step; call only in a catch.
BuildError reportCurrentBuildException(const Element& element);
}  // namespace detail

// Runs `step` for `element`; when it throws, reports the error and returns it. A template, so
// that the step runs without being wrapped: every build of every element passes here.
template <class Step>
std::optional<BuildError> guardBuildStep(const Element& element, Step&& step) {
  // Letting the exception leave would unwind through the parent's child update half done,
  // dropping elements that render objects and dependency lists still point to.
  try {
    step();
    return std::nullopt;
  } catch (...) {
    return detail::reportCurrentBuildException(element);
  }
}
// Builds through `build`; when it throws, reports the error and returns the placeholder.
template <class Build>
WidgetRef guardedBuild(const Element& element, Build&& build) {
  try {
    return build();
  } catch (...) {
    detail::reportCurrentBuildException(element);
  }
  return buildErrorPlaceholder();
}

}  // namespace tk
