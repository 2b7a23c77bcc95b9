#pragma once
// The kit's text input: the toolkit's editable text inside the kit's decoration, with hover
// tracking, the kit's state colours and a grapheme-counting length limit with its counter. On
// touch platforms a touch selection gets the kit's drag handles, the loupe while one is dragged,
// and the edit menu beside it.

#include "app/tavik_ui/fields/input_decoration.h"
#include "app/tavik_ui/menus/text_selection_menu.h"
#include "app/tavik_ui/text_loupe/text_loupe_host.h"
#include "toolkit/navigation/overlay_portal.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/rendering/mouse_tracker_annotation.h"
#include "toolkit/text/text_editing.h"
#include "toolkit/text/text_input_type.h"
#include "toolkit/widgets/component.h"
#include "toolkit/widgets/text_selection_handles.h"

#include <functional>
#include <optional>

namespace tk {
class Clipboard;
class EditableTextState;
}

namespace tavik {

class TextField : public tk::StatefulWidget {
 public:
  // The controller is the creator's and must outlive the field.
  explicit TextField(tk::TextEditingController* controller, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), controller(controller) {}
  tk::TextEditingController* controller;
  tk::FocusNode* focusNode = nullptr;  // null: the field's own, made on first use
  std::optional<InputDecoration> decoration;  // none: the editable core alone
  std::optional<tk::TextStyle> style;  // merged over the body style
  tk::TextAlign textAlign = tk::TextAlign::start;
  std::optional<double> textAlignVertical;  // handed to the decorator
  bool readOnly = false;
  std::optional<bool> showCursor;  // none: the core decides
  bool autofocus = false;
  QChar obscuringCharacter = QChar(0x2022);
  bool obscureText = false;
  tk::TextInputType keyboardType = tk::TextInputType::text;
  tk::TextInputAction textInputAction = tk::TextInputAction::unspecified;
  bool autocorrect = true;
  bool enableSuggestions = true;
  std::optional<int> maxLines = 1;  // none: grows with its text
  std::optional<int> minLines;
  // Whether Enter submits (else it breaks the line); none: only one-line fields submit.
  std::optional<bool> submitOnEnter;
  // Limit in grapheme clusters; adds a strict length formatter and, with a decoration, the
  // counter. 0 or below: a counter of the length alone and no limit.
  std::optional<int> maxLength;
  std::function<void(const QString&)> onChanged;
  std::function<void(const QString&)> onSubmitted;
  std::vector<tk::TextInputFormatter> inputFormatters;  // run before the length limit
  std::optional<bool> enabled;  // none: the decoration's, else true
  bool enableInteractiveSelection = true;
  std::optional<tk::MouseCursor> mouseCursor;  // none: text when enabled, else the arrow
  bool canRequestFocus = true;
  tk::Clipboard* clipboard = nullptr;  // null: the system's
  // Styled text shown in place of the controller's (whose plain text it spells); for read-only
  // text that is selected and copied, not edited.
  std::optional<tk::TextSpan> textSpan;

  std::unique_ptr<tk::StateBase> createState() const override;
};

class TextFieldState final : public tk::State<TextField> {
 public:
  void initState() override;
  void didChangeDependencies() override;
  void didUpdateWidget(const tk::Widget& oldWidget) override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  tk::FocusNode& effectiveFocusNode();
  bool isEnabled() const;
  bool hovering() const { return _hovering; }
  // Where the context menu was asked for, while it is.
  const std::optional<TextSelectionAnchors>& menuAnchors() const { return _menu; }
  bool selectionHandlesShown() const { return _showHandles; }
  const std::shared_ptr<LoupeController>& loupeController() const { return _loupe.controller(); }
  // Grapheme clusters in the controller's text.
  int currentLength() const;
  bool hasIntrinsicError() const;
  bool hasError() const;
  // The decoration the decorator gets: enabled state, hint line limit and the counter.
  InputDecoration effectiveDecoration() const;

 private:
  bool canRequestFocusNow();
  tk::SemanticsProperties semanticsOf(bool enabled);
  void requestKeyboard();
  void handleHover(bool hovering);
  void listenTo(tk::FocusNode* node);
  void listenTo(tk::TextEditingController* controller);
  tk::EditableTextState* editable() const;
  bool shouldShowSelectionHandles(tk::SelectionChangedCause cause, bool touch) const;
  void handleSelectionChanged(tk::SelectionChangedCause cause, bool touch);
  void handleSelectionHandleTapped();
  // The menu of a touch selection, beside the selection while it moves.
  void showTouchMenu();
  void hideMenu();
  std::optional<TextSelectionAnchors> selectionAnchors() const;
  // The menu's items; on touch platforms its actions close it (select and select all keep it,
  // with new items) and count as the menu's own selection changes.
  std::vector<ContextMenuButtonItem> menuButtons(const tk::Clipboard* clipboard, bool readOnly, bool touch);

  std::unique_ptr<tk::FocusNode> _ownNode;
  tk::FocusNode* _listened = nullptr;
  tk::ListenerHandle _focusListener;
  tk::TextEditingController* _controller = nullptr;
  tk::ListenerHandle _controllerListener;
  bool _hovering = false;
  bool _showHandles = false;
  bool _touchMenu = false;  // the menu follows the selection, not a pointer
  bool _longPressing = false;
  tk::GlobalKeyRef _coreKey = tk::makeGlobalKey(), _editableKey = tk::makeGlobalKey();
  std::optional<TextSelectionAnchors> _menu;
  TextLoupeHost _loupe;
  std::unique_ptr<tk::Clipboard> _systemClipboard;
};

}  // namespace tavik
