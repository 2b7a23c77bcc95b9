/*
 * Declares the accessors through which a scheme builder reaches the colour roles. A role carries
 * no scheme of its own: the caller passes a DynamicScheme when asking it for a tone or an ARGB
 * value, so one role object serves light, dark and all variants.
 */
#pragma once
#include "app/tavik_ui/hct/dynamic_color.h"
#include "app/tavik_ui/hct/dynamic_scheme.h"

namespace tavik {

// The kit's 44 colour roles, each made on first use and kept for the program's life.
namespace MaterialDynamicColors {
// surfaceBright in a dark scheme, surfaceDim in a light one: the background of most roles.
const DynamicColor& highestSurface(const DynamicScheme& scheme);
const DynamicColor& surface();
const DynamicColor& surfaceDim();
const DynamicColor& surfaceBright();
const DynamicColor& surfaceContainerLowest();
const DynamicColor& surfaceContainerLow();
const DynamicColor& surfaceContainer();
const DynamicColor& surfaceContainerHigh();
const DynamicColor& surfaceContainerHighest();
const DynamicColor& onSurface();
const DynamicColor& onSurfaceVariant();
// The inverse pair flips the mode: the surface starts at tone 20 in light schemes and 90 in dark
// ones.
const DynamicColor& inverseSurface();
const DynamicColor& inverseOnSurface();
const DynamicColor& outline();
const DynamicColor& outlineVariant();
const DynamicColor& shadow();
const DynamicColor& scrim();
const DynamicColor& primary();
const DynamicColor& onPrimary();
const DynamicColor& primaryContainer();
const DynamicColor& inversePrimary();
// Fixed roles start from the same tone in light and dark, 90 here and 80 for the dim one, outside
// monochrome.
const DynamicColor& primaryFixed();
const DynamicColor& primaryFixedDim();
const DynamicColor& onPrimaryFixed();
const DynamicColor& onPrimaryFixedVariant();
const DynamicColor& secondary();
const DynamicColor& onSecondary();
const DynamicColor& secondaryContainer();
const DynamicColor& onSecondaryContainer();
const DynamicColor& secondaryFixed();
const DynamicColor& secondaryFixedDim();
const DynamicColor& onSecondaryFixed();
const DynamicColor& onSecondaryFixedVariant();
const DynamicColor& tertiary();
const DynamicColor& onTertiary();
const DynamicColor& tertiaryContainer();
const DynamicColor& onTertiaryContainer();
const DynamicColor& tertiaryFixed();
const DynamicColor& tertiaryFixedDim();
const DynamicColor& onTertiaryFixed();
const DynamicColor& onTertiaryFixedVariant();
const DynamicColor& error();
const DynamicColor& onError();
const DynamicColor& errorContainer();
const DynamicColor& onErrorContainer();
}  // namespace MaterialDynamicColors

}  // namespace tavik
