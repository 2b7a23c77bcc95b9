/*
 * Shows one tab at a time below an optional header and a segmented control, and holds the padding
 * helpers that go with that frame. The state keeps only the picked index: a tap on a segment
 * stores it, and the rebuild runs the builder of the shown tab alone. The frame spends the top
 * inset itself, then hands its content zero top insets so that a list inside does not add the same
 * space again.
 */
#include "app/features/connection/ui/detail_tabs.h"

#include <algorithm>

#include "app/tavik_ui/app_root/view_scope.h"
#include "app/tavik_ui/controls/segmented_control.h"
#include "app/tavik_ui/list_text/list_text_scope.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/scaffold/inset_scopes.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/media_query.h"

namespace ov {

using tk::WidgetRef;

namespace {

// The window's top padding removed for `child`: the frame already sits below it.
WidgetRef withoutTopPadding(tk::BuildContext& context, WidgetRef child) {
  // Works on a copy, so widgets outside `child` keep their padding. Both top values go to zero
  // because a descendant may read either; the bottom stays, and detailTabPaddingOf still needs it.
  tk::MediaQueryData media = tk::MediaQuery::of(context);
  media.padding.top = 0;
  media.viewPadding.top = 0;
  return tk::make<tk::MediaQuery>(media, std::move(child));
}

class _DetailTabsState final : public tk::State<DetailTabs> {
 public:
  // Read once: a later widget with another initialIndex does not move the selection of a living
  // state.
  void initState() override { _index = widget().initialIndex; }

  WidgetRef build(tk::BuildContext& context) override {
    const auto& tabs = widget().tabs;
    if (tabs.empty()) return tk::SizedBox::shrink();
    // The tab list can shrink between builds: index 3 with two tabs left shows tab 1. _index
    // itself stays 3, so the old tab returns if the list grows again. The empty check must come
    // first, as std::clamp needs a lower bound not above the upper.
    const int shown = std::clamp(_index, 0, int(tabs.size()) - 1);
    const bool mobile = tavik::ViewScope::isMobileOf(context);
    const double inset = tavik::ListInsets::of(context).outer;

    std::vector<std::pair<int, QString>> segments;
    for (size_t i = 0; i < tabs.size(); ++i) segments.emplace_back(int(i), tabs[i].first);
    auto control = tk::make<tavik::SegmentedControl<int>>(segments, shown, [this](const int& i) { setState([&] { _index = i; }); });
    control->size = tavik::TonalButtonSize::section;
    control->fillWidth = mobile;
    WidgetRef bar = control;
    if (!mobile) {
      // A horizontal scroll view in the column needs the track's height: it has no bound of its own.
      std::vector<QString> labels;
      for (const auto& [value, label] : segments) labels.push_back(label);
      const double height = tavik::_SegmentedTrack::layoutOf(context, labels, shown, control->size, false).height;
      bar = tk::make<tk::SizedBox>(std::nullopt, height,
                                   tk::make<tk::SingleChildScrollView>(control, nullptr, nullptr, tk::AxisDirection::right));
    }
    std::vector<WidgetRef> column;
    if (widget().header) {
      column.push_back(tk::make<tk::Padding>(tk::EdgeInsets{inset, 0, inset, 0}, widget().header));
      column.push_back(tk::make<tk::SizedBox>(std::nullopt, mobile ? 16.0 : 20.0));
    }
    column.push_back(tk::make<tk::Padding>(tk::EdgeInsets{inset, 0, inset, 0}, bar));
    // A tab switch builds a fresh content; rows scrolled up vanish at the clearance line.
    auto content = tk::make<tk::KeyedSubtree>(tabs[size_t(shown)].second(context), std::make_shared<tk::ValueKey<int>>(shown));
    // For a content area 300 high the visible part runs from 20 to 300. Below a height of 20 the
    // max keeps the rectangle at zero height instead of negative.
    auto clip = tk::ClipPath(
        [](QSizeF size) {
          QPainterPath path;
          path.addRect(QRectF(0, DetailTabs::kClearance, size.width(), std::max(0.0, size.height() - DetailTabs::kClearance)));
          return path;
        },
        withoutTopPadding(context, tk::make<tavik::TopInsetScope>(0.0, tk::make<tavik::FloatingBarScope>(0.0, content))), tk::Clip::hardEdge);
    column.push_back(tk::make<tk::Expanded>(clip));
    auto col = tk::make<tk::Column>(std::move(column));
    col->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    // A scope that says 0 counts as an answer; the window's padding is used only where no scope is
    // set.
    const double top = tavik::TopInsetScope::of(context).value_or(tk::MediaQuery::paddingOf(context).top);
    return tk::make<tk::Padding>(tk::EdgeInsets{0, top, 0, 0}, col);
  }

 private:
  int _index = 0;
};

}  // namespace

tk::EdgeInsets detailTabPaddingOf(tk::BuildContext& context) {
  const double inset = tavik::ListInsets::of(context).outer;
  // The 20 equals DetailTabs::kClearance, so a first row at rest starts right at the clip edge;
  // change both together. With a list inset of 16 and a system bottom of 34, the bottom is 50.
  return {inset, 20, inset, tk::MediaQuery::paddingOf(context).bottom + inset};
}

std::unique_ptr<tk::StateBase> DetailTabs::createState() const { return std::make_unique<_DetailTabsState>(); }

WidgetRef AppBarClearance::build(tk::BuildContext& context) const {
  const double bar = tavik::BuildContextExtension::appBarInset(context);
  return tk::make<tk::Padding>(tk::EdgeInsets{0, bar, 0, 0}, withoutTopPadding(context, child));
}

}  // namespace ov
