/*
 * Shows the profiles page: an empty state that offers to add a profile, or a scrolling grid of
 * profile cards. The page state watches the profiles, the loading flag and the view mode, and
 * hands plain values down to the grid. The grid works out its columns at layout time from the
 * width it is given and builds its cells by index. Pressing a card writes the current profile id
 * to its provider; the grid itself keeps no selection.
 */
#include "app/features/profiles/ui/profiles_view.h"

#include "app/common/null_status_illustration.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/null_status_illustrations.h"
#include "app/common/ui/state_scope.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/common/ui/small_pieces.h"
#include "app/features/profiles/profile_card.h"
#include "app/features/profiles/ui/add_profile_menu.h"
#include "app/features/profiles/ui/profile_item.h"
#include "app/models/path_glyph.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/providers/global_state.h"
#include "app/providers/profile_state.h"
#include "app/providers/progress.h"
#include "app/tavik_ui/app_bar/app_bar.h"
#include "app/tavik_ui/buttons/tonal_button.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/shapes/motion.h"
#include "app/tavik_ui/sheets/sheet_scopes.h"
#include "app/tavik_ui/status/null_status.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/scrolling/sliver_grid.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/semantics.h"

namespace ov {

using tk::WidgetRef;

namespace {

// Built on first use and shared by the empty state's button and the bar's.
const Glyph& plusGlyph() {
  static const Glyph g = pathGlyph({{GlyphRole::line, "M12 5v14M5 12h14"}});
  return g;
}

// Receives everything it shows as values and watches no provider itself, so it changes only when
// the page passes new ones.
class ProfilesGrid final : public tk::StatefulWidget {
 public:
  ProfilesGrid(QList<Profile> profiles, std::optional<qint64> currentProfileId, double spacing)
      : profiles(std::move(profiles)), currentProfileId(currentProfileId), spacing(spacing) {}
  QList<Profile> profiles;
  std::optional<qint64> currentProfileId;
  double spacing;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class ProfilesGridState final : public tk::State<ProfilesGrid> {
 public:
  WidgetRef build(tk::BuildContext&) override {
    // The number of columns depends on the available width, which is known only at layout; a
    // resize runs this builder again.
    return tk::make<tk::LayoutBuilder>([this](tk::BuildContext& c, const tk::BoxConstraints& constraints) -> WidgetRef {
      // Made at the first layout, so that it joins the sheet around the page.
      if (!_controller) _controller = tavik::sheetScrollController(c, 0);
      const tavik::ListInsets insets = tavik::ListInsets::of(c);
      const double inset = insets.outer;
      const double spacing = widget().spacing;
      // The width is measured outside the padding added at the end, so the inset is passed along.
      // With a width of 400 and an inset of 16, the cards share 400 - 2 * 16 = 368.
      const tk::SliverGridGeometry grid{profilesColumnsFor(constraints.maxWidth, inset, spacing, tavik::_adaptiveScaleOf(c)),
                                        profileItemHeight(c), spacing, spacing};
      // Copied for the cell builder, which runs as cells are needed and must index the same list
      // whose size was given to the sliver.
      const QList<Profile> profiles = widget().profiles;
      const std::optional<qint64> current = widget().currentProfileId;
      auto sliver = tk::make<tk::SliverGrid>(
          [profiles, current](tk::BuildContext& cell, int i) -> WidgetRef {
            const Profile& p = profiles[i];
            // Looked up from the cell while it is built; the press handler then needs no build
            // context.
            ProviderContainer* container = &StateScope::containerOf(cell);
            // The key is the profile id and not the index, so a card keeps its state with its
            // profile when the order changes or another one is removed.
            auto item = tk::make<ProfileItem>(p, current, [container](qint64 id) {
              container->notifier(currentProfileIdProvider).setValue(id);
            }, tk::valueKey(p.id));
            tk::SemanticsProperties entry;
            // Marks the cell as an entry of the list that encloses the scrollable; the two flags
            // belong together.
            entry.isListItem = true;
            auto node = tk::make<tk::Semantics>(entry, item);
            node->container = true;
            return node;
          },
          int(profiles.size()), grid);
      const double top = contentTopPadding(c);
      // Leaves 16 beyond the bottom inset: an inset of 34 gives a spacer of 50.
      const double bottom = tavik::BuildContextExtension::bottomInset(c) + 16;
      auto scrollable = tk::make<tk::Scrollable>(
          [sliver, top, bottom](tk::BuildContext&, tk::ScrollPosition& position) -> WidgetRef {
            // The spacers are slivers of the same viewport, so they scroll with the cards and do
            // not narrow the scrolling area.
            return tk::make<tk::Viewport>(&position, std::vector<WidgetRef>{tk::make<tk::SliverToBoxAdapter>(tk::make<tk::SizedBox>(0.0, top)),
                                                                            sliver,
                                                                            tk::make<tk::SliverToBoxAdapter>(tk::make<tk::SizedBox>(0.0, bottom))});
          },
          _controller);
      static_cast<tk::Scrollable&>(*scrollable).storageKey = tk::valueKey(QStringLiteral("profiles"));
      // Readers meet the cards as one list, in reading order.
      tk::SemanticsProperties list;
      list.isList = true;
      auto node = tk::make<tk::Semantics>(list, scrollable);
      node->container = true;
      // Pads only the sides; top and bottom are handled by the spacers inside the viewport.
      return tk::make<tk::Padding>(tk::EdgeInsets{inset, 0, inset, 0}, node);
    });
  }

 private:
  // Kept in the state so that later layouts reuse the same controller; a new one for each layout
  // would lose the scroll position.
  std::shared_ptr<tk::ScrollController> _controller;
};

std::unique_ptr<tk::StateBase> ProfilesGrid::createState() const { return std::make_unique<ProfilesGridState>(); }

// Chooses between the empty state and the grid on each build, from the watched list alone.
class ProfilesViewState final : public tk::State<ProfilesView> {
 public:
  WidgetRef build(tk::BuildContext& context) override {
    // The same tag under which syncProfile runs, so updating a profile from its card's menu shows
    // as loading on this page.
    const bool loading = _watches.watch(context, loadingProvider(LoadingTag::profiles));
    const ProfilesState state = _watches.watch(context, profilesStateProvider);
    const ViewMode mode = _watches.watch(context, viewModeProvider);
    const AppLocalizations t = AppLocalizations::of(context);
    WidgetRef body;
    if (state.profiles.isEmpty()) {
      auto status = tk::make<tavik::NullStatus>(illustrationOf(NullStatusIllustration::profile));
      status->title = t.nullTip(t.profiles());
      status->message = t.nullProfileDesc();
      // The menu hands its opening function to this builder, which decides only what the button
      // looks like. The label is copied because the builder runs after this build.
      status->action = tk::make<AddProfileMenu>([label = t.addProfile()](std::function<void()> open) -> WidgetRef {
        return tk::make<tavik::TonalButton>(tavik::TonalButtonSize::bar, label, std::move(open), plusGlyph());
      });
      body = status;
    } else {
      // The view mode reaches the grid only as a spacing, so a change of mode rebuilds it with new
      // gaps.
      body = tk::make<ProfilesGrid>(state.profiles, state.currentProfileId, cardSpacingOf(context, mode));
    }
    auto scaffold = tk::make<Scaffold>(body);
    scaffold->title = t.profiles();
    scaffold->loading = loading;
    // Once a profile exists the empty state's menu is gone: the bar offers the same menu, in the
    // sheet too, which is the only way to a second profile.
    if (!state.profiles.isEmpty())
      scaffold->actionViews.push_back(tk::make<AddProfileMenu>([label = t.addProfile()](std::function<void()> open) -> WidgetRef {
        // Wraps the same opening function in the bar's button form; it shows only the glyph, so
        // the label becomes the tooltip.
        tavik::IconButtonData add;
        add.glyph = plusGlyph();
        add.tooltip = label;
        add.onPressed = tavik::ActionRef(std::move(open));
        return tk::make<tavik::AppBarActionButton>(add);
      }));
    return scaffold;
  }

 private:
  StateWatches _watches{this};
};

}  // namespace

std::unique_ptr<tk::StateBase> ProfilesView::createState() const { return std::make_unique<ProfilesViewState>(); }

}  // namespace ov
