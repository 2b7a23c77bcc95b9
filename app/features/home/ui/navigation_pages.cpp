#include "app/features/home/ui/navigation_pages.h"

#include "app/common/ui/openers.h"
#include "app/features/about/ui/about_view.h"
#include "app/features/added_rules/ui/added_rules_view.h"
#include "app/features/custom_profile/ui/custom_profile_view.h"
#include "app/features/custom_profile/ui/custom_proxies_view.h"
#include "app/features/dashboard/ui/dashboard_view.h"
#include "app/features/dashboard/ui/live_status_route.h"
#include "app/features/ip_quality/ui/ip_quality_sheet.h"
#include "app/features/mitm/ui/module_editor.h"
#include "app/features/ostrel/ui/account_view.h"
#include "app/features/profiles/ui/edit_profile_view.h"
#include "app/features/profiles/ui/preview_profile_view.h"
#include "app/features/profiles/ui/profiles_view.h"
#include "app/features/proxies/ui/proxies_view.h"
#include "app/features/scripts/ui/scripts_view.h"
#include "app/features/tools/ui/tools_view.h"
#include "app/models/path_glyph.h"
#include "toolkit/widgets/basic.h"

namespace ov {

NavigationPages shellNavigationPages() {
  using R = GlyphRole;
  // On the 24 grid: a gauge, a globe of routes, a person (the account), a toolbox. Lines inside a
  // body (the gauge's needle, the globe's meridians, the person's head and shoulders, the
  // toolbox's lid seam) are details: cut out of it once the selected destination's body fills;
  // lines outside it (handles) stay lines.
  static const NavigationPages pages{
      {pathGlyph({{R::body, "M4 15a8 8 0 0 1 16 0v3H4z"}, {R::detail, "M12 15l4-5"}}),
       pageBuilder([](tk::BuildContext&) -> tk::WidgetRef { return tk::make<DashboardView>(); })},
      {pathGlyph({{R::body, "M12 3a9 9 0 1 1 0 18a9 9 0 1 1 0-18z"}, {R::detail, "M3 12h18M12 3c3 3 3 15 0 18M12 3c-3 3-3 15 0 18"}}),
       pageBuilder([](tk::BuildContext&) -> tk::WidgetRef { return tk::make<ProxiesView>(); })},
      {pathGlyph({{R::body, "M12 3.2a8.8 8.8 0 1 1 0 17.6a8.8 8.8 0 1 1 0-17.6z"},
                  {R::detail, "M12 6.6a2.8 2.8 0 1 1 0 5.6a2.8 2.8 0 1 1 0-5.6zM6.23 18.64A7 7 0 0 1 17.77 18.64"}}),
       pageBuilder([](tk::BuildContext&) -> tk::WidgetRef { return ostrelAccountPage(); })},
      {pathGlyph({{R::body, "M3 9h18v11H3z"}, {R::line, "M9 9V5h6v4"}, {R::detail, "M3 14h18"}}),
       pageBuilder([](tk::BuildContext&) -> tk::WidgetRef { return tk::make<ToolsView>(); })},
  };
  return pages;
}

ScreenOpeners shellScreenOpeners() {
  ScreenOpeners o;
  o.customProfilePage = [](qint64 id, bool isNew) -> tk::WidgetRef { return tk::make<CustomProfileView>(id, isNew); };
  o.previewProfilePage = [](const Profile& profile) { return previewProfilePage(profile); };
  o.profilesPage = [](bool inSheet) -> tk::WidgetRef { return tk::make<ProfilesView>(inSheet); };
  o.proxiesPage = [](bool inSheet) -> tk::WidgetRef { return tk::make<ProxiesView>(inSheet); };
  o.accountPage = [] { return ostrelAccountPage(); };
  o.scriptsPage = []() -> tk::WidgetRef { return tk::make<ScriptsView>(); };
  o.addedRulesPage = []() -> tk::WidgetRef { return tk::make<AddedRulesView>(); };
  o.customProxiesPage = []() -> tk::WidgetRef { return tk::make<CustomProxiesView>(); };
  o.aboutPage = []() -> tk::WidgetRef { return tk::make<AboutView>(); };
  o.showCustomProfileSheet = [](tk::BuildContext& context, qint64 id) { showCustomProfileSheet(context, id); };
  o.showIpQualitySheet = [](tk::BuildContext& context, const QString& ip) { return showIpQualitySheet(context, ip); };
  o.showLiveStatusPreview = [](tk::BuildContext& context) { showLiveStatusPreview(context); };
  o.renameProfile = [](Profile profile, bool selectAll) { return renameProfile(std::move(profile), selectAll); };
  o.addMitmModuleLine = [](tk::BuildContext& context, tavik::ViewGuard::Token alive, std::optional<MitmModule> target,
                           QString section, QString line, OrderedMap<QString, QByteArray> attachments) {
    return addMitmModuleLine(context, std::move(alive), std::move(target), std::move(section), std::move(line),
                             std::move(attachments));
  };
  return o;
}

}  // namespace ov
