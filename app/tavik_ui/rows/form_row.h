#pragma once
// A labelled row of the app's forms: the label at the start (up to two lines, its full text as a
// tooltip) and the value or input at the end, on a list item card that can show an error.

#include "toolkit/painting/inline_span.h"
#include "toolkit/widgets/component.h"

#include <functional>
#include <optional>

namespace tavik {

class FormRow final : public tk::StatelessWidget {
 public:
  explicit FormRow(QString label, tk::KeyRef key = nullptr) : tk::StatelessWidget(std::move(key)), label(std::move(label)) {}
  QString label;
  std::optional<tk::TextStyle> labelStyle;  // merged over the ambient style
  tk::WidgetRef leading;
  tk::WidgetRef value;  // none: the label takes the whole row
  bool hasError = false;
  std::function<void()> onTap;
  tk::WidgetRef build(tk::BuildContext& context) const override;

  static constexpr double kGap = 16;
};

}  // namespace tavik
