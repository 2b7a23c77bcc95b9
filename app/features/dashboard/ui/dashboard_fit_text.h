#pragma once

#include <QString>

#include "toolkit/painting/inline_span.h"
#include "toolkit/widgets/component.h"

namespace ov {

// One line that shrinks to fit its width, down to three quarters of its size; past that it is
// cut with an ellipsis and offers the whole text as a tooltip.
class DashboardFitText final : public tk::StatelessWidget {
 public:
  DashboardFitText(QString text, tk::TextStyle style, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), text(std::move(text)), style(std::move(style)) {}
  QString text;
  tk::TextStyle style;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

}  // namespace ov
