#pragma once

// The theme page's text scaling section: follow the system's text scale or use the app's own
// between 80 % and 140 %, with a live sample, the percentage, a slider (enabled only for the own
// scale) and a reset to 100 % while the own scale differs from it. A drag moves only the sample
// and the label; its end stores the value.

#include <optional>

#include "app/common/ui/state_scope.h"
#include "app/models/theme_props.h"
#include "toolkit/widgets/component.h"

namespace ov {

class TextScaleItem final : public tk::StatefulWidget {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
};

class _TextScaleFactorItemState final : public tk::State<TextScaleItem> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override;
  std::optional<double> dragged() const { return _dragged; }

 private:
  // Clears the drag, then stores change(current text scale); the rest of the theme stays.
  void _update(const std::function<TextScale(TextScale)>& change);

  std::optional<double> _dragged;  // the slider's value while a drag is under way
  StateWatches _watches{this};
};

}  // namespace ov
