#pragma once

// Platforms.
// Each is stored and sent by its wire name (EnumTraits::entries[i].wire); its values stand in
// declared order, which lists offered in the UI and the order of written keys rely on.

#include "app/common/record.h"

namespace ov {

// The platform.
enum class SupportPlatform { Windows, MacOS, Linux, Android };

template <>
struct EnumTraits<SupportPlatform> {
  static constexpr std::string_view typeName = "SupportPlatform";
  static constexpr std::array<EnumEntry<SupportPlatform>, 4> entries{{
      {SupportPlatform::Windows, "Windows", "Windows"},
      {SupportPlatform::MacOS, "MacOS", "MacOS"},
      {SupportPlatform::Linux, "Linux", "Linux"},
      {SupportPlatform::Android, "Android", "Android"}}};
};

// The platform the app presents itself as. The product is built for Windows, and every caller
// (dashboard cards, platform-specific defaults) decides as it would there, so this is always
// Windows, also on this Linux build.
SupportPlatform currentPlatform();
// The system this copy runs on, which decides the rows and texts that exist only on some
// systems (a Windows helper program, a location permission).
SupportPlatform hostPlatform();

}  // namespace ov
