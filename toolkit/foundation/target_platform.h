#pragma once

namespace tk {

// The platform whose conventions the interface follows (densities, fonts, gestures). Linux is
// `linuxOS` because `linux` is a predefined macro in GNU mode.
enum class TargetPlatform { android, fuchsia, iOS, linuxOS, macOS, windows };

// Desktop platforms get compact densities and shrink-wrapped tap targets.
constexpr bool isDesktopPlatform(TargetPlatform p) {
  return p == TargetPlatform::macOS || p == TargetPlatform::windows || p == TargetPlatform::linuxOS;
}

}  // namespace tk
