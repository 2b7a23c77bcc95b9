/*
 * Draws the rule, global and direct buttons in two layouts: a titled card with the glyph above the
 * label, and a one-row bar with the glyph beside it. Both states select the stored mode and pass
 * it to one shared group builder, together with a function that draws a button's content. A press
 * goes back through `changeMode` to the setup action. The selected button therefore follows the
 * stored mode and not the press itself.
 */
#include "app/features/dashboard/ui/outbound_mode_card.h"

#include "app/common/l10n_labels.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/state_scope.h"
#include "app/features/dashboard/dashboard_card_geometry.h"
#include "app/features/dashboard/ui/dashboard_card.h"
#include "app/features/dashboard/ui/dashboard_card_header.h"
#include "app/features/dashboard/ui/dashboard_density_scope.h"
#include "app/common/ui/glyphs/dashboard_glyphs.h"
#include "app/features/dashboard/ui/dashboard_style.h"
#include "app/features/dashboard/ui/dashboard_text.h"
#include "app/providers/actions/setup.h"
#include "app/providers/config.h"
#include "app/tavik_ui/buttons/connected_button.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/text.h"

namespace ov {

namespace {

// The order on screen. The first and last flags of the buttons come from the position in this
// array, so reordering it needs no change in the loop.
constexpr Mode kModes[] = {Mode::rule, Mode::global, Mode::direct};

// Rule, and any mode without a case of its own, gets the rule list glyph, so there is a glyph for
// whatever value is stored.
const Glyph& glyphOf(Mode mode) {
  switch (mode) {
    case Mode::global: return DashboardGlyphs::globe();
    case Mode::direct: return DashboardGlyphs::passThrough();
    default: break;
  }
  return DashboardGlyphs::ruleList();
}

// The stored mode already chosen asks for nothing; otherwise the setup action stores it (and
// for global opens the GLOBAL group).
void changeMode(ProviderContainer& container, Mode mode) {
  // The mode is read at the press and not taken from the build, so a button drawn before a change
  // is still judged against the current value.
  if (container.read(patchClashConfigProvider).mode == mode) return;
  container.read(setupActionProvider)->changeMode(mode);
}

// The three buttons; `content` draws a mode's glyph and label in the colour the group gives.
tk::WidgetRef modeGroup(tk::BuildContext& context, Mode current, double outer, double inner,
                        const std::function<tk::WidgetRef(Mode, QColor)>& content, tk::CrossAxisAlignment cross) {
  ProviderContainer* container = &StateScope::containerOf(context);
  const QColor block = DashboardColors::of(tavik::BuildContextExtension::colorScheme(context)).block;
  std::vector<tk::WidgetRef> buttons;
  // With three modes, i = 0 is first, i = 2 is last because 2 + 1 == 3, and i = 1 is neither.
  for (size_t i = 0; i < std::size(kModes); ++i) {
    const Mode mode = kModes[i];
    // `content` arrives by reference, so each button's callback keeps a copy that stays valid
    // after this function returns. The wrapping `Expanded` shares the width equally, whatever the
    // length of the labels.
    buttons.push_back(tk::make<tk::Expanded>(tk::make<tavik::ConnectedButton>(
        mode == current, i == 0, i + 1 == std::size(kModes), outer, inner, block, [container, mode] { changeMode(*container, mode); },
        label(mode), [content, mode](QColor colour) { return content(mode, colour); })));
  }
  return tk::make<tavik::ConnectedButtonGroup>(std::move(buttons), cross);
}

class OutboundModeCardState final : public tk::State<OutboundModeCard> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override {
    const AppLocalizations& t = AppLocalizations::of(context);
    // Selects the mode alone, so the value watched here leaves out the config's other fields, such
    // as the port.
    const Mode mode = _watches.select(context, patchClashConfigProvider, [](const PatchClashConfig& p) { return p.mode; });
    tk::TextStyle labelStyle = tavik::AppTextStyleExt::of(tavik::AppTextStyle::footnote, context, true);
    // The group chooses the colour, so each call copies the style and replaces just that; glyph
    // and label then have the same colour.
    auto content = [labelStyle](Mode m, QColor colour) -> tk::WidgetRef {
      tk::TextStyle s = labelStyle;
      s.color = colour;
      auto column = tk::make<tk::Column>(std::vector<tk::WidgetRef>{tk::make<tavik::GlyphIcon>(glyphOf(m), std::nullopt, 18.0, colour),
                                                                    tk::make<tk::Flexible>(DashboardText::line(label(m), s))});
      column->spacing = 2;
      column->mainAxisAlignment = tk::MainAxisAlignment::center;
      // The group centres its buttons in this layout instead of stretching them, so the height of
      // 52 has to come from the content.
      return tk::make<tk::SizedBox>(std::nullopt, 52.0, column);
    };
    return dashboardTitledCard(DashboardGlyphs::outbound(), t.outbound(),
                               tk::make<tk::Center>(modeGroup(context, mode, 26, 12, content, tk::CrossAxisAlignment::center)),
                               t.outboundMode());
  }

 private:
  StateWatches _watches{this};
};

class OutboundModeBarState final : public tk::State<OutboundModeBar> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override {
    const AppLocalizations& t = AppLocalizations::of(context);
    const DashboardDensity density = DashboardDensityScope::of(context);
    const Mode mode = _watches.select(context, patchClashConfigProvider, [](const PatchClashConfig& p) { return p.mode; });
    const QColor muted = tavik::BuildContextExtension::colorScheme(context).onSurfaceVariant;
    tk::TextStyle labelStyle = tavik::AppTextStyleExt::of(tavik::AppTextStyle::subheadline, context, true);
    auto content = [labelStyle](Mode m, QColor colour) -> tk::WidgetRef {
      tk::TextStyle s = labelStyle;
      s.color = colour;
      auto row = tk::make<tk::Row>(std::vector<tk::WidgetRef>{tk::make<tavik::GlyphIcon>(glyphOf(m), std::nullopt, 18.0, colour),
                                                              tk::make<tk::Flexible>(DashboardText::line(label(m), s))});
      row->spacing = 6;
      row->mainAxisAlignment = tk::MainAxisAlignment::center;
      return row;
    };
    // The group lies 8 inside the card's edge, so taking 8 off the card's radius keeps the two
    // curves concentric: a card radius of 28 would give 20. The buttons are stretched because the
    // content of the bar sets no height of its own.
    auto group = modeGroup(context, mode, dashboardCardRadius(density) - 8, 10, content, tk::CrossAxisAlignment::stretch);
    const QString title = t.outbound();
    tk::TextStyle titleStyle = DashboardText::cardTitle(context);
    auto row = tk::make<tk::LayoutBuilder>([=](tk::BuildContext&, const tk::BoxConstraints& c) -> tk::WidgetRef {
      // The title gets at most a quarter of the width, so a long translation can't squeeze the
      // buttons: in 800 it stops at 200. `std::max` keeps the limit from going below zero.
      auto capped = tk::make<tk::ConstrainedBox>(tk::BoxConstraints(0, std::max(0.0, c.maxWidth / 4), 0, tk::kInfinity), DashboardText::line(title, titleStyle));
      auto r = tk::make<tk::Row>(std::vector<tk::WidgetRef>{tk::make<tavik::GlyphIcon>(DashboardGlyphs::outbound(), std::nullopt, 18.0, muted),
                                                            capped, tk::make<tk::Expanded>(group)});
      r->spacing = 16;
      r->crossAxisAlignment = tk::CrossAxisAlignment::center;
      return r;
    });
    auto card = tk::make<DashboardCard>(row);
    // The start follows the density's padding, while the other sides are 8 to bring the buttons
    // close to the edge. This is the same 8 that is taken off the radius above, so the two have to
    // change together.
    card->padding = tk::EdgeInsets::only(dashboardCardPadding(density).horizontal, 8, 8, 8);
    card->semanticLabel = t.outboundMode();
    return card;
  }

 private:
  StateWatches _watches{this};
};

}  // namespace

std::unique_ptr<tk::StateBase> OutboundModeCard::createState() const { return std::make_unique<OutboundModeCardState>(); }
std::unique_ptr<tk::StateBase> OutboundModeBar::createState() const { return std::make_unique<OutboundModeBarState>(); }

}  // namespace ov
