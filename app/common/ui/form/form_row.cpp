/*
 * Lays out form rows and the text fields that sit on their value side. A row with a value control
 * divides its width inside a layout callback, because the title's limit depends on the width the
 * row is given. The plain field strips its own decoration and moves slightly past the value area,
 * while its hint is padded back by the same amount. The secret field wraps the plain one and keeps
 * only the masking flag; its button flips that flag, and the rebuild derives mask, icon and
 * tooltip from it.
 */
#include "app/common/ui/form/form_row.h"

#include <QTransform>

#include <algorithm>

#include "app/common/ui/app_localizations_scope.h"
#include "app/models/path_glyph.h"
#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/fields/field_label.h"
#include "app/tavik_ui/fields/input_decoration.h"
#include "app/tavik_ui/forms/text_form_field.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/measure/measure.h"
#include "app/tavik_ui/rows/decoration_list_item.h"
#include "app/tavik_ui/shapes/input_border.h"
#include "app/tavik_ui/shapes/motion.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "app/tavik_ui/tooltips/tooltip.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/text.h"

namespace ov {

using tk::WidgetRef;

// Built on the first call and kept for the rest of the program, so callers may hold on to the
// returned reference.
const Glyph& checkGlyph() {
  static const Glyph glyph = pathGlyph({{GlyphRole::line, "M5 12.5L10 17.5L19 7"}});
  return glyph;
}

// The outline is two mirrored halves that start and end at the left corner (2.5, 12). The inner
// circle needs two half arcs, (12, 9) to (12, 15) and back, because a path arc whose start and end
// coincide draws nothing.
const Glyph& eyeGlyph() {
  static const Glyph glyph = pathGlyph({{GlyphRole::line, "M2.5 12C4.5 7.8 8 5.5 12 5.5C16 5.5 19.5 7.8 21.5 12"
                                                          "C19.5 16.2 16 18.5 12 18.5C8 18.5 4.5 16.2 2.5 12Z"},
                                        {GlyphRole::line, "M12 9A3 3 0 1 1 12 15A3 3 0 1 1 12 9Z"}});
  return glyph;
}

// Repeats the two paths of `eyeGlyph` and adds a diagonal stroke. Change the shared paths in both
// places, or the eye jumps when the secret field swaps one for the other.
const Glyph& eyeSlashGlyph() {
  static const Glyph glyph = pathGlyph({{GlyphRole::line, "M2.5 12C4.5 7.8 8 5.5 12 5.5C16 5.5 19.5 7.8 21.5 12"
                                                          "C19.5 16.2 16 18.5 12 18.5C8 18.5 4.5 16.2 2.5 12Z"},
                                        {GlyphRole::line, "M12 9A3 3 0 1 1 12 15A3 3 0 1 1 12 9Z"},
                                        {GlyphRole::line, "M4 4L20 20"}});
  return glyph;
}

WidgetRef FormRow::build(tk::BuildContext& context) const {
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  const double rowHeight = tavik::MeasureScope::of(context).listRowHeight();
  const double iconSize = 16 * tavik::_adaptiveScaleOf(context);
  const bool hasValue = static_cast<bool>(trailing);
  // Local copies shadow the members, so the layout callback captures values instead of `this` and
  // does not depend on this widget object when it runs.
  const auto title = this->title;
  const auto titleStyle = this->titleStyle;
  const auto trailing = this->trailing;
  auto content = tk::make<tk::LayoutBuilder>([=](tk::BuildContext& at, const tk::BoxConstraints& c) -> WidgetRef {
    auto label = tk::make<tavik::TooltipLabel>(title, titleStyle, 2);
    // Without a value control the label stands alone and may use the full width, so the half-width
    // limit below does not apply.
    if (!hasValue) return label;
    // The title never takes more than half of what the gap leaves.
    const double titleMax = std::max(0.0, (c.maxWidth - kGap) * 0.5);
    QColor iconColor = scheme.onSurface;
    iconColor.setAlphaF(0.6f);
    tavik::IconThemeData icons;
    icons.color = iconColor;
    icons.size = iconSize;
    // A value text keeps to one line, cut with an ellipsis.
    const tk::DefaultTextStyle* ambient = tk::DefaultTextStyle::of(at);
    // The style is taken from the callback's own context; with no ambient default an empty style
    // stands in. The line limit reaches texts inside the value control through this wrapper,
    // without the row knowing what the control is.
    auto oneLine = tk::make<tk::DefaultTextStyle>(ambient ? ambient->style : tk::TextStyle{},
                                                  tk::make<tavik::FieldLabel>(title, trailing));
    oneLine->maxLines = 1;
    oneLine->overflow = tk::TextOverflow::ellipsis;
    auto value = tk::make<tavik::IconTheme>(
        icons, tk::make<tk::SizedBox>(std::nullopt, rowHeight, tk::make<tk::Align>(tk::AlignmentDirectional::centerEnd(), oneLine)));
    // At a width of 316 the title may take (316 - 16) * 0.5 = 150 and the value is offered what
    // remains. Below a width of 16 the result would be negative, so it is held at 0 to keep the
    // constraint valid.
    auto row = tk::make<tk::Row>(std::vector<WidgetRef>{
        WidgetRef(tk::make<tk::ConstrainedBox>(tk::BoxConstraints(0, titleMax, 0, tk::kInfinity), label)),
        WidgetRef(tk::make<tk::Flexible>(value))});
    row->mainAxisAlignment = tk::MainAxisAlignment::spaceBetween;
    row->crossAxisAlignment = tk::CrossAxisAlignment::center;
    row->spacing = kGap;
    return row;
  });
  auto item = tk::make<tavik::DecorationListItem>(content);
  item->leading = leading;
  item->onTap = onTap;
  item->emphasized = hasError;
  item->separated = true;
  // The value area's row height sets the row's height.
  if (hasValue) item->minVerticalPadding = 0;
  return item;
}

WidgetRef FormRowTextField::build(tk::BuildContext& context) const {
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  tavik::InputDecoration decoration;
  // The plain, enabled and focused states share one empty border, so gaining focus draws no
  // outline inside the row.
  decoration.border = tavik::NoInputBorder::instance();
  decoration.enabledBorder = decoration.border;
  decoration.focusedBorder = decoration.border;
  decoration.contentPadding = tk::EdgeInsetsGeometry(tk::EdgeInsets{});
  decoration.isCollapsed = true;
  decoration.enabled = true;
  if (hintText) {
    tk::TextStyle style = tavik::AppTextStyleExt::of(tavik::AppTextStyle::body, context);
    style.color = scheme.onSurfaceVariant;
    auto hint = tk::make<tk::Text>(*hintText, style);
    hint->textAlign = tk::TextAlign::end;
    hint->maxLines = 1;
    hint->overflow = tk::TextOverflow::ellipsis;
    // The field's width, so that it ends at the field's end (the decorator lays the hint out
    // loosely at the start), less the shift: it ends where the row's value area ends.
    decoration.hint = tk::make<tk::SizedBox>(
        tk::kInfinity, std::nullopt,
        tk::make<tk::Padding>(tk::EdgeInsetsGeometry(tk::EdgeInsetsDirectional::only(0, 0, kEndShift, 0)), hint));
  }
  auto field = tk::make<tavik::TextFormField>(controller, decoration);
  // The controller wins: when both are set, `initialValue` is ignored and the field shows the
  // controller's text.
  if (!controller && initialValue) field->initialValue = *initialValue;
  field->focusNode = focusNode;
  field->inputFormatters = inputFormatters;
  field->obscureText = obscureText;
  field->keyboardType = keyboardType;
  field->textInputAction = textInputAction;
  field->autocorrect = autocorrect;
  field->enableSuggestions = enableSuggestions;
  field->autofocus = autofocus;
  field->onChanged = onChanged;
  field->onFieldSubmitted = onSubmitted;
  field->textAlign = tk::TextAlign::end;
  const bool rtl = tk::Directionality::of(context) == tk::TextDirection::rtl;
  // The end edge is on the left in right-to-left layouts, hence the sign. With a value area ending
  // at x = 300 in left-to-right, typed text ends at 303, while the hint, padded by 3, ends at 300.
  // Shift and padding must use the same constant.
  return tk::make<tk::Transform>(QTransform::fromTranslate(rtl ? -kEndShift : kEndShift, 0), field);
}

std::unique_ptr<tk::StateBase> FormRowSecretTextField::createState() const {
  return std::make_unique<FormRowSecretTextFieldState>();
}

void FormRowSecretTextFieldState::toggle() {
  // The controller keeps the text: nothing is lost by toggling.
  setState([this] { _obscured = !_obscured; });
}

WidgetRef FormRowSecretTextFieldState::build(tk::BuildContext& context) {
  const AppLocalizations t = AppLocalizations::of(context);
  const auto& w = widget();
  auto field = tk::make<FormRowTextField>();
  field->controller = w.controller;
  field->focusNode = w.focusNode;
  field->hintText = w.hintText;
  field->textInputAction = w.textInputAction;
  field->inputFormatters = w.inputFormatters;
  field->onChanged = w.onChanged;
  field->onSubmitted = w.onSubmitted;
  // Only the masking follows the toggle. Correction and suggestions stay off even while the text
  // is readable, since it is still a secret.
  field->obscureText = _obscured;
  field->autofocus = false;
  field->autocorrect = false;
  field->enableSuggestions = false;
  // Icon and tooltip name what a press will do, not the present state: masked text gets the open
  // eye and the "show" tooltip.
  auto button = tk::make<tavik::IconButton>([this] { toggle(); },
                                            tk::make<tavik::GlyphIcon>(_obscured ? eyeGlyph() : eyeSlashGlyph()));
  button->tooltip = _obscured ? t.showPassword() : t.hidePassword();
  // The field is flexible and the button is not, so in a narrow value area the field gives up
  // width and the button stays whole.
  auto row = tk::make<tk::Row>(std::vector<WidgetRef>{WidgetRef(tk::make<tk::Flexible>(field)), WidgetRef(button)});
  row->mainAxisSize = tk::MainAxisSize::min;
  return row;
}

}  // namespace ov
