/*
 * Lays out the completion suggestions as a scrolling card and keeps the selected row visible.
 * Building measures the texts first, then leaves the sizes to a layout callback, because the
 * widths depend on the space offered. The list, its scrollbar and the reveal step share one scroll
 * controller held by the state. A new selection schedules a reveal for after the frame, when the
 * list has been laid out and its scroll position can be read.
 */
#include "app/common/ui/editor/completion_popup.h"

#include "app/common/editor/completion_popup_geometry.h"
#include "app/tavik_ui/measure/measure.h"
#include "app/tavik_ui/press/press_region.h"
#include "app/tavik_ui/scroll/scrollbar.h"
#include "app/tavik_ui/shapes/motion.h"
#include "app/tavik_ui/surface/surface.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/theme_data.h"

#include "toolkit/scheduler/scheduler.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/text.h"

#include <cmath>

namespace ov {

namespace geometry = completion_popup;

std::unique_ptr<tk::StateBase> EditorCompletionPopup::createState() const { return std::make_unique<EditorCompletionPopupState>(); }

void EditorCompletionPopupState::initState() { scheduleReveal(); }

void EditorCompletionPopupState::didUpdateWidget(const tk::Widget& old) {
  // Only a changed selection scrolls; a rebuild with the same index leaves the list where the user
  // scrolled it.
  if (static_cast<const EditorCompletionPopup&>(old).selected != widget().selected) scheduleReveal();
}

void EditorCompletionPopupState::scheduleReveal() {
  // The viewport's size and extents are known only after layout, so the reveal waits for the end
  // of the frame. The guard wraps the callback because it uses this state, which may be gone by
  // then.
  tk::Scheduler::instance().addPostFrameCallback(_guard.bind([this](tk::Duration) { revealSelected(); }));
}

void EditorCompletionPopupState::revealSelected() {
  // Reading the controller's single position needs exactly one attached list; without one, or with
  // nothing selected, there is nothing to reveal.
  if (!widget().selected || !_scroll->hasClients() || _scroll->positions().size() != 1) return;
  tk::ScrollPosition& position = _scroll->position();
  const double offset = position.pixels();
  const double target = geometry::revealOffset(int(*widget().selected), geometry::rowExtent(widget().codeStyle.fontSize), offset,
                                               position.viewportDimension());
  // An unchanged offset means the row is already in view and causes no jump. The clamp keeps the
  // target inside the scroll range, so with extents 0 to 120 a target of 130 becomes 120.
  if (target != offset) _scroll->jumpTo(std::clamp(target, position.minScrollExtent(), position.maxScrollExtent()));
}

tk::WidgetRef EditorCompletionPopupState::build(tk::BuildContext& context) {
  const tavik::ThemeDataRef theme = tavik::Theme::of(context);
  const auto& scheme = theme->colorScheme;
  const tk::TextStyle code = widget().codeStyle;
  tk::TextStyle detailStyle = code;
  detailStyle.fontSize = geometry::detailFontSize(code.fontSize);
  const double extent = geometry::rowExtent(code.fontSize);

  tavik::Measure& measure = tavik::MeasureScope::of(context);
  QList<geometry::Measured> measured;
  measured.reserve(widget().completion.suggestions.size());
  for (const tavik::CodeSuggestion& s : widget().completion.suggestions) {
    // Rounded up so that a fraction of a pixel does not cut the label: a text 41.2 wide gets 42.
    // The entries follow the order of the suggestions, and the row builder relies on that when it
    // uses one index for both lists.
    geometry::Measured m{std::ceil(measure.computeTextSize(s.label, code, 1).width()), std::nullopt};
    if (s.detail && !s.detail->isEmpty()) m.detail = std::ceil(measure.computeTextSize(*s.detail, detailStyle, 1).width());
    measured.append(m);
  }
  const int count = int(measured.size());
  const std::optional<qsizetype> selected = widget().selected;
  // The layout callback runs after build has returned and may run again, so it captures copies of
  // what it needs, not references into the widget.
  auto completion = widget().completion;
  auto onAccept = widget().onAccept;
  auto scroll = _scroll;
  const bool dark = scheme.brightness == tk::Brightness::dark;
  const QColor surfaceColor = tavik::SurfaceLevelExt::colorOf(dark ? tavik::SurfaceLevel::block : tavik::SurfaceLevel::card, scheme);

  return tk::make<tk::LayoutBuilder>([=](tk::BuildContext&, const tk::BoxConstraints& constraints) -> tk::WidgetRef {
    // Computed for the whole list at once, so the rows share one content width and the card keeps
    // its width while scrolling.
    const geometry::Widths widths = geometry::widths(measured, constraints.maxWidth);
    auto row = [=](tk::BuildContext&, int i) -> tk::WidgetRef {
      const tavik::CodeSuggestion& s = completion.suggestions[i];
      const bool isSelected = selected && *selected == i;
      tk::TextStyle labelStyle = code;
      labelStyle.color = isSelected ? scheme.onPrimaryContainer : scheme.onSurface;
      auto label = tk::make<tk::Text>(s.label, labelStyle);
      label->maxLines = 1;
      label->softWrap = false;
      label->overflow = tk::TextOverflow::ellipsis;
      // The label gets its measured width but no more than the content width: 180 measured in 150
      // available gives a box of 150, and the text ends in an ellipsis.
      std::vector<tk::WidgetRef> parts{
          tk::make<tk::SizedBox>(std::min(measured[i].label, widths.content), std::nullopt, label)};
      if (geometry::showsDetail(measured[i], widths.content)) {
        tk::TextStyle dimmed = detailStyle;
        dimmed.color = isSelected ? scheme.onPrimaryContainer : scheme.onSurfaceVariant;
        auto detail = tk::make<tk::Text>(*s.detail, dimmed);
        detail->maxLines = 1;
        detail->softWrap = false;
        detail->overflow = tk::TextOverflow::ellipsis;
        detail->textAlign = tk::TextAlign::end;
        parts.push_back(tk::make<tk::SizedBox>(geometry::kDetailGap, std::nullopt));
        // The detail takes what the label and the gap leave and is aligned to the end, so details
        // line up along the right edge whatever their labels' lengths.
        parts.push_back(tk::make<tk::Expanded>(detail));
      }
      auto line = tk::make<tk::Row>(parts);
      line->crossAxisAlignment = tk::CrossAxisAlignment::center;
      auto press = tk::make<tavik::PressRegion>(
          tk::make<tk::Padding>(tk::EdgeInsets::symmetric(geometry::kRowPaddingX, 0), line));
      press->shape = tavik::AppShape::all(geometry::kRowRadius);
      if (isSelected) press->color = scheme.primaryContainer;
      // Pressing a row takes no keyboard focus.
      press->canFocus = false;
      press->onPressed = [onAccept, i] {
        if (onAccept) onAccept(i);
      };
      // Half the gap goes above and half below, so two neighbours are one full gap apart and the
      // gap is part of the row's fixed extent.
      return tk::make<tk::Padding>(tk::EdgeInsets::symmetric(0, geometry::kRowGap / 2), press);
    };
    // The space above the first row and below the last is part of the scrolled content, so it
    // moves away with the rows.
    auto gap = [] { return tk::make<tk::SliverToBoxAdapter>(tk::make<tk::SizedBox>(std::nullopt, geometry::kListPaddingY)); };
    auto list = tk::make<tk::Scrollable>(
        [=](tk::BuildContext&, tk::ScrollPosition& p) -> tk::WidgetRef {
          // The extent must be the one revealSelected uses, here rowExtent of the code font size
          // in both places; if they differed, the reveal would scroll to the wrong offset.
          return tk::make<tk::Viewport>(&p, std::vector<tk::WidgetRef>{gap(), tk::make<tk::SliverList>(row, count, extent), gap()});
        },
        scroll);
    auto bar = tk::make<tavik::Scrollbar>(scroll, tk::make<tk::Padding>(tk::EdgeInsets::symmetric(geometry::kListPaddingX, 0), list));
    bar->thumbVisibility = true;
    bar->ownBar = true;
    bar->padding = tk::EdgeInsets::symmetric(0, 8);
    // A short list makes the card just as high as its rows; a longer one stops at the offered
    // height and scrolls.
    const double height = std::min(geometry::listHeight(count, extent), constraints.maxHeight);
    auto surface = tk::make<tavik::Surface>(tk::make<tk::SizedBox>(widths.popup, height, bar));
    surface->color = surfaceColor;
    surface->shape = tavik::AppShape::all(geometry::kRadius);
    surface->clipBehavior = tk::Clip::antiAlias;
    surface->elevation = geometry::kElevation;
    surface->textStyle = code;
    surface->absorbsHits = true;
    return surface;
  });
}

}  // namespace ov
