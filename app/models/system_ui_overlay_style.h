#pragma once

// The style of the system bars drawn over the app's window. Colours are ARGB values; a field
// that is not set leaves the platform's own choice. Desktop windows have no such bars, so the
// style is carried for the screens that set it and read by nothing else.

#include <optional>

#include "app/common/record.h"

namespace ov {

// The platform's light or dark appearance.
enum class Brightness { light, dark };

template <>
struct EnumTraits<Brightness> {
  static constexpr std::string_view typeName = "Brightness";
  static constexpr std::array<EnumEntry<Brightness>, 2> entries{
      {{Brightness::light, "light", "light"}, {Brightness::dark, "dark", "dark"}}};
};

struct SystemUiOverlayStyle {
  std::optional<qint64> statusBarColor;
  std::optional<Brightness> statusBarIconBrightness;
  std::optional<qint64> navigationBarColor;
  std::optional<Brightness> navigationBarIconBrightness;

  OV_RECORD(SystemUiOverlayStyle,
            field("statusBarColor", &SystemUiOverlayStyle::statusBarColor, kNoJson),
            field("statusBarIconBrightness", &SystemUiOverlayStyle::statusBarIconBrightness, kNoJson),
            field("navigationBarColor", &SystemUiOverlayStyle::navigationBarColor, kNoJson),
            field("navigationBarIconBrightness", &SystemUiOverlayStyle::navigationBarIconBrightness, kNoJson))
};

}  // namespace ov
