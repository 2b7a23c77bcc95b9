#pragma once

// The suggestions of the code area's completion at its caret: a card of rows, each label in
// the code style with its detail smaller and dimmed where it fits, the selected row marked and
// kept in view with the least scroll; a tap accepts a suggestion. As wide as its texts need,
// within the space it is given.

#include "app/tavik_ui/code_area/code_completion.h"
#include "app/tavik_ui/guard/view_guard.h"

#include "toolkit/painting/inline_span.h"
#include "toolkit/scrolling/scroll_position.h"
#include "toolkit/widgets/component.h"

#include <functional>
#include <memory>
#include <optional>

namespace ov {

class EditorCompletionPopup final : public tk::StatefulWidget {
 public:
  EditorCompletionPopup(tavik::CodeCompletion completion, std::optional<qsizetype> selected,
                        std::function<void(qsizetype)> onAccept, tk::TextStyle codeStyle, tk::KeyRef key = nullptr)
      : StatefulWidget(std::move(key)), completion(std::move(completion)), selected(selected), onAccept(std::move(onAccept)),
        codeStyle(std::move(codeStyle)) {}
  tavik::CodeCompletion completion;
  std::optional<qsizetype> selected;
  std::function<void(qsizetype)> onAccept;
  tk::TextStyle codeStyle;  // family, size and colours of the code

  std::unique_ptr<tk::StateBase> createState() const override;
};

class EditorCompletionPopupState final : public tk::State<EditorCompletionPopup> {
 public:
  void initState() override;
  void didUpdateWidget(const tk::Widget& old) override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  const tk::ScrollControllerRef& scrollController() const { return _scroll; }

 private:
  void scheduleReveal();
  void revealSelected();

  tk::ScrollControllerRef _scroll = std::make_shared<tk::ScrollController>();
  tavik::ViewGuard _guard{this};
};

}  // namespace ov
