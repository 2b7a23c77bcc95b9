#pragma once

// How the proxies page shows groups and proxies.
// Each is stored and sent by its wire name (EnumTraits::entries[i].wire); its values stand in
// declared order, which lists offered in the UI and the order of written keys rely on.

#include "app/common/record.h"

namespace ov {

// How the proxies page shows groups.
enum class ProxiesType { tab, list };

// The density of the proxies page.
enum class ProxiesLayout { loose, standard, tight };

// Size of a proxy card.
enum class ProxyCardType { loose, standard, compact };

// The order of proxies in a group.
enum class ProxiesSortType { none, delay, name };

// How the proxies page shows icons.
enum class ProxiesIconStyle { filled, plain, hidden };

template <>
struct EnumTraits<ProxiesType> {
  static constexpr std::string_view typeName = "ProxiesType";
  static constexpr std::array<EnumEntry<ProxiesType>, 2> entries{{
      {ProxiesType::tab, "tab", "tab"},
      {ProxiesType::list, "list", "list"}}};
};

template <>
struct EnumTraits<ProxiesLayout> {
  static constexpr std::string_view typeName = "ProxiesLayout";
  static constexpr std::array<EnumEntry<ProxiesLayout>, 3> entries{{
      {ProxiesLayout::loose, "loose", "loose"},
      {ProxiesLayout::standard, "standard", "standard"},
      {ProxiesLayout::tight, "tight", "tight"}}};
};

template <>
struct EnumTraits<ProxyCardType> {
  static constexpr std::string_view typeName = "ProxyCardType";
  static constexpr std::array<EnumEntry<ProxyCardType>, 3> entries{{
      {ProxyCardType::loose, "loose", "loose"},
      {ProxyCardType::standard, "standard", "standard"},
      {ProxyCardType::compact, "compact", "compact"}}};
};

template <>
struct EnumTraits<ProxiesSortType> {
  static constexpr std::string_view typeName = "ProxiesSortType";
  static constexpr std::array<EnumEntry<ProxiesSortType>, 3> entries{{
      {ProxiesSortType::none, "none", "none"},
      {ProxiesSortType::delay, "delay", "delay"},
      {ProxiesSortType::name, "name", "name"}}};
};

template <>
struct EnumTraits<ProxiesIconStyle> {
  static constexpr std::string_view typeName = "ProxiesIconStyle";
  static constexpr std::array<EnumEntry<ProxiesIconStyle>, 3> entries{{
      {ProxiesIconStyle::filled, "filled", "filled"},
      {ProxiesIconStyle::plain, "plain", "plain"},
      {ProxiesIconStyle::hidden, "hidden", "hidden"}}};
};

}  // namespace ov
