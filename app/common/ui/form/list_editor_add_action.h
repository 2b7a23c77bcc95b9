#pragma once

// The bar buttons of list editors: the add button ("Add" alone, or, with quick edit or further
// entries, a menu of "Add", those entries and "Quick edit"), and the selection bar's.

#include <functional>
#include <vector>

#include "app/models/glyph.h"
#include "app/tavik_ui/icons/icon_button_data.h"
#include "app/tavik_ui/popups/popup_menu.h"
#include "toolkit/widgets/component.h"

namespace ov {

struct ListEditorAddAction {
  std::function<void()> onAdd;
  std::function<void()> onQuickEdit;  // none: no "Quick edit" entry
  std::vector<tavik::PopupMenuItem> menuItems;
  // The bar button (the scaffold draws it).
  tavik::IconButtonData button(tk::BuildContext& context) const;
  // The menu's entries in order; empty when the button calls onAdd directly.
  std::vector<tavik::PopupMenuItem> entries(tk::BuildContext& context) const;
};

// The selection bar: "Delete" (shown disabled without `onDelete`), then "Select all".
std::vector<tavik::IconButtonData> selectionBarActions(tk::BuildContext& context, std::function<void()> onDelete,
                                                       std::function<void()> onSelectAll);

const Glyph& addGlyph();
const Glyph& addCircleOutlineGlyph();
const Glyph& trashGlyph();
const Glyph& pencilGlyph();
const Glyph& selectAllGlyph();
const Glyph& resetGlyph();

}  // namespace ov
