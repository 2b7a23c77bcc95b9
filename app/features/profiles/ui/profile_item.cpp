/*
 * Draws one profile card and wires its press and its context menu. The state combines the profile
 * held by the widget with a watched updating flag; that flag swaps the update time for an activity
 * indicator and removes the menu. Custom profiles show a group count there instead, from a small
 * chip that watches its own provider. The card height comes from one function that the surrounding
 * grid uses as well.
 */
#include "app/features/profiles/ui/profile_item.h"

#include "app/common/num.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/details/chip_title.h"
#include "app/common/ui/details/detail_rows.h"
#include "app/common/ui/state_scope.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "app/features/profiles/profile_card.h"
#include "app/features/profiles/ui/profile_item_menu.h"
#include "app/models/path_glyph.h"
#include "app/providers/global_state.h"
#include "app/providers/progress.h"
#include "app/providers/stored_lists.h"
#include "app/tavik_ui/chips/chip.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/measure/measure.h"
#include "app/tavik_ui/popups/context_menu.h"
#include "app/tavik_ui/press/card.h"
#include "app/tavik_ui/progress/activity_indicator.h"
#include "app/tavik_ui/rows/list_row.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "app/tavik_ui/tooltips/tooltip.h"
#include "toolkit/widgets/transitions.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

namespace ov {

using tk::WidgetRef;

namespace {

// Built once and shared by the cards. The disc is two half circles, from (12, 3) to (12, 21) and
// back, because a single SVG arc that ends where it starts draws nothing.
const Glyph& checkBadgeGlyph() {
  static const Glyph glyph = pathGlyph({{GlyphRole::body, "M12 3a9 9 0 1 1 0 18a9 9 0 1 1 0-18z"}, {GlyphRole::line, "M8 12.5l3 3l5-6"}});
  return glyph;
}

// Takes the style by value, so only the copy changes colour.
tk::TextStyle lightened(tk::TextStyle style, const tavik::ColorScheme& scheme) {
  style.color = scheme.onSurfaceVariant;
  return style;
}

// The proxy-group count of a custom profile; nothing until it is known.
class GroupsCountChip final : public tk::StatefulWidget {
 public:
  explicit GroupsCountChip(qint64 profileId) : profileId(profileId) {}
  qint64 profileId;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// Watches the count here and not in the card, so a new count rebuilds the chip alone.
class GroupsCountChipState final : public tk::State<GroupsCountChip> {
 public:
  WidgetRef build(tk::BuildContext& context) override {
    const AsyncValue<qint64> count = _watches.watch(context, profileGroupsCountProvider(widget().profileId));
    // An unknown count takes no room; a known count of zero still gets a chip.
    if (!count.hasValue()) return tk::make<tk::SizedBox>(0.0, 0.0);
    const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
    // The primary colour at 15 percent opacity, behind text in the full primary colour.
    QColor background = scheme.primary;
    background.setAlphaF(0.15f);
    // The chip shows the shortened form; the tooltip is given the exact count along with it.
    const QString shown = compact(count.value());
    return tk::make<tavik::Tooltip>(AppLocalizations::of(context).proxyGroupsCount(count.value(), shown),
                                    tk::make<tavik::TonalChip>(shown, background, scheme.primary));
  }

 private:
  StateWatches _watches{this};
};

std::unique_ptr<tk::StateBase> GroupsCountChip::createState() const { return std::make_unique<GroupsCountChipState>(); }

// Rebuilds when the updating flag of its profile changes; the selection and the profile itself
// come in through the widget.
class ProfileItemState final : public tk::State<ProfileItem> {
 public:
  WidgetRef build(tk::BuildContext& context) override {
    const Profile& profile = widget().profile;
    const bool updating = _watches.watch(context, isUpdatingProvider(profile.updatingKey()));
    // Without a current profile the optional is empty and compares unequal to every id, so no card
    // is selected.
    const bool selected = widget().currentProfileId == profile.id;
    const AppLocalizations t = AppLocalizations::of(context);
    const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
    const tk::TextStyle footnote = lightened(tavik::AppTextStyleExt::of(tavik::AppTextStyle::footnote, context), scheme);

    auto title = tk::make<ChipTitle>(profile.realLabel());
    title->style = tavik::AppTextStyleExt::of(tavik::AppTextStyle::headline, context);
    title->expire = profileExpiry(profile);
    auto subtitle = tk::make<tk::Text>(profileSubtitle(profile, t), footnote);
    subtitle->maxLines = 1;
    subtitle->overflow = tk::TextOverflow::ellipsis;

    std::vector<WidgetRef> trailing;
    // A custom profile shows its group count whether or not it is updating; the other types show
    // the update state.
    if (profile.type == ProfileType::custom) {
      trailing.push_back(tk::make<GroupsCountChip>(profile.id));
    } else {
      // The two branches have different types, so both are converted to WidgetRef. Exchanging one
      // widget for the other is what the switcher animates.
      WidgetRef shown = updating ? WidgetRef(tk::make<tavik::ActivityIndicator>(24.0))
                                 : WidgetRef(tk::make<LastUpdateTimeText>(profile.lastUpdateDate, footnote, true));
      trailing.push_back(tk::make<tk::AnimatedSwitcher>(
          shown, tavik::BuildContextExtension::motionDuration(context, std::chrono::milliseconds(300))));
    }
    if (selected) trailing.push_back(tk::make<tavik::GlyphIcon>(checkBadgeGlyph(), std::nullopt, 20.0, scheme.primary));
    auto trailingRow = tk::make<tk::Row>(std::move(trailing));
    trailingRow->mainAxisSize = tk::MainAxisSize::min;
    trailingRow->spacing = 8;

    // The same height the grid reserves for each cell, so the row fills its card.
    const double height = profileItemHeight(context);
    auto row = tk::make<tavik::ListRow>(title);
    row->subtitle = subtitle;
    row->trailing = trailingRow;
    row->minHeight = height;
    row->padding = tk::EdgeInsetsGeometry(tk::EdgeInsets{16, 0, 16, 0});
    auto card = tk::make<tavik::Card>(row);
    card->selected = selected;
    card->radius = 24;
    card->padding = tk::EdgeInsets::all(0);
    // Copies the callback and the id, so a press does not reach back into this state. An empty
    // callback makes the press do nothing.
    card->onPressed = [onSelect = widget().onSelect, id = profile.id] {
      if (onSelect) onSelect(id);
    };
    // Without the region around it the card can still be pressed and selected while it updates,
    // but opens no menu.
    if (updating) return card;
    auto region = tk::make<tavik::ContextMenuRegion>(std::nullopt, card);
    // Copies the profile and takes a guard token, because a menu entry may run after this card has
    // been rebuilt or removed.
    region->itemsBuilder = [profile, alive = _guard.token()](tk::BuildContext& c) { return profileMenuItems(c, profile, alive); };
    return region;
  }

 private:
  StateWatches _watches{this};
  // Source of the token that menu entries and the export check before they touch the card or show
  // a banner.
  tavik::ViewGuard _guard{this};
};

}  // namespace

// Both the grid cells and the card rows take their height from here. Replacing it in one place
// only would leave cards that do not match their cells.
double profileItemHeight(tk::BuildContext& context) {
  tavik::Measure& measure = tavik::MeasureScope::of(context);
  return profileItemHeightFor(measure.textHeight(tavik::AppTextStyle::headline), measure.textHeight(tavik::AppTextStyle::footnote));
}

std::unique_ptr<tk::StateBase> ProfileItem::createState() const { return std::make_unique<ProfileItemState>(); }

}  // namespace ov
