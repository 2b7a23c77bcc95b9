#include "app/features/advanced/ui/advanced_config_view.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/openers.h"
#include "app/common/ui/rows/glyph_open_row.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/common/ui/state_scope.h"
#include "app/features/added_rules/ui/added_rules_view.h"
#include "app/features/dns/ui/dns_view.h"
#include "app/features/filters/ui/filters_view.h"
#include "app/features/icon_sets/ui/icon_sets_view.h"
#include "app/features/network/ui/network_list_view.h"
#include "app/features/rule_providers/ui/clash_providers_view.h"
#include "app/features/scripts/ui/scripts_view.h"
#include "app/models/path_glyph.h"
#include "app/providers/progress.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/lists/sections.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"

namespace ov {

namespace {

using tk::WidgetRef;

class AdvancedConfigViewState final : public tk::State<AdvancedConfigView> {
 public:
  WidgetRef build(tk::BuildContext& context) override {
    const bool loading = _watches.watch(context, loadingProvider(LoadingTag::mitm));
    const AppLocalizations t = AppLocalizations::of(context);
    // "DNS" is the core's own term, the same in every language.
    const QString dns = QStringLiteral("DNS");
    std::vector<WidgetRef> content{
        tavik::generateSection({glyphOpenRow(AdvancedGlyphs::network(), t.network(), BaseScaffold(t.network(), tk::make<NetworkListView>())),
                                glyphOpenRow(AdvancedGlyphs::dns(), dns, tk::make<DnsView>()),
                                glyphOpenRow(AdvancedGlyphs::addedRules(), t.addedRules(), tk::make<AddedRulesView>()),
                                glyphOpenRow(AdvancedGlyphs::script(), t.script(), tk::make<ScriptsView>())},
                               {.atTop = true, .footer = std::nullopt, .last = false, .title = std::nullopt}),
        tavik::generateSection({glyphOpenRow(AdvancedGlyphs::proxies(), t.proxies(), screenOpeners().customProxiesPage()),
                                glyphOpenRow(AdvancedGlyphs::ruleProviders(), t.ruleProviders(), tk::make<ClashProvidersView>()),
                                glyphOpenRow(AdvancedGlyphs::filters(), t.filters(), tk::make<FiltersView>()),
                                glyphOpenRow(AdvancedGlyphs::iconSets(), t.iconSets(), tk::make<IconSetsView>())},
                               {.atTop = false, .footer = std::nullopt, .last = true, .title = t.customResources()}),
    };
    auto column = tk::make<tk::Column>(std::move(content));
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    const tavik::ListInsets insets = tavik::ListInsets::of(context);
    auto body = tk::make<tk::SingleChildScrollView>(
        tk::make<tk::Padding>(insets.page(contentTopPadding(context), tavik::BuildContextExtension::bottomInset(context) + 16), column));
    auto scaffold = tk::make<Scaffold>(body);
    scaffold->title = t.advancedConfig();
    scaffold->loading = loading;
    return scaffold;
  }

 private:
  StateWatches _watches{this};
};

}  // namespace

std::unique_ptr<tk::StateBase> AdvancedConfigView::createState() const { return std::make_unique<AdvancedConfigViewState>(); }

namespace AdvancedGlyphs {

using R = GlyphRole;

// Marks inside an outline are details, cut out of it where the glyph is drawn filled.

const Glyph& network() {
  static const Glyph glyph = pathGlyph({{R::body, "M12 3a7 7 0 1 1 0 14a7 7 0 1 1 0-14z"},
                                        {R::detail, "M5 10h14M12 3c2.2 2 2.2 12 0 14M12 3c-2.2 2-2.2 12 0 14"},
                                        {R::line, "M12 17v3M5 21h14"}});
  return glyph;
}

const Glyph& dns() {
  static const Glyph glyph = pathGlyph({{R::body, "M3 7h12l5 5-5 5H3z"}, {R::detail, "M6.5 10.5h6M6.5 13.5h4"}});
  return glyph;
}

const Glyph& addedRules() {
  static const Glyph glyph = pathGlyph({{R::line, "M4 6h12M4 12h12M4 18h7M18 15v6M15 18h6"}});
  return glyph;
}

const Glyph& script() {
  static const Glyph glyph = pathGlyph({{R::body, "M6 3h8l5 5v13H6z"}, {R::detail, "M10.5 12l-2 2 2 2M14 12l2 2-2 2"}, {R::line, "M14 3v5h5"}});
  return glyph;
}

const Glyph& proxies() {
  static const Glyph glyph = pathGlyph({{R::body, "M4 4h16v7H4z"}, {R::detail, "M7.5 7.5h.1"},
                                        {R::line, "M4 13h16v7H4zM7.5 16.5h.1"}});
  return glyph;
}

const Glyph& ruleProviders() {
  static const Glyph glyph = pathGlyph({{R::body, "M12 3l9 5-9 5-9-5z"}, {R::line, "M3 12.5l9 5 9-5M3 16.5l9 5 9-5"}});
  return glyph;
}

const Glyph& filters() {
  static const Glyph glyph = pathGlyph({{R::body, "M3 5h18l-7 8.5V20l-4-2v-4.5z"}});
  return glyph;
}

const Glyph& iconSets() {
  static const Glyph glyph = pathGlyph({{R::body, "M4 4h7v7H4zM13 4h7v7h-7zM4 13h7v7H4zM13 13h7v7h-7z"}});
  return glyph;
}

}  // namespace AdvancedGlyphs

}  // namespace ov
