#include "app/features/home/ui/navigation_pages.h"

#include "app/common/l10n_labels.h"
#include "app/common/null_status_illustration.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/null_status_illustrations.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/features/dashboard/ui/dashboard_view.h"
#include "app/features/profiles/ui/profiles_view.h"
#include "app/features/proxies/ui/proxies_view.h"
#include "app/features/tools/ui/tools_view.h"
#include "app/models/path_glyph.h"
#include "app/tavik_ui/status/null_status.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

namespace ov {

namespace {

class FunctionPageBuilder final : public ViewPageBuilder {
 public:
  explicit FunctionPageBuilder(std::function<tk::WidgetRef(tk::BuildContext&)> build) : _build(std::move(build)) {}
  tk::WidgetRef build(tk::BuildContext& context) const override { return _build(context); }

 private:
  std::function<tk::WidgetRef(tk::BuildContext&)> _build;
};

NullStatusIllustration illustrationFor(PageLabel label) {
  switch (label) {
    case PageLabel::proxies: return NullStatusIllustration::proxies;
    case PageLabel::profiles: return NullStatusIllustration::profile;
    case PageLabel::requests: return NullStatusIllustration::requests;
    case PageLabel::dns: return NullStatusIllustration::dns;
    case PageLabel::resources: return NullStatusIllustration::icons;
    default: break;
  }
  return NullStatusIllustration::data;
}

}  // namespace

PageBuilderRef pageBuilder(std::function<tk::WidgetRef(tk::BuildContext&)> build) {
  return PageBuilderRef(std::make_shared<FunctionPageBuilder>(std::move(build)));
}

tk::WidgetRef PendingDestinationPage::build(tk::BuildContext& context) const {
  const AppLocalizations& t = AppLocalizations::of(context);
  auto status = tk::make<tavik::NullStatus>(illustrationOf(illustrationFor(label)));
  status->title = t.noData();
  auto scaffold = tk::make<Scaffold>(status);
  scaffold->title = ov::label(label);
  return scaffold;
}

NavigationPages shellNavigationPages() {
  using R = GlyphRole;
  // On the 24 grid: a gauge, a globe of routes, a stack of cards, a toolbox. Lines inside a body
  // (the gauge's needle, the globe's meridians, the toolbox's lid seam) are details: cut out of
  // it once the selected destination's body fills; lines outside it (handles) stay lines.
  static const NavigationPages pages{
      {pathGlyph({{R::body, "M4 15a8 8 0 0 1 16 0v3H4z"}, {R::detail, "M12 15l4-5"}}),
       pageBuilder([](tk::BuildContext&) -> tk::WidgetRef { return tk::make<DashboardView>(); })},
      {pathGlyph({{R::body, "M12 3a9 9 0 1 1 0 18a9 9 0 1 1 0-18z"}, {R::detail, "M3 12h18M12 3c3 3 3 15 0 18M12 3c-3 3-3 15 0 18"}}),
       pageBuilder([](tk::BuildContext&) -> tk::WidgetRef { return tk::make<ProxiesView>(); })},
      {pathGlyph({{R::body, "M5 8h14v12H5z"}, {R::line, "M7 5h10M9 2h6"}}),
       pageBuilder([](tk::BuildContext&) -> tk::WidgetRef { return tk::make<ProfilesView>(); })},
      {pathGlyph({{R::body, "M3 9h18v11H3z"}, {R::line, "M9 9V5h6v4"}, {R::detail, "M3 14h18"}}),
       pageBuilder([](tk::BuildContext&) -> tk::WidgetRef { return tk::make<ToolsView>(); })},
  };
  return pages;
}

tk::WidgetRef buildNavigationPage(const NavigationItem& item, tk::BuildContext& context) {
  if (const auto* builder = item.builder.as<ViewPageBuilder>()) return builder->build(context);
  return tk::make<PendingDestinationPage>(item.label);
}

}  // namespace ov
