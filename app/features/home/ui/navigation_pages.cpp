#include "app/features/home/ui/navigation_pages.h"

#include "app/common/l10n_labels.h"
#include "app/common/null_status_illustration.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/null_status_illustrations.h"
#include "app/common/ui/state_scope.h"
#include "app/providers/global_state.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/features/connection/ui/requests_page.h"
#include "app/features/dashboard/ui/dashboard_column.h"
#include "app/features/dashboard/ui/live_status_button.h"
#include "app/features/profiles/ui/profiles_view.h"
#include "app/features/proxies/ui/proxies_view.h"
#include "app/features/tools/ui/tools_view.h"
#include "app/manager/manager_ports.h"
#include "app/models/path_glyph.h"
#include "app/providers/core_options.h"
#include "app/tavik_ui/controls/switch.h"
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

class RunSwitchRowState final : public tk::State<RunSwitchRow> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override {
    const bool running = _watches.watch(context, isStartProvider);
    const AppLocalizations& t = AppLocalizations::of(context);
    auto onChanged = [running](bool on) {
      if (on == running) return;
      const auto ports = globalState().container().read(managerPortsProvider);
      if (ports && ports->toggleRunning) ports->toggleRunning();
    };
    auto row = tk::make<tk::Row>(std::vector<tk::WidgetRef>{tk::make<tk::Text>(running ? t.running() : t.notRunning()),
                                                            tk::make<tavik::Switch>(running, onChanged, t.actionStart())});
    row->mainAxisSize = tk::MainAxisSize::min;
    row->spacing = 12;
    return row;
  }

 private:
  StateWatches _watches{this};
};

}  // namespace

PageBuilderRef pageBuilder(std::function<tk::WidgetRef(tk::BuildContext&)> build) {
  return PageBuilderRef(std::make_shared<FunctionPageBuilder>(std::move(build)));
}

tk::WidgetRef PendingDestinationPage::build(tk::BuildContext& context) const {
  const AppLocalizations& t = AppLocalizations::of(context);
  tk::WidgetRef body;
  if (label == PageLabel::dashboard) {
    body = tk::make<DashboardColumn>(tk::make<tk::Center>(tk::make<RunSwitchRow>()));
  } else {
    auto status = tk::make<tavik::NullStatus>(illustrationOf(illustrationFor(label)));
    status->title = t.noData();
    body = status;
  }
  auto scaffold = tk::make<Scaffold>(body);
  scaffold->title = ov::label(label);
  if (label == PageLabel::dashboard) {
    // The live status button leads the bar. Until the dashboard's connection cards exist, the
    // requests page opens from the bar as their connections count will open it.
    scaffold->leadingActionViews = {tk::make<LiveStatusButton>()};
    tavik::IconButtonData requests;
    requests.glyph = requestsGlyph();
    requests.tooltip = t.requests();
    requests.onPressed = tavik::ActionRef([&context] { openRequestsPage(context, RequestsSegment::connections, ConnectionStatus::active); });
    scaffold->actions.push_back(requests);
  }
  return scaffold;
}

std::unique_ptr<tk::StateBase> RunSwitchRow::createState() const { return std::make_unique<RunSwitchRowState>(); }

NavigationPages shellNavigationPages() {
  using R = GlyphRole;
  auto pending = [](PageLabel label) { return pageBuilder([label](tk::BuildContext&) { return tk::make<PendingDestinationPage>(label); }); };
  // On the 24 grid: a gauge, a globe of routes, a stack of cards, a toolbox. Lines inside a body
  // (the gauge's needle, the globe's meridians, the toolbox's lid seam) are details: cut out of
  // it once the selected destination's body fills; lines outside it (handles) stay lines.
  static const NavigationPages pages{
      {pathGlyph({{R::body, "M4 15a8 8 0 0 1 16 0v3H4z"}, {R::detail, "M12 15l4-5"}}), pending(PageLabel::dashboard)},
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
