#pragma once

// Window layout and navigation.
// Each is stored and sent by its wire name (EnumTraits::entries[i].wire); its values stand in
// declared order, which lists offered in the UI and the order of written keys rely on.

#include "app/common/record.h"

namespace ov {

// The layout class of the window width.
enum class ViewMode { mobile, laptop, desktop };

// Where a navigation entry is shown.
enum class NavigationItemMode { mobile, desktop, more, moreFull };

// The app's pages.
enum class PageLabel { dashboard, proxies, profiles, tools, logs, requests, resources, dns };

template <>
struct EnumTraits<ViewMode> {
  static constexpr std::string_view typeName = "ViewMode";
  static constexpr std::array<EnumEntry<ViewMode>, 3> entries{{
      {ViewMode::mobile, "mobile", "mobile"},
      {ViewMode::laptop, "laptop", "laptop"},
      {ViewMode::desktop, "desktop", "desktop"}}};
};

template <>
struct EnumTraits<NavigationItemMode> {
  static constexpr std::string_view typeName = "NavigationItemMode";
  static constexpr std::array<EnumEntry<NavigationItemMode>, 4> entries{{
      {NavigationItemMode::mobile, "mobile", "mobile"},
      {NavigationItemMode::desktop, "desktop", "desktop"},
      {NavigationItemMode::more, "more", "more"},
      {NavigationItemMode::moreFull, "moreFull", "moreFull"}}};
};

template <>
struct EnumTraits<PageLabel> {
  static constexpr std::string_view typeName = "PageLabel";
  static constexpr std::array<EnumEntry<PageLabel>, 8> entries{{
      {PageLabel::dashboard, "dashboard", "dashboard"},
      {PageLabel::proxies, "proxies", "proxies"},
      {PageLabel::profiles, "profiles", "profiles"},
      {PageLabel::tools, "tools", "tools"},
      {PageLabel::logs, "logs", "logs"},
      {PageLabel::requests, "requests", "requests"},
      {PageLabel::resources, "resources", "resources"},
      {PageLabel::dns, "dns", "dns"}}};
};

}  // namespace ov
