#pragma once

// The window's appearance: page animation, glass, theme.
// Each is stored and sent by its wire name (EnumTraits::entries[i].wire); its values stand in
// declared order, which lists offered in the UI and the order of written keys rely on.

#include "app/common/record.h"

namespace ov {

// The page-switch animation.
enum class TabAnimation { slide, fade };

// The glass surface effect level.
enum class LiquidGlassMode { none, standard, ultra };

// The theme's brightness choice (the UI kit's, stored in the theme settings).
enum class ThemeMode { system, light, dark };

// The style of the colour scheme derived from a seed colour (the UI kit's, stored in the theme
// settings).
enum class ColorStyle { vivid, tinted, soft, monochrome };

template <>
struct EnumTraits<TabAnimation> {
  static constexpr std::string_view typeName = "TabAnimation";
  static constexpr std::array<EnumEntry<TabAnimation>, 2> entries{{
      {TabAnimation::slide, "slide", "slide"},
      {TabAnimation::fade, "fade", "fade"}}};
};

template <>
struct EnumTraits<LiquidGlassMode> {
  static constexpr std::string_view typeName = "LiquidGlassMode";
  static constexpr std::array<EnumEntry<LiquidGlassMode>, 3> entries{{
      {LiquidGlassMode::none, "none", "none"},
      {LiquidGlassMode::standard, "standard", "standard"},
      {LiquidGlassMode::ultra, "ultra", "ultra"}}};
};

template <>
struct EnumTraits<ThemeMode> {
  static constexpr std::string_view typeName = "ThemeMode";
  static constexpr std::array<EnumEntry<ThemeMode>, 3> entries{{
      {ThemeMode::system, "system", "system"},
      {ThemeMode::light, "light", "light"},
      {ThemeMode::dark, "dark", "dark"}}};
};

template <>
struct EnumTraits<ColorStyle> {
  static constexpr std::string_view typeName = "ColorStyle";
  static constexpr std::array<EnumEntry<ColorStyle>, 4> entries{{
      {ColorStyle::vivid, "vivid", "vivid"},
      {ColorStyle::tinted, "tinted", "tinted"},
      {ColorStyle::soft, "soft", "soft"},
      {ColorStyle::monochrome, "monochrome", "monochrome"}}};
};

}  // namespace ov
