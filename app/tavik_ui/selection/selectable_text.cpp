/*
 * Turns a string or styled span into a read-only text field. The state's controller holds the
 * plain text and the selection, while build() hands the field the span itself for drawing, so both
 * have to come from the same widget().span(). A changed span reaches the controller through
 * show(), which decides whether the selection survives.
 */
#include "app/tavik_ui/selection/selectable_text.h"

#include "app/tavik_ui/fields/text_field.h"
#include "toolkit/widgets/text.h"

namespace tavik {

tk::TextSpan SelectableText::span() const {
  if (textSpan) return *textSpan;
  return tk::TextSpan(data.value_or(QString()));
}

std::unique_ptr<tk::StateBase> SelectableText::createState() const { return std::make_unique<SelectableTextState>(); }

void SelectableTextState::initState() {
  _node.setSkipTraversal(true);
  _controller.setValue({widget().span().toPlainText(), tk::TextSelection{}, {}});
}

void SelectableTextState::show(const tk::TextSpan& span) {
  const QString text = span.toPlainText();
  // Selection offsets index the plain text: if "hello" became "hi", a range of 0 to 5 would run
  // past the end.
  const tk::TextSelection selection = text == _controller.text() ? _controller.selection() : tk::TextSelection{};
  _controller.setValue({text, selection, {}});
}

void SelectableTextState::didUpdateWidget(const tk::Widget& oldBase) {
  const auto& old = static_cast<const SelectableText&>(oldBase);
  // Style, alignment and clipboard are not compared, since build() reads them afresh; the
  // controller depends on the text alone.
  if (old.data == widget().data && old.textSpan == widget().textSpan) return;
  show(widget().span());
}

tk::WidgetRef SelectableTextState::build(tk::BuildContext& context) {
  const SelectableText& w = widget();
  tk::TextStyle style;
  if (const tk::DefaultTextStyle* d = tk::DefaultTextStyle::of(context)) style = d->style;
  if (w.style) style = style.merge(*w.style);
  auto field = tk::make<TextField>(&_controller);
  field->focusNode = &_node;
  field->style = style;
  field->textAlign = w.textAlign;
  field->readOnly = true;
  field->showCursor = false;
  field->maxLines = std::nullopt;
  field->mouseCursor = tk::MouseCursor::text;
  field->clipboard = w.clipboard;
  field->textSpan = w.span();
  return field;
}

}  // namespace tavik
