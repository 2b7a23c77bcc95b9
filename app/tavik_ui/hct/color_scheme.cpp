/*
 * Treats a colour scheme as one value that can be compared, hashed and blended. These operations
 * loop over the single table from colorFields and handle brightness apart, so they agree on which
 * colours count. A colour missing from the table would be ignored by comparison and hash, and
 * would keep its default in lerp.
 */
#include "app/tavik_ui/hct/color_scheme.h"

#include "toolkit/animation/tween.h"

#include <QHash>
#include <cmath>

namespace tavik {

// The array size must match the list: with a larger size the rest would be null member pointers,
// which the loops would dereference. The table is built on first use and shared. Reordering it
// changes hash values but not equality.
const std::array<QColor ColorScheme::*, 46>& ColorScheme::colorFields() {
  static const std::array<QColor ColorScheme::*, 46> fields = {
      &ColorScheme::primary,
      &ColorScheme::onPrimary,
      &ColorScheme::primaryContainer,
      &ColorScheme::onPrimaryContainer,
      &ColorScheme::primaryFixed,
      &ColorScheme::primaryFixedDim,
      &ColorScheme::onPrimaryFixed,
      &ColorScheme::onPrimaryFixedVariant,
      &ColorScheme::secondary,
      &ColorScheme::onSecondary,
      &ColorScheme::secondaryContainer,
      &ColorScheme::onSecondaryContainer,
      &ColorScheme::secondaryFixed,
      &ColorScheme::secondaryFixedDim,
      &ColorScheme::onSecondaryFixed,
      &ColorScheme::onSecondaryFixedVariant,
      &ColorScheme::tertiary,
      &ColorScheme::onTertiary,
      &ColorScheme::tertiaryContainer,
      &ColorScheme::onTertiaryContainer,
      &ColorScheme::tertiaryFixed,
      &ColorScheme::tertiaryFixedDim,
      &ColorScheme::onTertiaryFixed,
      &ColorScheme::onTertiaryFixedVariant,
      &ColorScheme::error,
      &ColorScheme::onError,
      &ColorScheme::errorContainer,
      &ColorScheme::onErrorContainer,
      &ColorScheme::surface,
      &ColorScheme::onSurface,
      &ColorScheme::surfaceDim,
      &ColorScheme::surfaceBright,
      &ColorScheme::surfaceContainerLowest,
      &ColorScheme::surfaceContainerLow,
      &ColorScheme::surfaceContainer,
      &ColorScheme::surfaceContainerHigh,
      &ColorScheme::surfaceContainerHighest,
      &ColorScheme::onSurfaceVariant,
      &ColorScheme::outline,
      &ColorScheme::outlineVariant,
      &ColorScheme::shadow,
      &ColorScheme::scrim,
      &ColorScheme::inverseSurface,
      &ColorScheme::inverseOnSurface,
      &ColorScheme::inversePrimary,
      &ColorScheme::surfaceTint,
  };
  return fields;
}

// Replaces the eight surface levels; the other colours, onSurface and surfaceTint included, stay
// as they were.
ColorScheme ColorScheme::copyWith(const Surfaces& s) const {
  ColorScheme out = *this;
  out.surface = s.surface;
  out.surfaceBright = s.surfaceBright;
  out.surfaceContainer = s.surfaceContainer;
  out.surfaceContainerHigh = s.surfaceContainerHigh;
  out.surfaceContainerHighest = s.surfaceContainerHighest;
  out.surfaceContainerLow = s.surfaceContainerLow;
  out.surfaceContainerLowest = s.surfaceContainerLowest;
  out.surfaceDim = s.surfaceDim;
  return out;
}

bool ColorScheme::operator==(const ColorScheme& other) const {
  if (this == &other) return true;
  if (brightness != other.brightness) return false;
  for (auto field : colorFields())
    if (this->*field != other.*field) return false;
  return true;
}

// Mixes in the same brightness and colours that operator== compares, so equal schemes hash alike.
size_t ColorScheme::hashCode() const {
  size_t seed = qHash(int(brightness));
  for (auto field : colorFields()) seed = qHashMulti(seed, (this->*field).rgba64().operator quint64());
  return seed;
}

ColorScheme ColorScheme::lerp(const ColorScheme& a, const ColorScheme& b, double t) {
  // With the same object at both ends the result is a copy of it, whatever t is.
  if (&a == &b) return a;
  ColorScheme out;
  // Brightness has no values in between, so it switches halfway: 0.49 keeps a's, while 0.5 and NaN
  // take b's.
  out.brightness = t >= 0.5 || std::isnan(t) ? b.brightness : a.brightness;
  for (auto field : colorFields()) out.*field = tk::lerpValue(a.*field, b.*field, t);
  return out;
}

}  // namespace tavik
