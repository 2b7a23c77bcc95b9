/*
 * Pins down when two IconButtonData values are equal, what their action and menu wrappers do when
 * empty, and how the data prints. Equality goes by the identity of the wrapped callbacks, so a
 * caller has to keep and reuse one ActionRef for rebuilt data to compare equal.
 */
#include "app/tavik_ui/icons/icon_button_data.h"

#include "app/tavik_ui/popups/popup_menu.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

ov::Glyph circleGlyph(double radius) {
  ov::Glyph g;
  g.shapes.append(ov::GlyphShape(ov::GlyphCircle{ov::GlyphRole::body, false, 12, 12, radius}));
  return g;
}

TEST(IconButtonDataTest, EqualityFollowsTheActionObject) {
  // Both values below copy this one object. Copies of an ActionRef are equal to each other, while
  // a second one made from an identical lambda is not.
  const ActionRef save([] {});
  const IconButtonData a{circleGlyph(8), save, QStringLiteral("Save"), false, std::nullopt, {}};
  const IconButtonData b{circleGlyph(8), save, QStringLiteral("Save"), false, std::nullopt, {}};
  EXPECT_EQ(a, b);
  EXPECT_EQ(qHash(a), qHash(b));

  struct Case {
    const char* what;
    IconButtonData other;
  };
  // Each entry differs from `a` in exactly one field, so a failure names the field that equality
  // ignores. For "selected" the change is from unset to false: the two are distinct states. Hashes
  // are not compared here, since unequal values may share one.
  const Case unequal[] = {
      {"tooltip", {circleGlyph(8), save, QStringLiteral("Delete"), false, std::nullopt, {}}},
      {"glyph", {circleGlyph(9), save, QStringLiteral("Save"), false, std::nullopt, {}}},
      {"another action that does the same", {circleGlyph(8), ActionRef([] {}), QStringLiteral("Save"), false,
                                             std::nullopt, {}}},
      {"no action", {circleGlyph(8), ActionRef(), QStringLiteral("Save"), false, std::nullopt, {}}},
      {"loading", {circleGlyph(8), save, QStringLiteral("Save"), true, std::nullopt, {}}},
      {"selected", {circleGlyph(8), save, QStringLiteral("Save"), false, false, {}}},
      {"menu",
       {circleGlyph(8), save, QStringLiteral("Save"), false, std::nullopt,
        MenuItemsRef([] { return std::vector<PopupMenuItem>{}; })}},
  };
  for (const Case& c : unequal) EXPECT_NE(a, c.other) << c.what;
}

TEST(IconButtonDataTest, ActionsAndTextForm) {
  int calls = 0;
  const ActionRef add([&calls] { ++calls; });
  add();
  ActionRef()();  // a disabled button's action does nothing
  EXPECT_EQ(calls, 1);
  // Wrapping an empty std::function gives an empty action, not a set one that would throw
  // std::bad_function_call when called.
  EXPECT_FALSE(ActionRef(std::function<void()>()));

  const MenuItemsRef menu([] {
    PopupMenuItem item;
    item.label = QStringLiteral("Remove");
    item.destructive = true;
    return std::vector<PopupMenuItem>{item};
  });
  ASSERT_EQ(menu().size(), 1u);
  EXPECT_EQ(menu().front().label, QStringLiteral("Remove"));
  EXPECT_TRUE(MenuItemsRef()().empty());  // no menu: nothing to open
  const IconButtonData d{ov::Glyph{}, add, std::nullopt, false, true, menu};
  // Callbacks print as a fixed word rather than an address, which keeps the text the same from run
  // to run; unset optionals print as null.
  EXPECT_EQ(ov::textOf(d),
            QStringLiteral("IconButtonData(glyph: Glyph(shapes: [], matchTextDirection: false), onPressed: Closure, "
                           "tooltip: null, isLoading: false, isSelected: true, menuItems: Closure)"));
}

}  // namespace
}  // namespace tavik
