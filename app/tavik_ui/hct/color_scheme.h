#pragma once
#include "toolkit/widgets/media_query.h"

#include <QColor>
#include <array>
#include <cstddef>
#include <optional>

namespace tavik {

// The kit's finished colours for one brightness: the brightness and 46 colours in a fixed order.
// Immutable once built; shared freely between themes.
struct ColorScheme {
  tk::Brightness brightness = tk::Brightness::light;
  QColor primary;
  QColor onPrimary;
  QColor primaryContainer;
  QColor onPrimaryContainer;
  QColor primaryFixed;
  QColor primaryFixedDim;
  QColor onPrimaryFixed;
  QColor onPrimaryFixedVariant;
  QColor secondary;
  QColor onSecondary;
  QColor secondaryContainer;
  QColor onSecondaryContainer;
  QColor secondaryFixed;
  QColor secondaryFixedDim;
  QColor onSecondaryFixed;
  QColor onSecondaryFixedVariant;
  QColor tertiary;
  QColor onTertiary;
  QColor tertiaryContainer;
  QColor onTertiaryContainer;
  QColor tertiaryFixed;
  QColor tertiaryFixedDim;
  QColor onTertiaryFixed;
  QColor onTertiaryFixedVariant;
  QColor error;
  QColor onError;
  QColor errorContainer;
  QColor onErrorContainer;
  QColor surface;
  QColor onSurface;
  QColor surfaceDim;
  QColor surfaceBright;
  QColor surfaceContainerLowest;
  QColor surfaceContainerLow;
  QColor surfaceContainer;
  QColor surfaceContainerHigh;
  QColor surfaceContainerHighest;
  QColor onSurfaceVariant;
  QColor outline;
  QColor outlineVariant;
  QColor shadow;
  QColor scrim;
  QColor inverseSurface;
  QColor inverseOnSurface;
  QColor inversePrimary;
  QColor surfaceTint;

  // The 46 colour fields in their order, for comparison, hashing and interpolation.
  static const std::array<QColor ColorScheme::*, 46>& colorFields();

  // A copy with the eight surface colours replaced and every other field kept.
  struct Surfaces {
    QColor surface, surfaceBright, surfaceContainer, surfaceContainerHigh, surfaceContainerHighest,
        surfaceContainerLow, surfaceContainerLowest, surfaceDim;
  };
  ColorScheme copyWith(const Surfaces& s) const;

  bool operator==(const ColorScheme& other) const;
  size_t hashCode() const;

  // Brightness of `b` from t >= 0.5 (and for NaN), colours interpolated without clamping t; the
  // a copy of `a` when both are the same object.
  static ColorScheme lerp(const ColorScheme& a, const ColorScheme& b, double t);
};

}  // namespace tavik
