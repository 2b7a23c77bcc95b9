#include "app/tavik_ui/fields/text_field.h"

#include "app/tavik_ui/fields/field_label.h"
#include "app/tavik_ui/scroll/scroll_behavior.h"
#include "app/tavik_ui/selection/selection_colour.h"
#include "app/tavik_ui/selection/text_selection_controls.h"
#include "app/tavik_ui/spring/elastic_press.h"
#include "app/tavik_ui/strings/ui_localizations.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/editable_text.h"
#include "toolkit/text/clipboard.h"
#include "toolkit/widgets/media_query.h"

namespace tavik {

std::unique_ptr<tk::StateBase> TextField::createState() const { return std::make_unique<TextFieldState>(); }

tk::FocusNode& TextFieldState::effectiveFocusNode() {
  if (widget().focusNode) return *widget().focusNode;
  if (!_ownNode) _ownNode = std::make_unique<tk::FocusNode>(QStringLiteral("TextField"));
  return *_ownNode;
}

bool TextFieldState::isEnabled() const {
  if (widget().enabled) return *widget().enabled;
  if (widget().decoration && widget().decoration->enabled) return *widget().decoration->enabled;
  return true;
}

int TextFieldState::currentLength() const { return tk::graphemeCount(widget().controller->text()); }

bool TextFieldState::hasIntrinsicError() const {
  const auto& m = widget().maxLength;
  return m && *m > 0 && currentLength() > *m;
}

bool TextFieldState::hasError() const {
  return (widget().decoration && widget().decoration->errorText) || hasIntrinsicError();
}

InputDecoration TextFieldState::effectiveDecoration() const {
  InputDecoration d = widget().decoration.value_or(InputDecoration{.enabled = true});
  d.enabled = isEnabled();
  if (!d.hintMaxLines && widget().maxLines) d.hintMaxLines = widget().maxLines;
  if (d.counter || d.counterText || !widget().maxLength) return d;
  const int max = *widget().maxLength;
  const int length = currentLength();
  d.counterText = max > 0 ? QStringLiteral("%1/%2").arg(length).arg(max) : QString::number(length);
  if (max > 0 && length > max) {
    if (!d.errorText) d.errorText = QString();
    tk::TextStyle counterStyle;
    counterStyle.color = Theme::of(context())->colorScheme.error;
    d.counterStyle = counterStyle;
  }
  return d;
}

// A disabled field takes no focus by pointer or traversal, except where focus moves by
// direction (a remote), where every field stays reachable.
bool TextFieldState::canRequestFocusNow() {
  if (tk::MediaQuery::navigationModeOf(context()) == tk::NavigationMode::directional) return widget().canRequestFocus;
  return widget().canRequestFocus && isEnabled();
}

void TextFieldState::listenTo(tk::FocusNode* node) {
  if (_listened == node) return;
  _focusListener.reset();
  _listened = node;
  if (node) _focusListener = node->listen([this] {
    if (!mounted()) return;
    // Handles come back only with a new touch selection.
    if (_listened && !_listened->hasFocus()) _showHandles = false;
    setState();
  });
}

// The decorator follows the text (hint, affixes, counter), and an open menu its items, so the
// field rebuilds on each change.
void TextFieldState::listenTo(tk::TextEditingController* controller) {
  if (_controller == controller) return;
  _controllerListener.reset();
  _controller = controller;
  if (controller) _controllerListener = controller->listen([this] {
    if (mounted() && (widget().decoration || _menu)) setState();
  });
}

void TextFieldState::initState() {
  listenTo(widget().controller);
  listenTo(&effectiveFocusNode());
  effectiveFocusNode().setCanRequestFocus(widget().canRequestFocus && isEnabled());
}

void TextFieldState::didChangeDependencies() { effectiveFocusNode().setCanRequestFocus(canRequestFocusNow()); }

void TextFieldState::didUpdateWidget(const tk::Widget& oldBase) {
  const auto& old = static_cast<const TextField&>(oldBase);
  listenTo(widget().controller);
  if (old.focusNode != widget().focusNode) {
    listenTo(&effectiveFocusNode());
    if (widget().focusNode) _ownNode.reset();
  }
  tk::FocusNode& node = effectiveFocusNode();
  node.setCanRequestFocus(canRequestFocusNow());
  if (!isEnabled() && node.hasFocus()) node.unfocus();
  const tk::TextSelection& s = widget().controller->selection();
  if (node.hasFocus() && old.readOnly != widget().readOnly && isEnabled() && s.isValid() && s.isCollapsed())
    _showHandles = !widget().readOnly;
}

void TextFieldState::dispose() {
  listenTo(static_cast<tk::TextEditingController*>(nullptr));
  listenTo(static_cast<tk::FocusNode*>(nullptr));
  _ownNode.reset();
}

void TextFieldState::handleHover(bool hovering) {
  if (hovering == _hovering) return;
  setState([&] { _hovering = hovering; });
}

// The field's part of its accessibility node; the core adds the role, value, states and the
// clipboard actions.
tk::SemanticsProperties TextFieldState::semanticsOf(bool enabled) {
  const TextField& w = widget();
  tk::SemanticsProperties s;
  s.isEnabled = enabled;
  if (w.maxLength && *w.maxLength > 0) s.maxValueLength = *w.maxLength;
  s.currentValueLength = currentLength();
  if (!w.readOnly)
    s.onTap = [this] {
      tk::TextEditingController* c = widget().controller;
      if (c->selection().base < 0 || c->selection().extent < 0)
        c->setSelection(tk::TextSelection::collapsed(int(c->text().size())));
      requestKeyboard();
    };
  s.onDidGainAccessibilityFocus = [this] {
    tk::FocusNode& node = effectiveFocusNode();
    if (!node.hasFocus() && node.canRequestFocus()) node.requestFocus();
  };
  s.onDidLoseAccessibilityFocus = [this] { effectiveFocusNode().unfocus(); };
  if (enabled)
    s.onFocus = [this] {
      tk::FocusNode& node = effectiveFocusNode();
      if (node.canRequestFocus() && !node.hasFocus())
        node.requestFocus();
      else if (!widget().readOnly)
        requestKeyboard();
    };
  return s;
}

tk::EditableTextState* TextFieldState::editable() const { return _editableKey->currentState<tk::EditableTextState>(); }

// Handles follow touch and stylus selections only: a mouse or a key takes them away.
bool TextFieldState::shouldShowSelectionHandles(tk::SelectionChangedCause cause, bool touch) const {
  const tk::TextSelection& s = widget().controller->selection();
  if (!touch || cause == tk::SelectionChangedCause::keyboard) return false;
  if (widget().readOnly && s.isCollapsed()) return false;
  if (!isEnabled()) return false;
  if (cause == tk::SelectionChangedCause::longPress) return true;
  return !widget().controller->text().isEmpty();
}

// Every selection change but the menu's own closes a touch selection's menu; the gestures that
// want it ask for it again.
void TextFieldState::handleSelectionChanged(tk::SelectionChangedCause cause, bool touch) {
  // A press effect around the field lets go once a long press starts selecting.
  const bool longPressStarts = cause == tk::SelectionChangedCause::longPress && !_longPressing;
  _longPressing = cause == tk::SelectionChangedCause::longPress;
  if (longPressStarts)
    if (ElasticPressHandle* press = ElasticPress::maybeOf(context())) press->release();
  const bool show = shouldShowSelectionHandles(cause, touch);
  const bool closeMenu = _menu && _touchMenu && cause != tk::SelectionChangedCause::toolbar;
  if (show == _showHandles && !closeMenu) return;
  setState([&] {
    _showHandles = show;
    if (closeMenu) _menu.reset(), _touchMenu = false;
  });
}

void TextFieldState::handleSelectionHandleTapped() {
  const tk::TextSelection& s = widget().controller->selection();
  if (!s.isValid() || !s.isCollapsed()) return;
  if (_menu) hideMenu();
  else showTouchMenu();
}

// Below the selection's middle, with the second anchor above it: the two span the selection's
// height, which the menu must not cover.
std::optional<TextSelectionAnchors> TextFieldState::selectionAnchors() const {
  tk::EditableTextState* core = editable();
  const std::optional<QRectF> r = core ? core->selectionRect() : std::nullopt;
  if (!r) return std::nullopt;
  return TextSelectionAnchors{QPointF(r->center().x(), r->bottom()), QPointF(r->center().x(), r->top())};
}

void TextFieldState::showTouchMenu() {
  const std::optional<TextSelectionAnchors> anchors = selectionAnchors();
  if (!anchors || !mounted()) return;
  setState([&] {
    _menu = anchors;
    _touchMenu = true;
  });
}

void TextFieldState::hideMenu() {
  if (!_menu || !mounted()) return;
  setState([&] {
    _menu.reset();
    _touchMenu = false;
  });
}

std::vector<ContextMenuButtonItem> TextFieldState::menuButtons(const tk::Clipboard* clipboard, bool readOnly, bool touch) {
  const TextField& w = widget();
  const UiLocalizations* words = touch ? UiLocalizations::maybeOf(context()) : nullptr;
  std::vector<ContextMenuButtonItem> items = editableTextMenuButtons(*w.controller, clipboard, readOnly, w.obscureText,
                                                                     w.enableInteractiveSelection, words ? words->select() : QString());
  if (!touch) return items;
  for (ContextMenuButtonItem& item : items) {
    // Selecting keeps the menu, with the items the new selection offers.
    const bool keeps = item.type == ContextMenuButtonType::selectAll || item.type == ContextMenuButtonType::custom;
    item.onPressed = [this, action = std::move(item.onPressed), keeps] {
      action();
      if (!mounted()) return;
      handleSelectionChanged(tk::SelectionChangedCause::toolbar, true);
      if (!keeps) hideMenu();
    };
  }
  return items;
}

// The desktop has no on-screen keyboard: asking for it connects the input method, which the
// core does whenever it holds focus.
void TextFieldState::requestKeyboard() {
  tk::FocusNode& node = effectiveFocusNode();
  if (!node.hasFocus() && node.canRequestFocus()) node.requestFocus();
}

tk::WidgetRef TextFieldState::build(tk::BuildContext& context) {
  const TextField& w = widget();
  const ThemeDataRef theme = Theme::of(context);
  const ColorScheme& scheme = theme->colorScheme;
  const bool touch = isTouchPlatform(theme->platform);
  const bool enabled = isEnabled();
  tk::FocusNode& node = effectiveFocusNode();
  const bool focused = node.hasFocus();

  tk::TextStyle style = AppTextStyleExt::of(AppTextStyle::body, context);
  style.color = scheme.onSurface;
  if (!enabled) style.color->setAlphaF(0.38f);
  if (w.style) style = style.merge(*w.style);

  auto core = tk::make<tk::EditableText>(w.controller, style, _editableKey);
  core->focusNode = &node;
  core->clipboard = w.clipboard;
  core->maxLines = w.maxLines;
  core->minLines = w.minLines.value_or(1);
  core->submitOnEnter = w.submitOnEnter;
  core->obscureText = w.obscureText;
  core->keyboardType = w.keyboardType;
  core->textInputAction = w.textInputAction;
  core->autocorrect = w.autocorrect;
  core->enableSuggestions = w.enableSuggestions;
  core->readOnly = w.readOnly || !enabled;
  core->autofocus = w.autofocus;
  core->showCursor = w.showCursor.value_or(true);
  core->textAlign = w.textAlign;
  core->cursorColor = hasError() ? scheme.error : scheme.primary;
  core->selectionColor = textSelectionColorOf(scheme);
  core->textScale = tk::MediaQuery::textScalerOf(context).scale(1.0);
  core->inputFormatters = w.inputFormatters;
  if (w.maxLength && *w.maxLength > 0) core->inputFormatters.push_back(tk::lengthLimitingFormatter(*w.maxLength));
  core->span = w.textSpan;
  core->onChanged = w.onChanged;
  core->onSubmitted = w.onSubmitted;
  core->onContextMenu = [this](QPointF at) {
    setState([&] {
      _menu = TextSelectionAnchors{at, std::nullopt};
      _touchMenu = false;
    });
  };
  core->selectionControls = w.enableInteractiveSelection ? textSelectionControlsFor(theme->platform) : nullptr;
  core->showSelectionHandles = _showHandles;
  core->onSelectionChanged = [this](const tk::TextSelection&, tk::SelectionChangedCause cause, bool byTouch) {
    handleSelectionChanged(cause, byTouch);
  };
  core->onSelectionHandleTapped = [this] { handleSelectionHandleTapped(); };
  core->onSelectionToolbarRequested = [this] { showTouchMenu(); };
  core->onMagnifierChanged = [this](const std::optional<tk::TextMagnifierInfo>& info) { _loupe.follow(info); };
  w.controller->obscuringCharacter = w.obscuringCharacter;
  core->semantics = semanticsOf(enabled);
  // Named by the row it stands in: the visible label is the row's text, not the field's. A field
  // that stands alone is named by what it shows while empty (its hint stays its name once typed in).
  core->semantics.label = FieldLabel::of(context);
  if (core->semantics.label.isEmpty() && w.decoration && w.decoration->hintText)
    core->semantics.label = *w.decoration->hintText;

  // Keyed so that the core keeps its state and focus when the decorator rebuilds around it in
  // another shape (an error line or a counter that comes or goes).
  tk::WidgetRef field = tk::make<tk::KeyedSubtree>(tk::make<tk::RepaintBoundary>(core), _coreKey);
  if (w.decoration) {
    auto decorator = tk::make<InputDecorator>(effectiveDecoration(), field);
    decorator->baseStyle = w.style;
    decorator->textAlign = w.textAlign;
    decorator->textAlignVertical = w.textAlignVertical;
    decorator->isFocused = focused;
    decorator->isHovering = _hovering;
    decorator->isEmpty = w.controller->text().isEmpty();
    field = decorator;
  }
  auto barrier = tk::make<tk::IgnorePointer>(!enabled, field);
  auto region = tk::make<tk::MouseRegion>(barrier, w.mouseCursor.value_or(enabled ? tk::MouseCursor::text : tk::MouseCursor::basic));
  region->onEnter = [this](const tk::PointerEvent&) { handleHover(true); };
  region->onExit = [this](const tk::PointerEvent&) { handleHover(false); };

  auto menu = tk::make<TextSelectionMenu>(region);
  if (_menu) {
    const tk::Clipboard* clipboard = w.clipboard;
    if (!clipboard) {
      if (!_systemClipboard) _systemClipboard = std::make_unique<tk::SystemClipboard>();
      clipboard = _systemClipboard.get();
    }
    // A touch selection's menu stays beside the selection as it changes.
    if (_touchMenu)
      if (const std::optional<TextSelectionAnchors> anchors = selectionAnchors()) _menu = anchors;
    menu->anchors = _menu;
    menu->buttonItems = menuButtons(clipboard, core->readOnly, touch);
    menu->onClosed = [this] {
      if (mounted()) setState([&] {
        _menu.reset();
        _touchMenu = false;
      });
    };
  }
  // The loupe of a handle's drag, over everything the field's page shows.
  return _loupe.wrap(menu, touch, textLoupeConfiguration().builder);
}

}  // namespace tavik
