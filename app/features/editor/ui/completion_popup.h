#pragma once

// The suggestions of a code area's completion under its caret: each label with its detail
// dimmed, the highlighted one marked; a tap accepts a suggestion.

#include "app/features/editor/completion_result.h"

#include "toolkit/widgets/component.h"

#include <functional>

namespace ov {

class CompletionPopup final : public tk::StatelessWidget {
 public:
  CompletionPopup(CompletionResult result, qsizetype highlighted, std::function<void(qsizetype)> onAccept, tk::KeyRef key = nullptr)
      : StatelessWidget(std::move(key)), result(std::move(result)), highlighted(highlighted), onAccept(std::move(onAccept)) {}
  CompletionResult result;
  qsizetype highlighted;
  std::function<void(qsizetype)> onAccept;

  static constexpr int kRowsShown = 8;
  static constexpr double kWidth = 280;
  static constexpr double kRowHeight = 26;

  tk::WidgetRef build(tk::BuildContext& context) const override;
};

}  // namespace ov
