#pragma once
// A plain string or a styled span that can be selected and copied but not edited: a read-only,
// undecorated kit text field that draws the span, so styled text keeps its look while the
// field's selection, cursor and keys apply. Tab passes it by; a click focuses it.

#include "toolkit/focus/focus_node.h"
#include "toolkit/painting/inline_span.h"
#include "toolkit/text/text_editing.h"
#include "toolkit/widgets/component.h"

#include <optional>

namespace tk {
class Clipboard;
}

namespace tavik {

class SelectableText final : public tk::StatefulWidget {
 public:
  explicit SelectableText(std::optional<QString> data, tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)), data(std::move(data)) {}
  std::optional<QString> data;          // used when there is no span
  std::optional<tk::TextSpan> textSpan;  // wins over data
  std::optional<tk::TextStyle> style;    // merged over the inherited default text style
  tk::TextAlign textAlign = tk::TextAlign::start;
  tk::Clipboard* clipboard = nullptr;  // null: the system's
  std::unique_ptr<tk::StateBase> createState() const override;
  // textSpan, else a span of data, else of the empty text.
  tk::TextSpan span() const;
};

class SelectableTextState final : public tk::State<SelectableText> {
 public:
  void initState() override;
  void didUpdateWidget(const tk::Widget& oldWidget) override;
  tk::WidgetRef build(tk::BuildContext& context) override;
  tk::TextEditingController& controller() { return _controller; }
  tk::FocusNode& focusNode() { return _node; }

 private:
  // Shows `span`: its plain text, keeping the selection when the text stays the same and
  // clearing it (to none) otherwise.
  void show(const tk::TextSpan& span);
  tk::TextEditingController _controller;
  tk::FocusNode _node{QStringLiteral("SelectableText")};
};

}  // namespace tavik
