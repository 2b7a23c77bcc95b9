#pragma once

// The code-editing area: a focusable view over a CodeAreaController that paints the visible
// lines, takes keys, the input method and the pointer, and says when it wants the find panel,
// a save, a context menu or its completion shown.

#include "app/tavik_ui/code_area/code_area_controller.h"
#include "app/tavik_ui/code_area/code_area_painter.h"

#include "toolkit/focus/focus_node.h"
#include "toolkit/scrolling/scroll_position.h"
#include "toolkit/text/clipboard.h"
#include "toolkit/text/text_input.h"
#include "toolkit/widgets/component.h"

#include <functional>
#include <memory>

namespace tavik {

// What a context-menu request carries: where the pointer was (global; the area's top-left for
// the menu key), what the selection is, and the operations the menu offers.
struct CodeContextMenuRequest {
  QPointF globalPosition;
  bool readOnly = false;
  bool hasSelection = false;
  bool allSelected = false;
  std::function<void()> cut, copy, paste, selectAll;
};

class CodeArea final : public tk::StatefulWidget {
 public:
  CodeArea(std::shared_ptr<CodeAreaController> controller, CodeAreaStyle style, tk::KeyRef key = nullptr)
      : StatefulWidget(std::move(key)), controller(std::move(controller)), style(std::move(style)) {}

  std::shared_ptr<CodeAreaController> controller;
  CodeAreaStyle style;
  tk::FocusNode* focusNode = nullptr;  // null: its own
  tk::Clipboard* clipboard = nullptr;  // null: the system's
  bool autofocus = false;  // takes the focus once shown
  std::function<void(bool replace)> onFind;  // Ctrl+F, Ctrl+H
  std::function<void()> onSave;              // Ctrl+S
  std::function<void()> onEscape;            // Escape with no completion shown
  std::function<void(const CodeContextMenuRequest&)> onContextMenu;
  // A copy or cut the clipboard refused; a refused cut keeps the text.
  std::function<void()> onClipboardWriteFailed;
  // Puts a scrollbar around the area's scroll view, which `vertical` drives; none: no bar.
  std::function<tk::WidgetRef(tk::BuildContext&, const tk::ScrollControllerRef& vertical, tk::WidgetRef scrollView)>
      scrollbarBuilder;

  std::unique_ptr<tk::StateBase> createState() const override;
};

class CodeAreaState final : public tk::State<CodeArea>, public tk::TextInputClient {
 public:
  void initState() override;
  void didUpdateWidget(const tk::Widget& old) override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  void inputMethodEvent(const QInputMethodEvent& e) override;
  QRectF cursorRect() const override;

  tk::KeyEventResult onKey(const tk::KeyEvent& e);
  // The request a secondary click at `globalPosition` makes.
  CodeContextMenuRequest contextMenuRequest(QPointF globalPosition);
  void cut();
  void copy();
  void paste();
  tk::FocusNode& focusNode() const { return widget().focusNode ? *widget().focusNode : *_ownNode; }
  // The painter of the last build (its row cache is the area's).
  const std::shared_ptr<CodeAreaPainter>& painter() const { return _painter; }
  // Follows the controller's scroll position and moves it for the wheel, touch drags and the bar.
  const tk::ScrollControllerRef& verticalController() const { return _vertical; }

 private:
  void listen();
  void changed();
  void reveal();
  qsizetype positionAt(QPointF local) const;
  // A press on a fold marker folds or unfolds its region; false off the markers.
  bool toggleFoldAt(QPointF local);
  tk::Clipboard& clipboard();
  bool writeClipboard(const QString& text);

  std::unique_ptr<tk::FocusNode> _ownNode;
  std::unique_ptr<tk::Clipboard> _systemClipboard;
  CodeAreaController* _listened = nullptr;
  const CodeDocument* _shownDocument = nullptr;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  tk::ListenerId _listener = 0;
  std::shared_ptr<CodeAreaPainter::RowCache> _cache = std::make_shared<CodeAreaPainter::RowCache>();
  std::shared_ptr<CodeAreaPainter> _painter;
  tk::ScrollControllerRef _vertical = std::make_shared<tk::ScrollController>();
  tk::ListenerId _verticalListener = 0;
  void syncScroll();
  QSizeF _size;
  bool _focused = false;
  bool _gutterPress = false;  // the press toggled a fold: its drag selects nothing
};

}  // namespace tavik
