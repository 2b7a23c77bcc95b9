#pragma once

// The pictures of the app's empty states: one glyph per kind of list or pane that can be empty.

#include "app/models/glyph.h"

#include <array>

namespace ov {

enum class NullStatusIllustration {
  data, proxies, profile, scripts, rules, connections, requests, dns, ntp, sniffer, tun, wifi, icons, fonts, error
};

inline constexpr std::array kNullStatusIllustrations{
    NullStatusIllustration::data,     NullStatusIllustration::proxies,     NullStatusIllustration::profile,
    NullStatusIllustration::scripts,  NullStatusIllustration::rules,       NullStatusIllustration::connections,
    NullStatusIllustration::requests, NullStatusIllustration::dns,         NullStatusIllustration::ntp,
    NullStatusIllustration::sniffer,  NullStatusIllustration::tun,         NullStatusIllustration::wifi,
    NullStatusIllustration::icons,    NullStatusIllustration::fonts,       NullStatusIllustration::error};

// Whether the picture tells of a failure (the kit then draws it in its error styling).
bool isError(NullStatusIllustration illustration);
// The picture on the 24 x 24 grid.
Glyph glyphOf(NullStatusIllustration illustration);

}  // namespace ov
