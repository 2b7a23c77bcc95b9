#pragma once

// The bar actions of the app scaffold: which of a page's actions stay in its bar and which fold
// into the overflow menu, the glyphs of the bar, and the small builders the bar is made of.

#include "app/models/glyph.h"
#include "app/tavik_ui/icons/icon_button_data.h"
#include "app/tavik_ui/popups/popup_menu.h"
#include "toolkit/widgets/component.h"

#include <optional>
#include <vector>

namespace ov {

// A bar holds three slots.
inline constexpr int kBarSlots = 3;

struct _FoldedActions {
  std::vector<tavik::IconButtonData> bar;       // kept in the bar, the confirmation last
  std::vector<tavik::PopupMenuItem> overflow;   // folded actions, then the page's menu entries
};

// Folds `actions` (after `primary`) so that with `taken` slots already used, one more for
// `reserve` (the search button) and one for a confirmation, the bar holds at most three; the
// confirmation never folds.
_FoldedActions _foldBarActions(bool reserve, const std::vector<tavik::IconButtonData>& actions, int taken,
                               const std::optional<tavik::IconButtonData>& primary,
                               const std::optional<tavik::IconButtonData>& confirmation,
                               const std::vector<tavik::PopupMenuItem>& menuItems);

// A folded action as an overflow entry: its tooltip and glyph, its action unless loading, its
// selected state as the check, its record-filter menu as sub-entries.
tavik::PopupMenuItem overflowEntryOf(const tavik::IconButtonData& action);

// The page's selection actions: the first two joined as a pair, the rest standing alone.
struct _SelectionButtons {
  std::vector<tavik::IconButtonData> actions;
  int buttons() const { return int(actions.size()); }
  // The singles, plus one for the pair when there is any action.
  int slots() const;
  std::vector<tk::WidgetRef> build() const;
};

const Glyph& searchGlyph();
const Glyph& crossGlyph();
const Glyph& sortGlyph();
const Glyph& moreGlyph();
const Glyph& downChevronGlyph();

// The sort-mode toggle: the sort glyph, "Sort", the given action and selected state.
tavik::IconButtonData sortModeAction(tk::BuildContext& context, tavik::ActionRef onPressed, bool isSelected);

// `items` with 8 pixels between neighbours, then the bar's end gap.
std::vector<tk::WidgetRef> genActions(std::vector<tk::WidgetRef> items);

// Whether a bar item is one of genActions' gaps (not wrapped in a presence animation).
bool isActionGap(const tk::WidgetRef& item);

// The kit's action button for `data` under the elastic press, enabled while not loading and
// with an action or a menu.
tk::WidgetRef _barButton(const tavik::IconButtonData& data, tk::WidgetRef icon = nullptr, tk::KeyRef key = nullptr);

// "More" opening `entries` over its end.
class _OverflowMenuButton final : public tk::StatelessWidget {
 public:
  explicit _OverflowMenuButton(std::vector<tavik::PopupMenuItem> entries) : entries(std::move(entries)) {}
  std::vector<tavik::PopupMenuItem> entries;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

}  // namespace ov
