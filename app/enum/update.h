#pragma once

// Updates: the self-update channel, and who carries out an update in progress.
// Each is stored and sent by its wire name (EnumTraits::entries[i].wire); its values stand in
// declared order, which lists offered in the UI and the order of written keys rely on.

#include "app/common/record.h"

namespace ov {

// The release channel of the self-update.
enum class UpdateChannel { stable, pre };

// Who carries out an update in progress.
enum class UpdatingScope { core, local };

template <>
struct EnumTraits<UpdateChannel> {
  static constexpr std::string_view typeName = "UpdateChannel";
  static constexpr std::array<EnumEntry<UpdateChannel>, 2> entries{{
      {UpdateChannel::stable, "stable", "stable"},
      {UpdateChannel::pre, "pre", "pre"}}};
};

template <>
struct EnumTraits<UpdatingScope> {
  static constexpr std::string_view typeName = "UpdatingScope";
  static constexpr std::array<EnumEntry<UpdatingScope>, 2> entries{{
      {UpdatingScope::core, "core", "core"},
      {UpdatingScope::local, "local", "local"}}};
};

}  // namespace ov
