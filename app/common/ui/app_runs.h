#pragma once

// The run wrappers a view's work goes through: they log and show a failure and drive the busy
// flags. One for the process and overridden by no scope, so a view reaches them without a
// context; the state itself is read through the state scope (state_scope.h), never here.

#include <QString>

#include <optional>
#include <utility>

#include "app/providers/global_state.h"

namespace ov {

class AppRuns final {
 public:
  template <class F>
  auto safeRun(F operation, RunOptions options = {}) {
    return globalState().safeRun(std::move(operation), std::move(options));
  }
  template <class F>
  auto loadingRun(F operation, std::optional<LoadingTag> tag, bool silence = false,
                  std::optional<QString> title = std::nullopt) {
    return globalState().loadingRun(std::move(operation), tag, silence, std::move(title));
  }
  template <class Item, class Op, class Label>
  auto batchRun(QList<Item> items, Op itemOperation, Label label, std::optional<LoadingTag> tag) {
    return globalState().batchRun(std::move(items), std::move(itemOperation), std::move(label), tag);
  }
  RunFeedback& feedback() const { return globalState().feedback(); }
  const PackageInfo& packageInfo() const { return globalState().packageInfo(); }
};

inline AppRuns appRuns() { return {}; }

}  // namespace ov
