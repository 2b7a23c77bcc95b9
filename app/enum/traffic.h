#pragma once

// Traffic amounts.
// Each is stored and sent by its wire name (EnumTraits::entries[i].wire); its values stand in
// declared order, which lists offered in the UI and the order of written keys rely on.

#include "app/common/record.h"

namespace ov {

// The unit of a shown traffic amount.
enum class TrafficUnit { B, KB, MB, GB, TB };

template <>
struct EnumTraits<TrafficUnit> {
  static constexpr std::string_view typeName = "TrafficUnit";
  static constexpr std::array<EnumEntry<TrafficUnit>, 5> entries{{
      {TrafficUnit::B, "B", "B"},
      {TrafficUnit::KB, "KB", "KB"},
      {TrafficUnit::MB, "MB", "MB"},
      {TrafficUnit::GB, "GB", "GB"},
      {TrafficUnit::TB, "TB", "TB"}}};
};

}  // namespace ov
