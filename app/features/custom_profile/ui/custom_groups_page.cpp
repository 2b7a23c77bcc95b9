/*
 * Builds a page around the proxy groups section of one profile, with the widget's profileId as the
 * key to everything. The state watches the profile, so a change to it rebuilds the title, and the
 * section gets the top and bottom insets as its leading and trailing pieces.
 */
#include "app/features/custom_profile/ui/custom_groups_page.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/common/ui/small_pieces.h"
#include "app/common/ui/state_scope.h"
#include "app/features/custom_profile/ui/proxy_groups_section.h"
#include "app/providers/profile_state.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/widgets/basic.h"

namespace ov {

namespace {

class CustomGroupsPageState final : public tk::State<CustomGroupsPage> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override {
    const qint64 id = widget().profileId;
    const std::optional<Profile> profile = _watches.watch(context, profileProvider(id));
    auto section = tk::make<CustomProxyGroupsSection>(id);
    section->leading = tk::make<tk::SizedBox>(std::nullopt, sectionsTopPadding(context));
    section->trailing = tk::make<tk::SizedBox>(std::nullopt, tavik::BuildContextExtension::bottomInset(context));
    auto scaffold = tk::make<Scaffold>(tk::make<ProfileIdProvider>(id, section));
    // The watched profile is optional, so the title falls back to a generic localized label while
    // there is none.
    scaffold->title = profile ? profile->realLabel() : AppLocalizations::of(context).customProfile();
    return scaffold;
  }

 private:
  StateWatches _watches{this};
};

}  // namespace

std::unique_ptr<tk::StateBase> CustomGroupsPage::createState() const { return std::make_unique<CustomGroupsPageState>(); }

}  // namespace ov
