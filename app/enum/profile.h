#pragma once

// Profiles.
// Each is stored and sent by its wire name (EnumTraits::entries[i].wire); its values stand in
// declared order, which lists offered in the UI and the order of written keys rely on.

#include "app/common/record.h"

namespace ov {

// Where a profile comes from.
enum class ProfileType { file, url, custom };

template <>
struct EnumTraits<ProfileType> {
  static constexpr std::string_view typeName = "ProfileType";
  static constexpr std::array<EnumEntry<ProfileType>, 3> entries{{
      {ProfileType::file, "file", "file"},
      {ProfileType::url, "url", "url"},
      {ProfileType::custom, "custom", "custom"}}};
};

}  // namespace ov
