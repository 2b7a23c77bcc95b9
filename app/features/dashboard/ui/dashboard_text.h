#pragma once

// The dashboard cards' text styles, on the kit's type ramp.

#include <QColor>
#include <QString>

#include <optional>

#include "app/tavik_ui/theme/text_styles.h"
#include "toolkit/painting/inline_span.h"
#include "toolkit/widgets/framework.h"

namespace ov::DashboardText {

// Footnote, emphasised, on-surface-variant: a card title in the wide densities.
tk::TextStyle cardTitle(tk::BuildContext& context);
// Subheadline, emphasised, on-surface: a card title in the narrow column and a switch row's title.
tk::TextStyle mobileCardTitle(tk::BuildContext& context);
// Caption 1, tabular figures, on-surface-variant.
tk::TextStyle label(tk::BuildContext& context);
// A big number: the entry emphasised, tabular figures, letter spacing −0.02 × its size.
tk::TextStyle figure(tk::BuildContext& context, tavik::AppTextStyle entry, std::optional<QColor> color = std::nullopt);
// The unit beside a figure: the entry (subheadline when none) emphasised, on-surface-variant.
tk::TextStyle unit(tk::BuildContext& context, std::optional<tavik::AppTextStyle> entry = std::nullopt);

// `text` on one line in `style`, cut with an ellipsis.
tk::WidgetRef line(const QString& text, const tk::TextStyle& style);

}  // namespace ov::DashboardText
