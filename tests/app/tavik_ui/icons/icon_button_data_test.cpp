#include "app/tavik_ui/icons/icon_button_data.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

ov::Glyph circleGlyph(double radius) {
  ov::Glyph g;
  g.shapes.append(ov::GlyphShape(ov::GlyphCircle{ov::GlyphRole::body, false, 12, 12, radius}));
  return g;
}

TEST(IconButtonDataTest, EqualityFollowsTheActionObject) {
  const ActionRef save([] {});
  const IconButtonData a{circleGlyph(8), save, QStringLiteral("Save"), false, std::nullopt, std::nullopt};
  const IconButtonData b{circleGlyph(8), save, QStringLiteral("Save"), false, std::nullopt, std::nullopt};
  EXPECT_EQ(a, b);
  EXPECT_EQ(qHash(a), qHash(b));

  struct Case {
    const char* what;
    IconButtonData other;
  };
  const Case unequal[] = {
      {"tooltip", {circleGlyph(8), save, QStringLiteral("Delete"), false, std::nullopt, std::nullopt}},
      {"glyph", {circleGlyph(9), save, QStringLiteral("Save"), false, std::nullopt, std::nullopt}},
      {"another action that does the same", {circleGlyph(8), ActionRef([] {}), QStringLiteral("Save"), false,
                                             std::nullopt, std::nullopt}},
      {"no action", {circleGlyph(8), ActionRef(), QStringLiteral("Save"), false, std::nullopt, std::nullopt}},
      {"loading", {circleGlyph(8), save, QStringLiteral("Save"), true, std::nullopt, std::nullopt}},
      {"selected", {circleGlyph(8), save, QStringLiteral("Save"), false, false, std::nullopt}},
      {"menu", {circleGlyph(8), save, QStringLiteral("Save"), false, std::nullopt, QList<PopupMenuItem>{}}},
  };
  for (const Case& c : unequal) EXPECT_NE(a, c.other) << c.what;
}

TEST(IconButtonDataTest, ActionsAndTextForm) {
  int calls = 0;
  const ActionRef add([&calls] { ++calls; });
  add();
  ActionRef()();  // a disabled button's action does nothing
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(ActionRef(std::function<void()>()));

  PopupMenuItem item;
  item.label = QStringLiteral("Remove");
  item.destructive = true;
  const IconButtonData d{ov::Glyph{}, add, std::nullopt, false, true, QList<PopupMenuItem>{item}};
  EXPECT_EQ(ov::textOf(d),
            QStringLiteral("IconButtonData(glyph: Glyph(shapes: [], matchTextDirection: false), onPressed: Closure, "
                           "tooltip: null, isLoading: false, isSelected: true, menuItems: [PopupMenuItem(label: "
                           "Remove, glyph: null, onPressed: null, destructive: true, subItems: [], section: false)])"));
}

}  // namespace
}  // namespace tavik
