#pragma once
#include "toolkit/painting/inline_span.h"
#include "toolkit/rendering/selection.h"
#include "toolkit/text/clipboard.h"
#include "toolkit/widgets/component.h"

#include <memory>
#include <vector>

namespace tk {

class FocusNode;

// The selectables registered under one selection area, and the selection across them:
// from an anchor (a selectable and an offset) to an extent, in reading order.
class SelectionRegistry final : public SelectionRegistrar {
 public:
  struct Point {
    int index = -1;  // in reading order
    int offset = 0;
  };
  void add(Selectable* s) override;
  void remove(Selectable* s) override;
  size_t size() const { return _items.size(); }
  // Registered selectables, top to bottom and, on one row, left to right.
  std::vector<Selectable*> inReadingOrder() const;
  // Where a window point falls: inside a selectable, or before the first one below it.
  Point locate(QPointF global) const;
  void select(Point anchor, Point extent);
  void selectWordAt(QPointF global);
  // Keeps the anchor and moves the extent to the edge of the word under a point that points
  // away from the anchor; without an anchor, selects that word.
  void extendByWordTo(QPointF global);
  // Where the current selection starts (index -1: none).
  Point anchor() const { return _anchor; }
  void selectAll();
  void clear();
  // The selected parts, a line break between selectables.
  QString selectedText() const;
  bool hasSelection() const;
  std::function<void()> onChanged;

 private:
  void apply();
  std::vector<Selectable*> _items;
  std::vector<Selectable*> _ordered;  // as of the last selection
  Point _anchor, _extent;
  std::vector<std::pair<int, int>> _ranges;  // per _ordered selectable
};

// Lets a person select the text of the paragraphs below by dragging across them (a double
// press selects a word), copy it with Ctrl+C and select all with Ctrl+A while the area has
// focus. A press without a drag clears the selection; with Shift held, a press (or a drag)
// extends the selection, or selects from the last press when there is none.
class SelectionArea final : public StatefulWidget {
 public:
  explicit SelectionArea(WidgetRef child, KeyRef key = nullptr) : StatefulWidget(std::move(key)), child(std::move(child)) {}
  WidgetRef child;
  Clipboard* clipboard = nullptr;  // null: the system's
  FocusNode* focusNode = nullptr;  // null: its own
  std::function<void(const QString& selected)> onSelectionChanged;
  // The context menu asked for at a window point: a secondary click (which keeps the selection),
  // or the Menu key or Shift+F10 while the area has focus (at the area's top left).
  std::function<void(QPointF global)> onContextMenu;
  std::unique_ptr<StateBase> createState() const override;
  // The registrar of the nearest selection area above (registers a dependency), or none.
  static std::weak_ptr<SelectionRegistrar> registrarOf(BuildContext& context);
};

class SelectionAreaState final : public State<SelectionArea> {
 public:
  void initState() override;
  void dispose() override;
  WidgetRef build(BuildContext& context) override;
  SelectionRegistry& registry() { return *_registry; }
  bool copySelection();
  FocusNode& focusNode() const { return *_node; }

 private:
  std::shared_ptr<SelectionRegistry> _registry = std::make_shared<SelectionRegistry>();
  std::unique_ptr<FocusNode> _ownNode;
  FocusNode* _node = nullptr;
  std::unique_ptr<Clipboard> _systemClipboard;
  SelectionRegistry::Point _anchor;  // of the last press: where a drag or a Shift+press selects from
};

// Read-only text that can be selected and copied: a paragraph in its own selection area.
class SelectableText final : public StatelessWidget {
 public:
  SelectableText(TextSpan text, std::optional<TextStyle> style = std::nullopt, KeyRef key = nullptr)
      : StatelessWidget(std::move(key)), text(std::move(text)), style(std::move(style)) {}
  TextSpan text;
  std::optional<TextStyle> style;
  TextAlign textAlign = TextAlign::start;
  std::optional<int> maxLines;
  Clipboard* clipboard = nullptr;
  WidgetRef build(BuildContext& context) const override;
};

}  // namespace tk
