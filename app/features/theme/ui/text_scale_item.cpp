/*
 * Shows the text scale and edits it in two stages. While the slider moves, its value lives in
 * `_dragged` and a rebuild carries it to the sample, the percentage and the slider; releasing the
 * slider, switching the segment or pressing reset goes through `_update`, which writes to the
 * theme settings. `build` derives one number, `shown`, from the stored record, the system's scale
 * and the drag, and these three parts all use it, so they cannot disagree.
 */
#include "app/features/theme/ui/text_scale_item.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/small_pieces.h"
#include "app/common/ui/form/list_editor_add_action.h"
#include "app/common/ui/state_scope.h"
#include "app/features/theme/text_scale_values.h"
#include "app/features/theme/ui/theme_page_glyphs.h"
#include "app/features/theme/ui/theme_section.h"
#include "app/providers/config.h"
#include "app/providers/global_state.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/controls/segmented_control.h"
#include "app/tavik_ui/controls/slider.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/shapes/motion.h"
#include "app/tavik_ui/surface/surface.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/exclude_semantics.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/transitions.h"

namespace ov {

namespace {

using tk::WidgetRef;
namespace ScaleValues = TextScaleValues;

// The time the sample's box takes to reach its new size after the scale changes.
constexpr auto kSampleResize = std::chrono::milliseconds(200);

// The percentage in a pill one surface level deeper than the panel's.
WidgetRef textScalePercentPill(tk::BuildContext& context, const QString& label) {
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  const tavik::SurfaceLevel level = tavik::SurfaceLevelExt::raised(tavik::SurfaceScope::of(context));
  // Tabular digits share one width, so the pill stays still while a drag runs from 101 to 118 and
  // widens only when a digit is added.
  auto text = tk::make<tk::Text>(label, tavik::TextStyleExtension::toTabular(
                                            tavik::AppTextStyleExt::of(tavik::AppTextStyle::subheadline, context, true)));
  auto pill = tk::make<tavik::Surface>(tk::make<tk::Padding>(tk::EdgeInsets{12, 6, 12, 6}, text));
  pill->color = tavik::SurfaceLevelExt::colorOf(level, scheme);
  // A radius far above half the pill's height, which gives fully rounded ends.
  pill->shape = tavik::AppShape::all(999);
  return pill;
}

WidgetRef textScaleSample(tk::BuildContext& context, const AppLocalizations& t, double scale) {
  auto style = tavik::AppTextStyleExt::of(tavik::AppTextStyle::subheadline, context);
  style.color = tavik::BuildContextExtension::colorScheme(context).onSurfaceVariant;
  auto column = tk::make<tk::Column>(std::vector<WidgetRef>{
      tk::make<tk::Text>(QStringLiteral("Aa"), tavik::AppTextStyleExt::of(tavik::AppTextStyle::title3, context)),
      tk::make<tk::SizedBox>(std::nullopt, 4.0),
      tk::make<tk::Text>(t.textScalePreview(), style),
  });
  column->crossAxisAlignment = tk::CrossAxisAlignment::start;
  // The scale stage sits inside the size animation: the text takes its new scale at once, while
  // the box around it eases to the new height, so the panel below does not jump.
  auto scaled = tk::make<tavik::TextScaleStage>(scale, ScaleValues::kMin, ScaleValues::kMax, column);
  auto sized = tk::make<tk::AnimatedSize>(scaled, kSampleResize, tk::Curves::easeOutCubic);
  // Keeps the text at the left edge, centred vertically, while the box is between two sizes.
  sized->alignment = tk::Alignment::centerLeft();
  return sized;
}

// A letter of the slider's ends, silent for screen readers.
WidgetRef textScaleEndLetter(tk::BuildContext& context, tavik::AppTextStyle style) {
  // The slider has a semantic label of its own, so reading out two bare letters would only add
  // noise.
  return tk::make<tk::ExcludeSemantics>(tk::make<tk::Text>(QStringLiteral("A"), tavik::AppTextStyleExt::of(style, context)));
}

}  // namespace

std::unique_ptr<tk::StateBase> TextScaleItem::createState() const { return std::make_unique<_TextScaleFactorItemState>(); }

void _TextScaleFactorItemState::_update(const std::function<TextScale(TextScale)>& change) {
  // The drag must end here, or the old slider value would still be passed to `ScaleValues::shown`
  // in later builds and could hide the value being stored.
  setState([&] { _dragged.reset(); });
  StateScope::containerOf(context()).notifier(themeSettingProvider).update([&](ThemeProps props) {
    // `change` works on the record held by the settings at this moment, so a caller can alter one
    // field and carry the other over.
    props.textScale = change(props.textScale);
    return props;
  });
}

WidgetRef _TextScaleFactorItemState::build(tk::BuildContext& context) {
  const TextScale stored = _watches.select(context, themeSettingProvider, [](const ThemeProps& p) { return p.textScale; });
  const double shown = ScaleValues::shown(stored, systemTextScaleOf(context), _dragged);
  const QString percent = ScaleValues::percentLabel(shown);
  const AppLocalizations t = AppLocalizations::of(context);

  std::vector<WidgetRef> actions;
  // Reset keeps `enable` and sets only the scale: {true, 1.25} becomes {true, 1.0}, so the choice
  // of an own scale survives.
  if (ScaleValues::offersReset(stored)) {
    auto reset = tk::make<tavik::IconButton>(
        [this] { _update([](TextScale s) { return TextScale{s.enable, 1.0}; }); }, tk::make<tavik::GlyphIcon>(resetGlyph()));
    reset->tooltip = t.reset();
    actions.push_back(reset);
  }

  // The segment's value is the `enable` flag itself. Switching keeps the stored scale, so {true,
  // 1.2} turns into {false, 1.2} and going back to custom finds 1.2 again.
  auto segments = tk::make<tavik::SegmentedControl<bool>>(
      std::vector<std::pair<bool, QString>>{{false, t.followSystem()}, {true, t.custom()}}, stored.enable,
      [this](const bool& enable) { _update([enable](TextScale s) { return TextScale{enable, s.scale}; }); });
  segments->fillWidth = true;

  // Starts without a callback and stays that way while the system's scale is followed; the slider
  // then still shows the scale but does not take a drag.
  auto slider = tk::make<tavik::Slider>(shown, nullptr);
  slider->min = ScaleValues::kMin;
  slider->max = ScaleValues::kMax;
  slider->divisions = ScaleValues::kDivisions;
  slider->label = percent;
  slider->semanticLabel = t.textScale();
  if (stored.enable) {
    // Each step of a drag rebuilds this section alone. A drag over 1.1 to 1.2 writes nothing on
    // the way and stores 1.2 once, at its end.
    slider->onChanged = [this](double value) { setState([&] { _dragged = value; }); };
    // Stores the value handed to this callback and not `_dragged`, which `_update` has already
    // cleared by the time the change runs.
    slider->onChangeEnd = [this](double value) { _update([value](TextScale s) { return TextScale{s.enable, value}; }); };
  }

  auto sampleRow = tk::make<tk::Row>(std::vector<WidgetRef>{
      tk::make<tk::Expanded>(textScaleSample(context, t, shown)),
      textScalePercentPill(context, percent),
  });
  sampleRow->spacing = 12;
  auto sliderRow = tk::make<tk::Row>(std::vector<WidgetRef>{
      textScaleEndLetter(context, tavik::AppTextStyle::footnote),
      tk::make<tk::Expanded>(slider),
      textScaleEndLetter(context, tavik::AppTextStyle::title2),
  });
  sliderRow->spacing = 12;
  // The slider's row is put on a stage whose scale, minimum and maximum are all 1.0, which pins it
  // to its normal size. Without that the end letters would follow the very setting being changed
  // and shift the slider's track.
  auto panelColumn = tk::make<tk::Column>(std::vector<WidgetRef>{
      sampleRow, tk::make<tk::SizedBox>(std::nullopt, 8.0), tk::make<tavik::TextScaleStage>(1.0, 1.0, 1.0, sliderRow)});
  panelColumn->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  auto panel = themePanel(context, 20, tk::make<tk::Padding>(tk::EdgeInsets::all(16), panelColumn));

  auto body = tk::make<tk::Column>(std::vector<WidgetRef>{segments, panel});
  body->spacing = 8;
  body->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  return themeSection(context, tavik::Info{t.textScale(), ThemePageGlyphs::textSize()}, std::move(actions), body);
}

}  // namespace ov
