/*
 * Configures a TextField as a query input and keeps no copy of the query: each build reads the
 * text from the controller its creator supplied. Two notifications, a change of the controller and
 * a change in whether focus moved by key, lead to a rebuild. That rebuild picks the end padding,
 * the clear button and the focus outline. Clearing writes to the controller first and then reports
 * to onChanged.
 */
#include "app/tavik_ui/fields/search_field.h"

#include "app/tavik_ui/fields/text_field.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/press/press_surface.h"
#include "app/tavik_ui/shapes/motion.h"
#include "app/tavik_ui/strings/ui_localizations.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/directionality.h"

namespace tavik {

ov::Glyph SearchField::clearGlyph() {
  ov::Glyph g;
  g.shapes.append(ov::GlyphCircle{ov::GlyphRole::body, false, 12, 12, 8.8});
  g.shapes.append(ov::GlyphPolyline{ov::GlyphRole::detail, false, {{9.3, 9.3, 0}, {14.7, 14.7, 0}}, false});
  g.shapes.append(ov::GlyphPolyline{ov::GlyphRole::detail, false, {{14.7, 9.3, 0}, {9.3, 14.7, 0}}, false});
  return g;
}

std::unique_ptr<tk::StateBase> SearchField::createState() const { return std::make_unique<SearchFieldState>(); }

void SearchFieldState::listen() {
  // Runs on every widget update too, so an unchanged controller keeps its subscription.
  if (_controller == widget().controller) return;
  _controller = widget().controller;
  _controllerListener = _controller->listen([this] {
    if (mounted()) setState();
  });
}

void SearchFieldState::initState() {
  listen();
  // The build reads this value for the outline, so a change must rebuild even when the text stays
  // the same.
  _keysListener = tk::FocusManager::instance().focusMovedByKey().listen([this] {
    if (mounted()) setState();
  });
}

void SearchFieldState::didUpdateWidget(const tk::Widget&) { listen(); }

void SearchFieldState::dispose() {
  // Both callbacks capture this state, so their subscriptions end with it.
  _controllerListener.reset();
  _keysListener.reset();
}

void SearchFieldState::clear() {
  // The selection goes back to 0 along with the text, as an old offset would lie past the end of
  // an empty string.
  widget().controller->setValue(tk::TextEditingValue{QString(), tk::TextSelection::collapsed(0), {}});
  if (widget().onChanged) widget().onChanged(QString());
}

namespace {

// The clear button: a round press surface with the clear glyph in onSurface.
tk::WidgetRef clearButton(std::function<void()> onPressed, const ColorScheme& scheme) {
  auto button = tk::make<PressSurface>(tk::make<tk::Center>(tk::make<GlyphIcon>(SearchField::clearGlyph(), 1.0, 24.0, scheme.onSurface)));
  button->shape = AppShape::all(1000);
  button->look = PressLook::tint;
  button->foregroundColor = scheme.onSurface;
  button->onPressed = std::move(onPressed);
  // The centre keeps the button at 36 inside the 49-wide slot, leaving 6.5 on either side.
  return tk::make<tk::Center>(tk::make<tk::SizedBox>(36, 36, button));
}

}  // namespace

tk::WidgetRef SearchFieldState::build(tk::BuildContext& context) {
  const SearchField& w = widget();
  const ColorScheme& scheme = Theme::of(context)->colorScheme;
  const bool empty = w.controller->text().isEmpty();
  const bool ring = tk::FocusManager::instance().focusMovedByKey().value();
  const auto pill = std::make_shared<AppInputBorder>(tk::BorderSide{QColor(0, 0, 0, 0), 0, -1}, tk::BorderRadius::circular(1000));

  InputDecoration d;
  d.hintText = w.hintText.value_or(UiLocalizations::of(context).search());
  d.prefixIcon = tk::make<tk::Padding>(tk::EdgeInsetsGeometry(tk::EdgeInsetsDirectional{12, 0, 0, 0}).resolve(tk::Directionality::of(context)),
                                       tk::make<GlyphIcon>(w.glyph, std::nullopt, 20.0));
  d.prefixIconConstraints = tk::BoxConstraints(SearchField::kGlyphSlotWidth, SearchField::kGlyphSlotWidth, 0, tk::kInfinity);
  // Empty without a trailing control, there is no suffix and the padding below leaves 12 at the
  // end. Empty with one, an 8 gap follows it; with text, the 49-wide clear slot comes last.
  if (!empty || w.trailing) {
    std::vector<tk::WidgetRef> parts;
    if (w.trailing) parts.push_back(w.trailing);
    if (empty) parts.push_back(tk::make<tk::SizedBox>(8.0, std::nullopt));
    else parts.push_back(tk::make<tk::SizedBox>(SearchField::kClearSlotWidth, std::nullopt, clearButton([this] { clear(); }, scheme)));
    auto row = tk::make<tk::Row>(std::move(parts));
    row->mainAxisSize = tk::MainAxisSize::min;
    row->textDirection = tk::Directionality::of(context);
    d.suffixIcon = row;
    d.suffixIconConstraints = tk::BoxConstraints(0, tk::kInfinity, 0, tk::kInfinity);
  }
  const double height = w.height.value_or(SearchField::kBarHeight);
  d.constraints = tk::BoxConstraints(0, tk::kInfinity, height, height);
  d.contentPadding = tk::EdgeInsetsDirectional{0, 0, empty && !w.trailing ? 12.0 : 0.0, 0};
  d.filled = false;
  d.border = d.enabledBorder = pill;
  // Set in both cases: left out, the decorator would derive a 2-wide focused side from the base
  // border, even after a click.
  d.focusedBorder = ring ? pill->copyWithSide(tk::BorderSide{scheme.primary, 2, -1}) : pill;
  d.enabled = true;

  auto field = tk::make<TextField>(w.controller);
  field->focusNode = w.focusNode;
  field->autofocus = w.autofocus;
  field->decoration = d;
  field->style = AppTextStyleExt::of(AppTextStyle::body, context);
  field->textAlignVertical = 0.0;
  field->onChanged = w.onChanged;
  field->onSubmitted = [this](const QString&) {
    if (widget().onSubmitted) widget().onSubmitted();
  };
  // A formatter rather than maxLength, which would make TextField add a counter such as 5/256.
  field->inputFormatters = {tk::lengthLimitingFormatter(SearchField::kMaxQueryLength)};
  field->clipboard = w.clipboard;
  return field;
}

}  // namespace tavik
