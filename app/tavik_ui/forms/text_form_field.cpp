/*
 * Keeps the same text in step in three places: the form value, the text controller and the field
 * that edits it. A change to an outside controller reaches the form value through a listener, and
 * a new form value is written back to the controller. Both directions compare before they write,
 * so the exchange stops after one round. The secret field adds no syncing of its own: it builds
 * the plain form field and passes in its obscuring flag and a show/hide button.
 */
#include "app/tavik_ui/forms/text_form_field.h"

#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/fields/text_field.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/strings/ui_localizations.h"

#include <numbers>

namespace tavik {

// Takes the list by value, so the widget's own list stays as it was and repeated builds don't pile
// up limits.
std::vector<tk::TextInputFormatter> limitedFormatters(std::vector<tk::TextInputFormatter> formatters, std::optional<int> maxLength) {
  if (maxLength) formatters.push_back(tk::lengthLimitingFormatter(*maxLength));
  return formatters;
}

// ---- text form field

TextFormField::TextFormField(tk::TextEditingController* controller, InputDecoration decoration, tk::KeyRef key)
    : tk::FormField<QString>(std::move(key)), controller(controller), decoration(std::move(decoration)) {
  // Read anew whenever a widget is constructed, so it is the controller's text at that moment.
  if (controller) initialValue = controller->text();
  // Needs `this->`: the parameter of the same name has already been moved from.
  enabled = this->decoration.isEnabled();
}

std::unique_ptr<tk::StateBase> TextFormField::createState() const { return std::make_unique<TextFormFieldState>(); }

// Moves the one listener to another controller. The same pointer changes nothing, so no second
// listener is added; null only detaches. The previous controller must still be alive here.
void TextFormFieldState::listen(tk::TextEditingController* controller) {
  if (_listened == controller) return;
  if (_listened) _listened->removeListener(_listener);
  _listened = controller;
  if (controller) _listener = controller->addListener([this] { controllerChanged(); });
}

// Runs for an outside controller only, since the own one is not listened to.
void TextFormFieldState::controllerChanged() {
  if (mounted() && _listened->text() != value()) didChange(_listened->text());
}

void TextFormFieldState::initState() {
  tk::FormFieldState<QString>::initState();
  // The base must have run first, because it provides value(). Typing into the own controller
  // reaches the form value through the onChanged set in buildField.
  if (!field().controller) _own = std::make_unique<tk::TextEditingController>(value());
  listen(field().controller);
}

void TextFormFieldState::didUpdateWidget(const tk::Widget& oldBase) {
  const auto& old = static_cast<const TextFormField&>(oldBase);
  if (old.controller == field().controller) return;
  // Frees the controller kept from an earlier swap, so at most one retired controller is held.
  _retired.reset();
  listen(field().controller);
  if (old.controller && !field().controller) {
    _own = std::make_unique<tk::TextEditingController>();
    // Copies the whole editing value and not just the text, so the selection carries over.
    _own->setValue(old.controller->value());
  }
  if (field().controller) {
    // Goes past didChange, as text that came from the controller needs no writing back.
    setValue(field().controller->text());
    // The text field below still holds the own controller until it is rebuilt.
    _retired = std::move(_own);
  }
}

void TextFormFieldState::dispose() {
  // Detach before the controllers go, while the pointer is still valid.
  listen(nullptr);
  _own.reset();
  _retired.reset();
  tk::FormFieldState<QString>::dispose();
}

void TextFormFieldState::didChange(const QString& v) {
  // The form value comes first: setValue below runs the listener, which then finds equal texts and
  // returns. After typing, the controller already holds `v`, so the caret is left alone.
  tk::FormFieldState<QString>::didChange(v);
  tk::TextEditingController& c = effectiveController();
  if (c.text() != v) c.setValue(tk::TextEditingValue{v, tk::TextSelection{}, tk::TextRange{}});
}

// A reset puts the initial value back into the controller as well.
void TextFormFieldState::reset() {
  // With an outside controller this may pass through the listener and didChange; the base reset
  // follows and has the last word.
  effectiveController().setText(widget().initialValue);
  tk::FormFieldState<QString>::reset();
}

tk::WidgetRef TextFormFieldState::buildField(tk::BuildContext&) {
  const TextFormField& w = field();
  auto f = tk::make<TextField>(&effectiveController());
  InputDecoration d = w.decoration;
  // Without a validator message, an error set in the decoration itself stays.
  if (errorText()) d.errorText = errorText();
  f->decoration = std::move(d);
  f->focusNode = w.focusNode;
  f->textAlign = w.textAlign;
  f->autofocus = w.autofocus;
  f->obscureText = w.obscureText;
  f->keyboardType = w.keyboardType;
  f->textInputAction = w.textInputAction;
  f->autocorrect = w.autocorrect;
  f->enableSuggestions = w.enableSuggestions;
  f->maxLines = w.maxLines;
  f->minLines = w.minLines;
  f->submitOnEnter = w.submitOnEnter;
  f->inputFormatters = w.inputFormatters;
  f->enabled = w.decoration.isEnabled();
  f->clipboard = w.clipboard;
  f->onChanged = [this](const QString& text) {
    if (!mounted()) return;
    // The listener may have stored the text already, hence the comparison. The caller's handler
    // comes last and is looked up at call time.
    if (text != value()) didChange(text);
    if (field().onChanged) field().onChanged(text);
  };
  f->onSubmitted = w.onFieldSubmitted;
  return f;
}

// ---- secret field

const ov::Glyph& SecretTextFormField::shownGlyph() {
  static const ov::Glyph g = [] {
    ov::Glyph g;
    g.shapes.append(ov::GlyphPath{ov::GlyphRole::body, false,
                                  QStringLiteral("M3.01 11.32A10.08 10.08 0 0 1 20.99 11.32A1.5 1.5 0 0 1 20.99 12.68A10.08 10.08 0 0 1 "
                                                 "3.01 12.68A1.5 1.5 0 0 1 3.01 11.32Z")});
    g.shapes.append(ov::GlyphCircle{ov::GlyphRole::detail, false, 12, 12, 2.8});
    return g;
  }();
  return g;
}

const ov::Glyph& SecretTextFormField::hiddenGlyph() {
  static const ov::Glyph g = [] {
    ov::Glyph g;
    // The outline is two strokes parted by the slash from (4, 4) to (20, 20). The other stroke
    // starts and ends on the slash, at 16.92 and 7.08. This one stays beside it: x minus y is 5.09
    // at both ends, which leaves an even gap.
    g.shapes.append(ov::GlyphPath{ov::GlyphRole::line, false,
                                  QStringLiteral("M10.95 5.86A10.08 10.08 0 0 1 20.99 11.32A1.5 1.5 0 0 1 20.99 12.68A10.08 10.08 0 0 1 "
                                                 "19.71 14.62")});
    g.shapes.append(ov::GlyphPath{ov::GlyphRole::line, false,
                                  QStringLiteral("M16.92 16.92A10.08 10.08 0 0 1 3.01 12.68A1.5 1.5 0 0 1 3.01 11.32A10.08 10.08 0 0 1 "
                                                 "7.08 7.08")});
    g.shapes.append(ov::GlyphArc{ov::GlyphRole::line, false, 12, 12, 2.8, std::numbers::pi / 4, std::numbers::pi});
    g.shapes.append(ov::GlyphPolyline{ov::GlyphRole::line, false, {{4, 4, 0}, {20, 20, 0}}, false});
    return g;
  }();
  return g;
}

std::unique_ptr<tk::StateBase> SecretTextFormField::createState() const { return std::make_unique<SecretTextFormFieldState>(); }

void SecretTextFormFieldState::toggle() {
  setState([this] { _obscured = !_obscured; });
}

tk::WidgetRef SecretTextFormFieldState::build(tk::BuildContext& context) {
  const SecretTextFormField& w = widget();
  const UiLocalizations& words = UiLocalizations::of(context);
  auto button = tk::make<IconButton>([this] { toggle(); },
                                     tk::make<GlyphIcon>(_obscured ? SecretTextFormField::shownGlyph() : SecretTextFormField::hiddenGlyph()));
  button->tooltip = _obscured ? words.showPassword() : words.hidePassword();
  InputDecoration d = w.decoration;
  // Replaces a suffix icon given in the caller's decoration.
  d.suffixIcon = button;
  auto f = tk::make<TextFormField>(w.controller, std::move(d));
  f->inputFormatters = limitedFormatters(w.inputFormatters, w.maxLength);
  f->onFieldSubmitted = w.onFieldSubmitted;
  f->autofocus = w.autofocus;
  f->obscureText = _obscured;
  // A shown secret is still no text to predict or correct.
  f->keyboardType = tk::TextInputType::visiblePassword;
  f->maxLines = _obscured ? std::optional<int>(1) : std::nullopt;
  f->minLines = 1;
  f->submitOnEnter = true;  // also while the shown secret wraps
  f->validator = w.validator;
  f->clipboard = w.clipboard;
  return f;
}

}  // namespace tavik
