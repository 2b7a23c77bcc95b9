#pragma once
// The context menu of selected or editable text: the editing actions a text offers (cut, copy,
// paste, select all), shown while the text asks for it as the kit's popup menu below the pointer,
// or on touch platforms as the edit menu beside the selection.

#include "app/tavik_ui/guard/view_guard.h"
#include "app/models/glyph.h"
#include "app/tavik_ui/edit_menu/edit_menu.h"
#include "app/tavik_ui/popups/popup.h"
#include "app/tavik_ui/popups/popup_menu.h"
#include "toolkit/text/text_editing.h"
#include "toolkit/widgets/component.h"

#include <optional>

namespace tavik {

class UiLocalizations;

enum class ContextMenuButtonType { cut, copy, paste, selectAll, lookUp, searchWeb, share, custom };

// One action a text offers its menu.
struct ContextMenuButtonItem {
  ContextMenuButtonType type = ContextMenuButtonType::custom;
  QString label;  // custom items only
  std::function<void()> onPressed;
};

// Where the menu is asked for, in window coordinates: the pointer (or the caret), and for a
// selection a second point so that the two span what the menu must not cover.
struct TextSelectionAnchors {
  QPointF primary;
  std::optional<QPointF> secondary;
  bool operator==(const TextSelectionAnchors&) const = default;
};

namespace TextMenuGlyphs {
const ov::Glyph& cut();
const ov::Glyph& copy();
const ov::Glyph& paste();
const ov::Glyph& selection();
}  // namespace TextMenuGlyphs

// The kit's rows for the items it knows, with its own words and glyphs; other kinds are dropped.
std::vector<PopupMenuItem> textMenuItems(const std::vector<ContextMenuButtonItem>& items, const UiLocalizations& words);

// What an editable text offers: cut and copy of a selection (not of obscured text; cut only where
// it can be edited), paste where it can be edited and the clipboard holds text, then select all
// while selecting can add something. With a `selectLabel` (touch platforms), a custom item of
// that label before select all picks the word at a caret of visible text.
std::vector<ContextMenuButtonItem> editableTextMenuButtons(tk::TextEditingController& controller, const tk::Clipboard* clipboard,
                                                           bool readOnly, bool obscured, bool enableInteractiveSelection,
                                                           const QString& selectLabel = {});

// Hosts the context menu of the text below while it is requested (`anchors` set): opens the
// popup after the frame that asks for it, moves it with the anchors, replaces it when the items
// change and closes it when the request goes. `onClosed` hears that the popup has gone by
// itself (a pick, a press outside, Escape), so the owner forgets the request. On touch platforms
// the menu is the edit menu, beside the rectangle the two anchors span; new items fold it back to
// its bar instead of replacing it, and the owner closes it after an action.
class TextSelectionMenu final : public tk::StatefulWidget {
 public:
  TextSelectionMenu(tk::WidgetRef child, tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)), child(std::move(child)) {}
  tk::WidgetRef child;
  std::optional<TextSelectionAnchors> anchors;
  std::vector<ContextMenuButtonItem> buttonItems;
  std::function<void()> onClosed;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class TextSelectionMenuState final : public tk::State<TextSelectionMenu> {
 public:
  void initState() override;
  void didUpdateWidget(const tk::Widget& oldWidget) override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext&) override { return widget().child; }
  AnchoredPopupRoute* route() const { return dynamic_cast<AnchoredPopupRoute*>(_route.get()); }
  EditMenuRoute* editMenuRoute() const { return dynamic_cast<EditMenuRoute*>(_route.get()); }

 private:
  void scheduleOpen();
  void open();
  void openEditMenu(std::vector<PopupMenuItem> items);
  void close();
  void handlePopped(const std::shared_ptr<tk::PopupRoute>& route);
  // The rectangle the anchors span, in the navigator's coordinates, for an open edit menu.
  void updateSelection();
  void updateItems();
  // A point of the window in the navigator's coordinates.
  std::optional<QPointF> inNavigator(QPointF global) const;

  std::shared_ptr<tk::PopupRoute> _route;
  std::shared_ptr<tk::ValueNotifier<QRectF>> _anchorRect = std::make_shared<tk::ValueNotifier<QRectF>>(QRectF());
  std::shared_ptr<EditMenuItems> _items = std::make_shared<EditMenuItems>();
  tk::NavigatorState* _navigator = nullptr;
  bool _openScheduled = false;
  ViewGuard _guard{this};
};

}  // namespace tavik
