/*
 * Builds a fixed-width box of suggestion rows around the highlighted entry. The build picks a
 * window of at most kRowsShown rows, makes one tappable row for each suggestion in it, and stacks
 * them in a rounded, bordered column. The list and the highlight come in through the constructor,
 * and a tap goes out through onAccept.
 */
#include "app/features/editor/ui/completion_popup.h"

#include "app/tavik_ui/theme/theme_data.h"

#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/text.h"

namespace ov {

tk::WidgetRef CompletionPopup::build(tk::BuildContext& context) const {
  const tavik::ThemeDataRef theme = tavik::Theme::of(context);
  const auto& scheme = theme->colorScheme;
  // The window of rows that holds the highlighted one.
  const qsizetype count = result.suggestions.size();
  // Keeps the highlight near the middle and stops at both ends: with 20 suggestions, highlight 10
  // shows rows 6 to 13, while highlight 18 is held at a start of 12 and shows 12 to 19. The max
  // keeps the upper bound at zero or more for short lists, as std::clamp requires.
  const qsizetype first = std::clamp<qsizetype>(highlighted - kRowsShown / 2, 0, std::max<qsizetype>(0, count - kRowsShown));
  std::vector<tk::WidgetRef> rows;
  for (qsizetype i = first; i < count && i < first + kRowsShown; ++i) {
    const CompletionSuggestion& s = result.suggestions[i];
    tk::TextStyle label;
    label.color = i == highlighted ? scheme.onPrimaryContainer : scheme.onSurface;
    tk::TextStyle detail;
    detail.color = scheme.onSurfaceVariant;
    std::vector<tk::WidgetRef> parts;
    parts.push_back(tk::make<tk::Expanded>(tk::make<tk::Text>(s.label, label)));
    if (s.detail && !s.detail->isEmpty()) {
      auto d = tk::make<tk::Text>(*s.detail, detail);
      d->maxLines = 1;
      parts.push_back(tk::make<tk::Flexible>(d));
    }
    auto row = tk::make<tk::Row>(parts);
    row->spacing = 8;
    auto cell = tk::make<tk::SizedBox>(std::nullopt, kRowHeight,
                                       tk::ColoredBox(i == highlighted ? scheme.primaryContainer : QColor(Qt::transparent),
                                                      tk::make<tk::Padding>(tk::EdgeInsets::symmetric(8, 4), row)));
    auto tap = tk::make<tk::GestureDetector>(cell);
    // Here i counts in the whole suggestion list, not in the window.
    tap->onTap = [accept = onAccept, i] {
      if (accept) accept(i);
    };
    rows.push_back(tap);
  }
  auto column = tk::make<tk::Column>(rows);
  column->mainAxisSize = tk::MainAxisSize::min;
  column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  tk::BoxDecoration box;
  box.color = scheme.surfaceContainerHigh;
  box.borderRadius = tk::BorderRadius::circular(8);
  box.border = tk::BorderSide{scheme.outlineVariant, 1};
  return tk::make<tk::SizedBox>(kWidth, std::nullopt, tk::make<tk::DecoratedBox>(box, column));
}

}  // namespace ov
