#pragma once

// The code-editing area: a focusable view over a CodeAreaController that paints the visible
// lines, takes keys, the input method and the pointer, and says when it wants the find panel,
// a save, a context menu or its completion shown. On touch platforms a touch tap places the
// caret, a long press selects a word, the selection gets the kit's drag handles, and dragging
// one shows the magnifier it is given.

#include "app/tavik_ui/code_area/code_area_controller.h"
#include "app/tavik_ui/code_area/code_area_painter.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "app/tavik_ui/text_loupe/text_loupe_host.h"

#include "toolkit/focus/focus_node.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/scrolling/scroll_position.h"
#include "toolkit/text/clipboard.h"
#include "toolkit/text/text_input.h"
#include "toolkit/widgets/component.h"
#include "toolkit/widgets/text_selection_handles.h"

#include <functional>
#include <memory>
#include <optional>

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
  // What a handle's drag on a touch platform shows above the caret; none: no loupe.
  std::optional<TextLoupeConfiguration> magnifierConfiguration;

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
  // Whether a touch selection shows its handles (while focused, on a touch platform).
  bool selectionHandlesShown() const { return _showHandles; }
  const std::shared_ptr<LoupeController>& loupeController() const { return _loupe.controller(); }

 private:
  using SelectionEnd = tk::SelectionEnd;
  struct HandleDrag {
    SelectionEnd end;
    QPointF grab;  // from the finger to the middle of the dragged end's line
  };
  void listen();
  void changed();
  void reveal();
  qsizetype positionAt(QPointF local) const;
  // A press on a fold marker folds or unfolds its region; false off the markers.
  bool toggleFoldAt(QPointF local);
  tk::Clipboard& clipboard();
  bool writeClipboard(const QString& text);
  tk::RenderBox* box() const;
  // The word around a position (nothing but the position off words).
  CodeSelection wordAt(qsizetype position) const;
  // A user's selection action: whether it leaves the touch handles showing.
  void selectionBy(bool touch, bool longPress);
  // Touch gestures, at window points.
  void touchTapAt(QPointF global);
  void longPressAt(QPointF global);
  void longPressMove(QPointF global);
  // ---- touch selection handles
  qsizetype offsetOf(SelectionEnd end) const;
  QRectF localCaretRect(qsizetype position) const;
  QRectF globalCaretRect(qsizetype position) const;
  // The window point of a handle's box: its end's point (the bottom of its row) less the
  // handle's anchor; none while that end lies folded away or outside the area.
  std::optional<QPointF> handlePlace(SelectionEnd end) const;
  tk::WidgetRef buildHandles(tk::BuildContext& overlay);
  void handleDragStart(SelectionEnd end, QPointF global);
  void handleDragUpdate(QPointF global);
  void handleDragEnd();

  std::unique_ptr<tk::FocusNode> _ownNode;
  std::unique_ptr<tk::Clipboard> _systemClipboard;
  CodeAreaController* _listened = nullptr;
  const CodeDocument* _shownDocument = nullptr;
  ViewGuard _guard{this};
  tk::ListenerId _listener = 0;
  std::shared_ptr<CodeAreaPainter::RowCache> _cache = std::make_shared<CodeAreaPainter::RowCache>();
  std::shared_ptr<CodeAreaPainter> _painter;
  tk::ScrollControllerRef _vertical = std::make_shared<tk::ScrollController>();
  tk::ListenerId _verticalListener = 0;
  void syncScroll();
  QSizeF _size;
  bool _focused = false;
  bool _gutterPress = false;  // the press toggled a fold: its drag selects nothing
  bool _touch = false;  // the theme's platform is a touch one
  bool _showHandles = false;
  // The text readers were last given, and the controller's version it is of. A long text is
  // read off the event loop (read whole, it costs more than a frame): at once when first shown,
  // then again once typing has paused for `kReaderPause`.
  QString _readerText;
  qint64 _readerVersion = -1;
  qint64 _readerPending = -1;  // the version the pause is timed from, or being read
  void readForReaders();
  tk::Timer _readerTimer;
  static constexpr std::chrono::milliseconds kReaderPause{500};
  const tk::TextSelectionControls* _controls = nullptr;  // the theme's platform's
  CodeSelection _longPressWord;
  std::optional<HandleDrag> _handleDrag;
  tk::OverlayPortalControllerRef _handles = std::make_shared<tk::OverlayPortalController>();
  TextLoupeHost _loupe;
};

}  // namespace tavik
