/*
 * Builds the row over a record list that picks a status and adds conditions, reading from and
 * writing to one shared ConditionFilterAccess. The row's state wraps its content in a
 * _FollowsFilter, which subscribes to the access and reruns a builder closure on each
 * notification. The popup's button and its menu sit in a further _FollowsFilter each, which
 * listens for counts too, so a new count rebuilds those two and not the whole row. A tapped menu
 * item only calls setStatusIndex on the access; the label and the check mark follow from what the
 * access reports at the next build.
 */
#include "app/features/connection/ui/filter_row.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/features/connection/ui/condition_dialog.h"
#include "app/models/path_glyph.h"
#include "app/tavik_ui/app_bar/app_bar.h"
#include "app/tavik_ui/buttons/tonal_button.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/popups/popup.h"
#include "app/tavik_ui/popups/popup_menu.h"
#include "app/tavik_ui/press/card.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

namespace ov {

using tk::WidgetRef;

namespace {

// Built on the first call and kept in a function-local static, so later builds reuse it and the
// returned reference stays valid.
const Glyph& plusGlyph() {
  static const Glyph glyph = pathGlyph({{GlyphRole::line, "M12 5V19M5 12H19"}});
  return glyph;
}
const Glyph& upDownChevronGlyph() {
  static const Glyph glyph = pathGlyph({{GlyphRole::line, "M8 9.5L12 5.5L16 9.5M8 14.5L12 18.5L16 14.5"}});
  return glyph;
}

// Rebuilds its child whenever the controller or its counts notify.
class _FollowsFilter final : public tk::StatefulWidget {
 public:
  _FollowsFilter(std::shared_ptr<ConditionFilterAccess> access, std::function<WidgetRef(tk::BuildContext&)> builder, bool counts)
      : access(std::move(access)), builder(std::move(builder)), counts(counts) {}
  std::shared_ptr<ConditionFilterAccess> access;
  std::function<WidgetRef(tk::BuildContext&)> builder;
  bool counts;  // also on every new count
  std::unique_ptr<tk::StateBase> createState() const override;
};

class _FollowsFilterState final : public tk::State<_FollowsFilter> {
 public:
  void initState() override { listen(); }
  // A rebuild with the same access keeps its subscriptions. With another one, the ids still belong
  // to the old access's listener lists, so they are removed there before listen() overwrites them.
  void didUpdateWidget(const tk::Widget& old) override {
    if (static_cast<const _FollowsFilter&>(old).access != widget().access) {
      unlisten(static_cast<const _FollowsFilter&>(old).access);
      listen();
    }
  }
  void dispose() override { unlisten(widget().access); }
  WidgetRef build(tk::BuildContext& context) override { return widget().builder(context); }

 private:
  void listen() {
    _access = widget().access;
    // The callbacks capture `this`, so dispose() has to remove them before the state goes away.
    _id = _access->listeners().add([this] { if (mounted()) setState(); });
    if (widget().counts) _countsId = _access->countsListeners().add([this] { if (mounted()) setState(); });
  }
  // Takes the access as an argument because in didUpdateWidget widget() is already the new one,
  // while the ids were issued by the old.
  void unlisten(const std::shared_ptr<ConditionFilterAccess>& access) {
    if (!access) return;
    access->listeners().remove(_id);
    // An id of 0 means the counts were not listened to. The reset below keeps a removed id from
    // being taken for a live one.
    if (_countsId) access->countsListeners().remove(_countsId);
    _countsId = 0;
  }
  std::shared_ptr<ConditionFilterAccess> _access;  // kept alive while listened to
  int _id = 0, _countsId = 0;
};

std::unique_ptr<tk::StateBase> _FollowsFilter::createState() const { return std::make_unique<_FollowsFilterState>(); }

QString countText(const ConditionFilterAccess& access, int index) { return conditionCountText(access.countAt(index)); }

// One item per status label. The index ties everything together: label, count, check mark and the
// value given to setStatusIndex all use the same `i`. Counts and check mark are snapshots, so the
// caller has to build the items again when the access notifies.
std::vector<tavik::PopupMenuItem> statusItems(const std::shared_ptr<ConditionFilterAccess>& access) {
  std::vector<tavik::PopupMenuItem> items;
  const QList<QString> labels = access->statusLabels();
  for (int i = 0; i < labels.size(); ++i) {
    tavik::PopupMenuItem item;
    item.label = labels[i];
    item.value = countText(*access, i);
    item.checked = i == access->statusIndex();
    // Captures the shared pointer by value, so the access lives at least as long as the menu item
    // that may call it.
    item.onTap = [access, i] { access->setStatusIndex(i); };
    items.push_back(std::move(item));
  }
  return items;
}

WidgetRef statusButton(tk::BuildContext& context, const std::shared_ptr<ConditionFilterAccess>& access, std::function<void()> open) {
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  const int index = access->statusIndex();
  // value() gives an empty label for an index outside the list, where operator[] would need a
  // valid one.
  auto label = tk::make<tk::Text>(access->statusLabels().value(index),
                                  tavik::AppTextStyleExt::of(tavik::AppTextStyle::subheadline, context, true));
  label->maxLines = 1;
  label->overflow = tk::TextOverflow::ellipsis;
  tk::TextStyle countStyle = tavik::AppTextStyleExt::of(tavik::AppTextStyle::subheadline, context);
  countStyle.color = scheme.onSurfaceVariant;
  countStyle.tabularFigures = true;
  // Only the label is flexible: in a narrow row it shortens with an ellipsis while the count and
  // the chevron keep their width.
  auto row = tk::make<tk::Row>(std::vector<WidgetRef>{tk::make<tk::Flexible>(label), tk::make<tk::SizedBox>(6.0, std::nullopt),
                                                      tk::make<tk::Text>(countText(*access, index), countStyle),
                                                      tk::make<tk::SizedBox>(4.0, std::nullopt),
                                                      tk::make<tavik::GlyphIcon>(upDownChevronGlyph(), std::nullopt, 16.0, scheme.onSurfaceVariant)});
  row->mainAxisSize = tk::MainAxisSize::min;
  const double height = tavik::TonalButtonSizeExt::extentOf(tavik::TonalButtonSize::section);
  auto card = tk::make<tavik::Card>(tk::make<tk::SizedBox>(std::nullopt, height, tk::make<tk::Align>(tk::Alignment::center(), row, 1.0)));
  // Half the height rounds the ends into full semicircles; a height of 32 would give a radius of
  // 16.
  card->radius = height / 2;
  card->padding = tk::EdgeInsets{14, 0, 10, 0};
  card->onPressed = std::move(open);
  return card;
}

class _ConditionFilterRowState final : public tk::State<ConditionFilterRow> {
 public:
  WidgetRef build(tk::BuildContext&) override {
    // Passes false for counts: this outer layer rebuilds on filter changes alone and leaves new
    // counts to the inner followers.
    return tk::make<_FollowsFilter>(widget().access, [this](tk::BuildContext& c) { return content(c); }, false);
  }

 private:
  WidgetRef content(tk::BuildContext& context) {
    const auto access = widget().access;
    const AppLocalizations l10n = AppLocalizations::of(context);
    auto status = tk::make<tavik::PopupAnchor>(
        [access](std::function<void()> open) -> WidgetRef {
          return tk::make<_FollowsFilter>(access, [access, open](tk::BuildContext& c) { return statusButton(c, access, open); }, true);
        },
        [access](tk::BuildContext&) -> WidgetRef {
          // The menu follows the access on its own, so an open popup gets new counts and a moved
          // check mark without being opened again.
          return tk::make<_FollowsFilter>(access, [access](tk::BuildContext&) -> WidgetRef { return tk::make<tavik::PopupMenu>(statusItems(access)); }, true);
        },
        tavik::PopupPlacement::overAnchorStart);
    tavik::IconButtonData add;
    add.glyph = plusGlyph();
    add.tooltip = l10n.addCondition();
    add.onPressed = tavik::ActionRef([access, &context] { showConditionDialog(context, access); });
    // The empty Expanded takes up the free width, which pushes the add button to the row's far
    // end.
    auto top = tk::make<tk::Row>(std::vector<WidgetRef>{tk::make<tk::Flexible>(status), tk::make<tk::Expanded>(tk::SizedBox::shrink()),
                                                        tk::make<tavik::AppBarActionButton>(add)});
    std::vector<WidgetRef> column{top};
    // The gap and the block are added together, so no blank strip is left under the status button
    // when there is no block to show.
    if (ConditionBlock::showsFor(*access)) {
      column.push_back(tk::make<tk::SizedBox>(std::nullopt, 8.0));
      column.push_back(tk::make<ConditionBlock>(access));
    }
    auto col = tk::make<tk::Column>(std::move(column));
    col->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    col->mainAxisSize = tk::MainAxisSize::min;
    const double inset = tavik::ListInsets::of(context).outer;
    return tk::make<tk::Padding>(tk::EdgeInsets{inset, 0, inset, 0}, col);
  }
};

}  // namespace

std::unique_ptr<tk::StateBase> ConditionFilterRow::createState() const { return std::make_unique<_ConditionFilterRowState>(); }

}  // namespace ov
