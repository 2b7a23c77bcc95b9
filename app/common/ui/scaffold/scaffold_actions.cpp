/*
 * Turns a page's button data into what the app bar shows. Folding decides which actions stay in
 * the bar and which become popup menu entries, the selection and bar button builders make widgets
 * from the data, and genActions puts the spacing between finished widgets. The overflow button
 * then opens a popup on the entries it was given. Apart from the glyphs, each built once on first
 * use, nothing here keeps state between calls.
 */
#include "app/common/ui/scaffold/scaffold_actions.h"

#include "app/models/path_glyph.h"
#include "app/tavik_ui/app_bar/app_bar.h"
#include "app/tavik_ui/buttons/tonal_button.h"
#include "app/tavik_ui/buttons/tonal_group.h"
#include "app/tavik_ui/popups/popup.h"
#include "app/tavik_ui/spring/elastic_press.h"
#include "app/l10n/l10n.h"
#include "toolkit/widgets/basic.h"

#include <algorithm>

namespace ov {

namespace {

// Marks genActions' spacers so the bar leaves them out of its presence animations.
class _ActionGap final : public tk::StatelessWidget {
 public:
  explicit _ActionGap(tk::WidgetRef child) : child(std::move(child)) {}
  tk::WidgetRef child;
  tk::WidgetRef build(tk::BuildContext&) const override { return child; }
};

}  // namespace

// Order sets priority: the primary action comes first, so it is the last to fold. The confirmation
// never folds; it is counted in taken beforehand and appended at the end of the bar.
_FoldedActions _foldBarActions(bool reserve, const std::vector<tavik::IconButtonData>& actions, int taken,
                               const std::optional<tavik::IconButtonData>& primary,
                               const std::optional<tavik::IconButtonData>& confirmation,
                               const std::vector<tavik::PopupMenuItem>& menuItems) {
  std::vector<tavik::IconButtonData> all;
  if (primary) all.push_back(*primary);
  all.insert(all.end(), actions.begin(), actions.end());
  if (reserve) ++taken;
  if (confirmation) ++taken;
  _FoldedActions folded;
  // Page menu items need a slot of their own for the overflow button, even when every action fits.
  if (int(all.size()) + taken + (menuItems.empty() ? 0 : 1) <= kBarSlots) {
    folded.bar = all;
    if (confirmation) folded.bar.push_back(*confirmation);
    folded.overflow = menuItems;
    return folded;
  }
  // One slot goes to the overflow button. If kBarSlots were 4 with taken at 1, five actions would
  // keep two in the bar and fold three. The clamp matters because a negative count cast to size_t
  // would become huge and keep every action.
  const size_t kept = size_t(std::max(0, kBarSlots - 1 - taken));
  for (size_t i = 0; i < all.size(); ++i) {
    if (i < kept) {
      folded.bar.push_back(all[i]);
    } else {
      folded.overflow.push_back(overflowEntryOf(all[i]));
    }
  }
  if (confirmation) folded.bar.push_back(*confirmation);
  folded.overflow.insert(folded.overflow.end(), menuItems.begin(), menuItems.end());
  return folded;
}

tavik::PopupMenuItem overflowEntryOf(const tavik::IconButtonData& action) {
  tavik::PopupMenuItem entry;
  entry.label = action.tooltip.value_or(QString());
  entry.glyph = action.glyph;
  // A loading action, or one without a handler, keeps its row but gets no tap handler. The lambda
  // holds its own copy of the handler, so the entry doesn't depend on the action passed in.
  if (!action.isLoading && action.onPressed) entry.onTap = [run = action.onPressed] { run(); };
  entry.checked = action.isSelected;
  if (action.menuItems && !action.isLoading) entry.children = action.menuItems();
  return entry;
}

// The first two buttons share one group and count as one slot, so four buttons take three slots,
// matching the three views build() makes for four actions.
int _SelectionButtons::slots() const {
  if (actions.empty()) return 0;
  return std::max(0, buttons() - 2) + 1;
}

std::vector<tk::WidgetRef> _SelectionButtons::build() const {
  std::vector<tk::WidgetRef> views;
  if (actions.empty()) return views;
  if (actions.size() == 1) {
    views.push_back(_barButton(actions[0]));
    return views;
  }
  views.push_back(tk::make<tavik::TonalButtonGroup>(
      tavik::TonalButtonSize::bar,
      std::vector<tk::WidgetRef>{tk::make<tavik::AppBarActionButton>(actions[0]), tk::make<tavik::AppBarActionButton>(actions[1])}));
  for (size_t i = 2; i < actions.size(); ++i) views.push_back(_barButton(actions[i]));
  return views;
}

const Glyph& searchGlyph() {
  // The circle is centred at 10.3 with radius 6.9, so the handle starts on its edge: 10.3 + 6.9 ×
  // 0.707 is about 15.18.
  static const Glyph glyph =
      pathGlyph({{GlyphRole::line, "M10.3 3.4a6.9 6.9 0 1 1 0 13.8a6.9 6.9 0 1 1 0-13.8zM15.18 15.18L20.6 20.6"}});
  return glyph;
}

const Glyph& crossGlyph() {
  static const Glyph glyph = pathGlyph({{GlyphRole::line, "M6 6L18 18M18 6L6 18"}});
  return glyph;
}

const Glyph& sortGlyph() {
  static const Glyph glyph = [] {
    Glyph g = pathGlyph({{GlyphRole::line, "M4 7H20M4 12H15M4 17H10"}});
    // Set before the glyph becomes const, since callers share this one instance.
    g.matchTextDirection = true;
    return g;
  }();
  return glyph;
}

const Glyph& moreGlyph() {
  static const Glyph glyph = pathGlyph(
      {{GlyphRole::body,
        "M12 2.55a1.65 1.65 0 1 1 0 3.3a1.65 1.65 0 1 1 0-3.3zM12 10.35a1.65 1.65 0 1 1 0 3.3a1.65 1.65 0 1 1 0-3.3z"
        "M12 18.15a1.65 1.65 0 1 1 0 3.3a1.65 1.65 0 1 1 0-3.3z"}});
  return glyph;
}

const Glyph& downChevronGlyph() {
  static const Glyph glyph = pathGlyph({{GlyphRole::line, "M5.5 8.75L12 15.25L18.5 8.75"}});
  return glyph;
}

tavik::IconButtonData sortModeAction(tk::BuildContext& context, tavik::ActionRef onPressed, bool isSelected) {
  tavik::IconButtonData data;
  data.glyph = sortGlyph();
  data.onPressed = std::move(onPressed);
  data.tooltip = AppLocalizations::of(context).sort();
  data.isLoading = false;
  data.isSelected = isSelected;
  return data;
}

// Each item is followed by one spacer, the last by the edge gap: three items give six widgets, and
// an empty list still gives the edge gap alone.
std::vector<tk::WidgetRef> genActions(std::vector<tk::WidgetRef> items) {
  std::vector<tk::WidgetRef> out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out.push_back(tk::make<_ActionGap>(tk::make<tk::SizedBox>(8.0, std::nullopt)));
    out.push_back(std::move(items[i]));
  }
  out.push_back(tk::make<_ActionGap>(tk::make<tavik::ActionEdgeGap>()));
  return out;
}

// The spacer type is local to this file, so other code has to ask here. A null item counts as no
// gap.
bool isActionGap(const tk::WidgetRef& item) { return dynamic_cast<const _ActionGap*>(item.get()) != nullptr; }

// The key goes on the outer press wrapper, not on the button inside. Having a menu is enough to
// enable the press effect without a handler, but loading turns it off either way.
tk::WidgetRef _barButton(const tavik::IconButtonData& data, tk::WidgetRef icon, tk::KeyRef key) {
  auto press = tk::make<tavik::ElasticPress>(tk::make<tavik::AppBarActionButton>(data, std::move(icon)), std::move(key));
  press->enabled = !data.isLoading && (bool(data.onPressed) || bool(data.menuItems));
  return press;
}

tk::WidgetRef _OverflowMenuButton::build(tk::BuildContext& context) const {
  const QString more = AppLocalizations::of(context).more();
  // A local copy lets the popup builder capture the entries by value instead of reaching back
  // through this widget when it runs.
  auto entries = this->entries;
  return tk::make<tavik::PopupAnchor>(
      [more](std::function<void()> open) -> tk::WidgetRef {
        tavik::IconButtonData data;
        data.glyph = moreGlyph();
        data.tooltip = more;
        data.onPressed = tavik::ActionRef(std::move(open));
        return tk::make<tavik::AppBarActionButton>(data);
      },
      [entries](tk::BuildContext&) -> tk::WidgetRef { return tk::make<tavik::PopupMenu>(entries); },
      tavik::PopupPlacement::overAnchorEnd);
}

}  // namespace ov
