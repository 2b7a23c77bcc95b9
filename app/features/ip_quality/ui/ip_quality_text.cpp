#include "app/features/ip_quality/ui/ip_quality_text.h"

#include "app/common/ui/small_pieces.h"
#include "app/common/ui/state_scope.h"
#include "app/features/ip_quality/ip_quality_labels.h"
#include "app/providers/config.h"
#include "app/providers/probes/ip_quality.h"
#include "app/tavik_ui/hct/kit_colors.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/tooltips/tooltip.h"
#include "toolkit/widgets/text.h"

namespace ov {

std::optional<QColor> ipQualityLevelColor(IpQualityLevel level, const tavik::ColorScheme& scheme) {
  switch (ipQualityLevelTone(level)) {
    case IpLevelTone::success: return tavik::ColorSchemeExtension::success(scheme);
    case IpLevelTone::error: return scheme.error;
    case IpLevelTone::plain: return std::nullopt;
  }
  return std::nullopt;
}

namespace {

class IpQualityTextState final : public tk::State<IpQualityText> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override {
    const auto& w = widget();
    const AsyncValue<IpQuality> lookup = _watches.watch(context, ipQualityProvider(w.ip));
    const bool hide = _watches.select(context, appSettingProvider, [](const AppSettingProps& s) { return s.hideIp; });
    tk::TextStyle style = w.style.value_or(tk::TextStyle{});
    if (hide) style = FontFamilyTextStyle::toJetBrainsMono(style);
    if (lookup.hasValue())
      if (auto color = ipQualityLevelColor(lookup.value().level(), tavik::BuildContextExtension::colorScheme(context)))
        style.color = *color;
    const QString text = shownIp(w.ip, hide);
    auto line = tk::make<tk::Text>(text, style);
    line->maxLines = 1;
    line->overflow = tk::TextOverflow::ellipsis;
    line->softWrap = false;
    return tk::make<tavik::Tooltip>(text, line);
  }

 private:
  StateWatches _watches{this};
};

}  // namespace

std::unique_ptr<tk::StateBase> IpQualityText::createState() const { return std::make_unique<IpQualityTextState>(); }

}  // namespace ov
