/*
 * Turns what the providers hold about one profile into rows that show a count or a status and open
 * a section page. CustomProfileOverview takes its id from the enclosing ProfileIdProvider, while
 * CustomMoreSectionsView gets it in its constructor and publishes it again for the widgets below.
 * Both read their shared values through watchSections, so a change in the watched data rebuilds
 * the rows, and both give sectionRow a closure that builds the page. The two text widgets at the
 * end choose the colour of a row's status.
 */
#include "app/features/custom_profile/ui/custom_profile_overview.h"

#include "app/common/num.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/error_banner.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/rows/list_item.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/common/ui/small_pieces.h"
#include "app/common/ui/state_scope.h"
#include "app/features/custom_profile/custom_profile_page.h"
#include "app/features/custom_profile/ui/custom_profile_sections.h"
#include "app/features/profiles/ui/exits_section.h"
#include "app/models/path_glyph.h"
#include "app/providers/custom_profile_state.h"
#include "app/providers/profile_state.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/lists/sections.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

namespace ov {

using tk::WidgetRef;

namespace {

using R = GlyphRole;

// On the 24 grid.
const Glyph& customRuleGlyph() {
  // A function-local static: pathGlyph runs once, on the first call, and the returned reference
  // stays valid for the rest of the program. The other glyph functions here work the same way.
  static const Glyph g = pathGlyph({{R::line, "M5 6h14M5 12h14M5 18h9"}, {R::body, "M17 16l3 2l-3 2z"}});
  return g;
}
const Glyph& customProvidersGlyph() {
  static const Glyph g = pathGlyph({{R::line, "M4 6h16v5H4zM4 13h16v5H4z"}, {R::body, "M7 8h2v1H7zM7 15h2v1H7z"}});
  return g;
}
const Glyph& customDnsGlyph() {
  static const Glyph g = pathGlyph({{R::line, "M12 3a9 9 0 1 1 0 18a9 9 0 1 1 0-18zM3 12h18M12 3c3 3 3 15 0 18M12 3c-3 3-3 15 0 18"}});
  return g;
}
const Glyph& customMoreGlyph() {
  static const Glyph g = pathGlyph({{R::body, "M5 10.5h3v3H5zM10.5 10.5h3v3h-3zM16 10.5h3v3h-3z"}});
  return g;
}
const Glyph& customDialerGlyph() {
  static const Glyph g = pathGlyph({{R::line, "M6 4v10a4 4 0 0 0 4 4h8M15 15l3 3l-3 3"}});
  return g;
}
const Glyph& customNtpGlyph() {
  static const Glyph g = pathGlyph({{R::line, "M12 3a9 9 0 1 1 0 18a9 9 0 1 1 0-18zM12 7v5l3 2"}});
  return g;
}
const Glyph& customSnifferGlyph() {
  static const Glyph g = pathGlyph({{R::line, "M10 4a6 6 0 1 1 0 12a6 6 0 1 1 0-12zM14.5 14.5L20 20"}});
  return g;
}
const Glyph& customTunGlyph() {
  static const Glyph g = pathGlyph({{R::line, "M3 18a9 9 0 0 1 18 0zM7 18a5 5 0 0 1 10 0"}});
  return g;
}

// A section row: glyph, label, and at its end the status and a chevron; a tap pushes the page.
WidgetRef sectionRow(tk::BuildContext& context, const Glyph& glyph, const QString& label, WidgetRef status,
                     std::function<WidgetRef()> page) {
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  tk::TextStyle statusStyle = tavik::BuildContextExtension::listTitleStyle(context);
  statusStyle.color = scheme.onSurfaceVariant;
  // The style goes in through DefaultTextStyle so that it reaches whatever status widget the
  // caller passes; CustomCountText without issues relies on it for its muted colour.
  auto shown = tk::make<tk::DefaultTextStyle>(statusStyle, std::move(status));
  shown->maxLines = 1;
  shown->overflow = tk::TextOverflow::ellipsis;
  // Flexible lets a long status give way and end in an ellipsis while the chevron keeps its size.
  auto trailing = tk::make<tk::Row>(std::vector<WidgetRef>{tk::make<tk::Flexible>(shown),
                                                           tk::make<tavik::GlyphIcon>(forwardChevronGlyph(), std::nullopt, 16.0)});
  trailing->mainAxisSize = tk::MainAxisSize::min;
  trailing->spacing = 4;
  auto row = tk::make<ListItem>(tk::make<tk::Text>(label));
  row->leading = tk::make<tavik::GlyphIcon>(glyph);
  row->trailing = trailing;
  // The tap handler holds a pointer to the build context, not a copy, so the row must not outlive
  // the element whose build made it. page() runs at the tap, so no section page is built in
  // advance.
  tk::BuildContext* at = &context;
  row->onTap = [at, page = std::move(page)] { pushNestedPage<bool>(*at, page()); };
  return row;
}

// The values both the overview and the "More" page read of one profile.
struct CustomSectionsSeen {
  CustomSectionStatus status;
  CustomIssueCounts issues;
  int dialers = 0;
};

// Call this from build with that build's own context and watches: it subscribes the caller to the
// profile, its custom data and its issues, and a change in one of them runs the build again.
CustomSectionsSeen watchSections(StateWatches& watches, tk::BuildContext& context, qint64 id) {
  const auto profile = watches.watch(context, profileProvider(id));
  const auto data = watches.watch(context, customProfileDataProvider(id));
  // The braces fill CustomSectionsSeen in member order (status, issues, dialers), so reordering
  // its fields means reordering these values too.
  return {customSectionStatus(profile), customIssueCounts(watches.watch(context, customProfileIssuesProvider(id))),
          customDialerCount(data)};
}

// The dialers, NTP, sniffer and TUN rows, above the profile's exits.
class CustomMoreSectionsView final : public tk::StatefulWidget {
 public:
  explicit CustomMoreSectionsView(qint64 profileId) : profileId(profileId) {}
  qint64 profileId;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class CustomMoreSectionsViewState final : public tk::State<CustomMoreSectionsView> {
 public:
  WidgetRef build(tk::BuildContext& context) override {
    const qint64 id = widget().profileId;
    const AppLocalizations t = AppLocalizations::of(context);
    const CustomSectionsSeen seen = watchSections(_watches, context, id);
    // Zero dialers read as the word for none. Otherwise the count goes in twice, once as the plain
    // number and once in its compact form.
    const QString dialers = seen.dialers == 0 ? t.none() : t.proxiesCount(seen.dialers, compact(seen.dialers));
    // With 0 settings the row says default and stays muted, because its enabled flag is
    // tunSettings > 0; with 2 it shows the count in the tertiary colour.
    const QString tun = seen.status.tunSettings == 0 ? t.defaultText() : t.settingsCount(seen.status.tunSettings);
    // The dialers and NTP rows can turn to the error colour. The sniffer and TUN rows pass a fixed
    // false for issues, so they cannot.
    std::vector<WidgetRef> rows{
        sectionRow(context, customDialerGlyph(), t.dialerProxy(),
                   tk::make<CustomStatusText>(dialers, seen.dialers > 0, seen.issues.dialers > 0), [id] { return customDialersPage(id); }),
        sectionRow(context, customNtpGlyph(), QStringLiteral("NTP"),
                   tk::make<CustomStatusText>(seen.status.ntp ? t.enabled() : t.disabled(), seen.status.ntp, seen.issues.ntp > 0),
                   [id] { return customNtpPage(id); }),
        sectionRow(context, customSnifferGlyph(), t.sniffer(),
                   tk::make<CustomStatusText>(seen.status.sniffer ? t.enabled() : t.disabled(), seen.status.sniffer, false),
                   [id] { return customSnifferPage(id); }),
        sectionRow(context, customTunGlyph(), QStringLiteral("TUN"),
                   tk::make<CustomStatusText>(tun, seen.status.tunSettings > 0, false), [id] { return customTunPage(id); })};
    auto column = tk::make<tk::Column>(std::vector<WidgetRef>{
        tavik::generateSection(rows, {.atTop = true, .footer = std::nullopt, .last = false, .title = std::nullopt}),
        tk::make<ExitsSection>(id, true)});
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    // The page insets take in the top padding and the bottom inset plus 16, which leaves a gap
    // under the exits when scrolled to the end.
    const tavik::ListInsets insets = tavik::ListInsets::of(context);
    auto body = tk::make<tk::SingleChildScrollView>(
        tk::make<tk::Padding>(insets.page(sectionsTopPadding(context), tavik::BuildContextExtension::bottomInset(context) + 16), column));
    auto scaffold = tk::make<Scaffold>(tk::make<ProfileIdProvider>(id, body));
    scaffold->title = t.more();
    return scaffold;
  }

 private:
  StateWatches _watches{this};
};

std::unique_ptr<tk::StateBase> CustomMoreSectionsView::createState() const { return std::make_unique<CustomMoreSectionsViewState>(); }

class CustomProfileOverviewState final : public tk::State<CustomProfileOverview> {
 public:
  WidgetRef build(tk::BuildContext& context) override {
    const std::optional<qint64> published = ProfileIdProvider::of(context);
    // Without a published id there is nothing to look up, so the overview takes no space. This has
    // to come before the watches, which all need the id.
    if (!published) return tk::make<tk::SizedBox>(0.0, 0.0);
    const qint64 id = *published;
    const AppLocalizations t = AppLocalizations::of(context);
    // Kept alive while the page shows, so the section pages find the data built.
    _watches.listen(context, customProfileDataProvider(id), [](const auto&, const auto&) {});
    const CustomSectionsSeen seen = watchSections(_watches, context, id);
    const auto rules = _watches.watch(context, profileRulesProvider(id));
    const ReferencedProviders referenced = _watches.watch(context, customReferencedProvidersProvider(id));
    // Compares the referenced providers with the profile's data; the result serves as the issue
    // count of the providers row.
    const int missing = customMissingProviders(referenced, _watches.watch(context, customProfileDataProvider(id)));
    const int total = seen.issues.total();
    // Folds the dialers and the section statuses into one number for the "More" row, which stands
    // in for the rows of the page behind it.
    const int inEffect = customSectionsInEffect(seen.dialers, seen.status);

    // An absent rule list gives an absent count and so an empty text, which keeps it apart from a
    // present list of size 0. The providers row adds both kinds: 2 proxy and 3 rule providers show
    // as 5. The "More" row turns to the error colour for issues in dialers or NTP, the same two
    // that can show them on its page.
    std::vector<WidgetRef> rows{
        sectionRow(context, customRuleGlyph(), t.rule(),
                   tk::make<CustomCountText>(rules ? std::optional<int>(int(rules->size())) : std::nullopt, seen.issues.rules),
                   [id] { return customRulesPage(id); }),
        sectionRow(context, customProvidersGlyph(), t.providers(),
                   tk::make<CustomCountText>(int(referenced.proxy.size() + referenced.rule.size()), missing),
                   [id] { return customProvidersPage(id); }),
        sectionRow(context, customDnsGlyph(), QStringLiteral("DNS"),
                   tk::make<CustomStatusText>(seen.status.dns ? t.enabled() : t.disabled(), seen.status.dns, seen.issues.dns > 0),
                   [id] { return customDnsPage(id); }),
        sectionRow(context, customMoreGlyph(), t.more(),
                   tk::make<CustomStatusText>(inEffect == 0 ? t.defaultText() : t.sectionsInEffect(inEffect), inEffect > 0,
                                              seen.issues.dialers + seen.issues.ntp > 0),
                   [id] { return tk::make<CustomMoreSectionsView>(id); })};
    // The banner is part of the column even at 0 issues; it then gets no text instead of being
    // left out.
    auto column = tk::make<tk::Column>(std::vector<WidgetRef>{
        tk::make<ErrorBanner>(total >= 1 ? std::optional<QString>(t.customIssuesSummary(total)) : std::nullopt),
        tavik::generateSection(rows, {.atTop = true, .footer = std::nullopt, .last = false, .title = std::nullopt})});
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    return column;
  }

 private:
  StateWatches _watches{this};
};

}  // namespace

std::unique_ptr<tk::StateBase> CustomProfileOverview::createState() const { return std::make_unique<CustomProfileOverviewState>(); }

WidgetRef CustomCountText::build(tk::BuildContext& context) const {
  // With no issues the style stays empty, so the colour comes from the enclosing DefaultTextStyle
  // that sectionRow sets.
  std::optional<tk::TextStyle> style;
  if (issues > 0) {
    // The optional needs a value before a member of it can be set.
    style.emplace();
    style->color = tavik::BuildContextExtension::colorScheme(context).error;
  }
  return tk::make<tk::Text>(customCountText(count, issues), style);
}

WidgetRef CustomStatusText::build(tk::BuildContext& context) const {
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  // Issues win over the enabled state: a section that is off but has issues still shows in the
  // error colour.
  const QColor color = hasIssues ? scheme.error : enabled ? scheme.tertiary : scheme.onSurfaceVariant;
  tk::TextStyle style;
  style.color = color;
  return tk::make<tk::Text>(text, style);
}

}  // namespace ov
