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
// Runs `step` for `element`; when it throws, reports the error and returns it.
std::optional<BuildError> guardBuildStep(const Element& element, const std::function<void()>& step);
// Builds through `build`; when it throws, reports the error and returns the placeholder.
WidgetRef guardedBuild(const Element& element, const std::function<WidgetRef()>& build);

}  // namespace tk
