/*
 * Supplies the icons and bar buttons for list editing. The add button first asks for its menu
 * entries and lets the answer decide its behaviour: an empty list means a press adds directly,
 * otherwise the press opens the menu. The icons are built on first use and then shared by
 * reference.
 */
#include "app/common/ui/form/list_editor_add_action.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/models/path_glyph.h"

namespace ov {

const Glyph& addGlyph() {
  static const Glyph glyph = pathGlyph({{GlyphRole::line, "M12 5V19M5 12H19"}});
  return glyph;
}

const Glyph& addCircleOutlineGlyph() {
  static const Glyph glyph = pathGlyph({{GlyphRole::line, "M12 3A9 9 0 1 1 12 21A9 9 0 1 1 12 3Z"},
                                        {GlyphRole::line, "M12 8V16M8 12H16"}});
  return glyph;
}

const Glyph& trashGlyph() {
  static const Glyph glyph = pathGlyph({{GlyphRole::line, "M4.5 7H19.5M9.5 7V4.5H14.5V7"},
                                        {GlyphRole::line, "M6.5 7L7.5 20H16.5L17.5 7"},
                                        {GlyphRole::line, "M10 11V16M14 11V16"}});
  return glyph;
}

const Glyph& pencilGlyph() {
  static const Glyph glyph = pathGlyph({{GlyphRole::line, "M4 20L4.8 16.2L15.8 5.2L18.8 8.2L7.8 19.2Z"},
                                        {GlyphRole::line, "M13.8 7.2L16.8 10.2"}});
  return glyph;
}

const Glyph& selectAllGlyph() {
  static const Glyph glyph = pathGlyph({{GlyphRole::line, "M5 5H19V19H5Z"}, {GlyphRole::line, "M8.5 12.5L11 15L15.5 9.5"}});
  return glyph;
}

// The long arc runs from (5, 12) around the bottom, right and top to (7.1, 7), where the arrowhead
// has its corner at (7, 7). Move both together, or the head separates from the arc.
const Glyph& resetGlyph() {
  static const Glyph glyph = pathGlyph({{GlyphRole::line, "M5 12A7 7 0 1 0 7.1 7"}, {GlyphRole::line, "M7 3V7H11"}});
  return glyph;
}

std::vector<tavik::PopupMenuItem> ListEditorAddAction::entries(tk::BuildContext& context) const {
  // With nothing to offer besides "Add", no menu is made, not even one holding "Add" alone;
  // `button` relies on this. Two extra items plus quick edit give four entries, with "Add" first
  // and "Quick edit" last.
  if (!onQuickEdit && menuItems.empty()) return {};
  const AppLocalizations t = AppLocalizations::of(context);
  std::vector<tavik::PopupMenuItem> out;
  tavik::PopupMenuItem add;
  add.label = t.add();
  add.glyph = addGlyph();
  add.onTap = onAdd;
  out.push_back(add);
  out.insert(out.end(), menuItems.begin(), menuItems.end());
  if (onQuickEdit) {
    tavik::PopupMenuItem quick;
    quick.label = t.quickEdit();
    quick.glyph = pencilGlyph();
    quick.onTap = onQuickEdit;
    out.push_back(quick);
  }
  return out;
}

tavik::IconButtonData ListEditorAddAction::button(tk::BuildContext& context) const {
  tavik::IconButtonData data;
  data.glyph = addCircleOutlineGlyph();
  data.tooltip = AppLocalizations::of(context).add();
  std::vector<tavik::PopupMenuItem> items = entries(context);
  if (items.empty()) {
    data.onPressed = tavik::ActionRef(onAdd);
  } else {
    // The closure owns a copy of the entries, so the menu shows what was gathered when the button
    // was built, and later changes need a new button.
    data.menuItems = tavik::MenuItemsRef([items] { return items; });
  }
  return data;
}

std::vector<tavik::IconButtonData> selectionBarActions(tk::BuildContext& context, std::function<void()> onDelete,
                                                       std::function<void()> onSelectAll) {
  const AppLocalizations t = AppLocalizations::of(context);
  tavik::IconButtonData del;
  del.glyph = trashGlyph();
  del.tooltip = t.delete_();
  // An empty callback leaves `onPressed` unset, which is what disables the button.
  // `ListEditorPage` passes one when no selected item is visible.
  if (onDelete) del.onPressed = tavik::ActionRef(std::move(onDelete));
  tavik::IconButtonData all;
  all.glyph = selectAllGlyph();
  all.tooltip = t.selectAll();
  all.onPressed = tavik::ActionRef(std::move(onSelectAll));
  return {del, all};
}

}  // namespace ov
