#pragma once
// The kit's one-line search input: a pill-shaped text field with a leading glyph, a hint, an
// optional trailing control, a clear button while there is text, and an outline only while
// focus arrived by key. It paints no fill; the surface behind it is its parent's.

#include "app/models/glyph.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/text/text_editing.h"
#include "toolkit/widgets/component.h"

#include <functional>
#include <optional>

namespace tk {
class Clipboard;
}

namespace tavik {

class SearchField final : public tk::StatefulWidget {
 public:
  SearchField(tk::TextEditingController* controller, ov::Glyph glyph, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), controller(controller), glyph(std::move(glyph)) {}
  tk::TextEditingController* controller;  // the creator's
  ov::Glyph glyph;
  tk::FocusNode* focusNode = nullptr;
  bool autofocus = false;
  std::function<void(const QString&)> onChanged;  // every edit, and "" after clearing
  std::function<void()> onSubmitted;              // Enter
  std::optional<double> height;                   // none: 44, a bar button's height
  std::optional<QString> hintText;                // none: the kit's word for search
  tk::WidgetRef trailing;                         // before the clear button
  tk::Clipboard* clipboard = nullptr;             // null: the system's

  static constexpr int kMaxQueryLength = 256;
  static constexpr double kBarHeight = 44;
  static constexpr double kGlyphSlotWidth = 41;
  static constexpr double kClearSlotWidth = 49;
  // Two strokes crossing inside a disc.
  static ov::Glyph clearGlyph();

  std::unique_ptr<tk::StateBase> createState() const override;
};

class SearchFieldState final : public tk::State<SearchField> {
 public:
  void initState() override;
  void didUpdateWidget(const tk::Widget& oldWidget) override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;
  // Empties the query (text and selection) and reports "" to onChanged; focus stays.
  void clear();

 private:
  void listen();
  tk::TextEditingController* _controller = nullptr;
  tk::ListenerHandle _controllerListener, _keysListener;
};

}  // namespace tavik
