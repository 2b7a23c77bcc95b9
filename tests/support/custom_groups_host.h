#pragma once

// A page holding one field-by-field profile's proxy groups section alone, titled with the
// profile's name: the section's host in its view tests and benchmarks, without the profile
// page's overview and the providers that loads.

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/common/ui/small_pieces.h"
#include "app/common/ui/state_scope.h"
#include "app/features/custom_profile/ui/proxy_groups_section.h"
#include "app/providers/profile_state.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/component.h"

namespace ov {

class CustomGroupsPage final : public tk::StatefulWidget {
 public:
  explicit CustomGroupsPage(qint64 profileId, tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)), profileId(profileId) {}
  qint64 profileId;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class CustomGroupsPageState final : public tk::State<CustomGroupsPage> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override {
    const qint64 id = widget().profileId;
    const std::optional<Profile> profile = _watches.watch(context, profileProvider(id));
    auto section = tk::make<CustomProxyGroupsSection>(id);
    section->leading = tk::make<tk::SizedBox>(std::nullopt, sectionsTopPadding(context));
    section->trailing = tk::make<tk::SizedBox>(std::nullopt, tavik::BuildContextExtension::bottomInset(context));
    auto scaffold = tk::make<Scaffold>(tk::make<ProfileIdProvider>(id, section));
    scaffold->title = profile ? profile->realLabel() : AppLocalizations::of(context).customProfile();
    return scaffold;
  }

 private:
  StateWatches _watches{this};
};

inline std::unique_ptr<tk::StateBase> CustomGroupsPage::createState() const { return std::make_unique<CustomGroupsPageState>(); }

}  // namespace ov
