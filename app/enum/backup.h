#pragma once

// Restoring a backup.
// Each is stored and sent by its wire name (EnumTraits::entries[i].wire); its values stand in
// declared order, which lists offered in the UI and the order of written keys rely on.

#include "app/common/record.h"

namespace ov {

// How a restored backup is applied.
enum class RestoreStrategy { compatible, override };

// What a restore brings back.
enum class RestoreOption { all, onlyProfiles };

template <>
struct EnumTraits<RestoreStrategy> {
  static constexpr std::string_view typeName = "RestoreStrategy";
  static constexpr std::array<EnumEntry<RestoreStrategy>, 2> entries{{
      {RestoreStrategy::compatible, "compatible", "compatible"},
      {RestoreStrategy::override, "override", "override"}}};
};

template <>
struct EnumTraits<RestoreOption> {
  static constexpr std::string_view typeName = "RestoreOption";
  static constexpr std::array<EnumEntry<RestoreOption>, 2> entries{{
      {RestoreOption::all, "all", "all"},
      {RestoreOption::onlyProfiles, "onlyProfiles", "onlyProfiles"}}};
};

}  // namespace ov
