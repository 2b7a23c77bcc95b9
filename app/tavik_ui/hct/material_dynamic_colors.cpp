/*
 * Defines the colour roles as rules, not colours: each joins a palette getter, a tone function and
 * options for background, contrast and tone pairing. Small helpers build those parts and a macro
 * wraps each role in a function holding one static object. Roles refer to each other through
 * functions that run only when a tone is resolved for a scheme, which is what lets two roles of a
 * pair name each other.
 */
#include "app/tavik_ui/hct/material_dynamic_colors.h"

#include <algorithm>
#include <cmath>

namespace tavik::MaterialDynamicColors {

namespace {

using S = const DynamicScheme&;
using Opt = DynamicColor::Options;

bool isMono(S s) { return s.variant() == Variant::monochrome; }
bool isContent(S s) { return s.variant() == Variant::content; }

// Plain functions, so a role can store one as its palette getter. The reference belongs to the
// scheme and must not outlive it.
const TonalPalette& primaryP(S s) { return s.primaryPalette(); }
const TonalPalette& secondaryP(S s) { return s.secondaryPalette(); }
const TonalPalette& tertiaryP(S s) { return s.tertiaryPalette(); }
const TonalPalette& neutralP(S s) { return s.neutralPalette(); }
const TonalPalette& neutralVariantP(S s) { return s.neutralVariantPalette(); }
const TonalPalette& errorP(S s) { return s.errorPalette(); }

DynamicColor::ToneFn ld(double light, double dark) {
  return [=](S s) { return s.isDark() ? dark : light; };
}

// Light / dark tones with the monochrome variant's own pair.
DynamicColor::ToneFn ldMono(double light, double dark, double monoLight, double monoDark) {
  return [=](S s) {
    if (isMono(s)) return s.isDark() ? monoDark : monoLight;
    return s.isDark() ? dark : light;
  };
}

const DynamicColor* highest(S s) { return &highestSurface(s); }

// Turns a role's accessor into a callback that takes a scheme. Role() runs when the callback does,
// so naming a role here does not construct it.
template <const DynamicColor& (*Role)()>
const DynamicColor* role(S) {
  return &Role();
}

Opt background() {
  Opt o;
  o.isBackground = true;
  return o;
}

Opt on(DynamicColor::RoleFn bg, double contrast, DynamicColor::RoleFn second = {}) {
  Opt o;
  o.background = std::move(bg);
  o.secondBackground = std::move(second);
  o.contrast = contrast;
  return o;
}

// Fixed fills keep their tones in light and dark, and the same text may lie on either the dim or
// the normal one, so both are given as backgrounds.
Opt onFixed(DynamicColor::RoleFn dim, DynamicColor::RoleFn fixed, double contrast) {
  return on(std::move(dim), contrast, std::move(fixed));
}

// Both roles of a pair must pass the same A, B, polarity and stayTogether, since each resolves its
// own tone from its own copy of the rule; only the contrast differs. The gap asked for is 10
// tones: a light content scheme with source tone 45 starts its container at 45 and primary at 40,
// which is too close.
template <const DynamicColor& (*A)(), const DynamicColor& (*B)()>
Opt paired(double contrast, TonePolarity polarity, bool stayTogether) {
  Opt o = on(highest, contrast);
  o.isBackground = true;
  // A() and B() must stay inside the lambda. One of them is the role being built, and calling it
  // now would re-enter the initialisation of its own static.
  o.toneDeltaPair = [=](S) { return ToneDeltaPair{&A(), &B(), 10.0, polarity, stayTogether}; };
  return o;
}

// The tone from `tone` downwards (or upwards) at which the palette first gives about `chroma`.
double findDesiredChromaByTone(double hue, double chroma, double tone, bool byDecreasingTone) {
  // Steps one tone at a time until the chroma is reached, comes within 0.4 or starts to fall. If
  // 30 is wanted and tones 90, 89 and 88 give 24, 27 and 29.8, the walk ends at 88. The tone
  // returned is the last one tried.
  double answer = tone;
  Hct closest = Hct::from(hue, chroma, tone);
  if (closest.chroma() < chroma) {
    double chromaPeak = closest.chroma();
    while (closest.chroma() < chroma) {
      answer += byDecreasingTone ? -1.0 : 1.0;
      const Hct potential = Hct::from(hue, chroma, answer);
      // Chroma rises to one peak along the tone axis, so once it drops, further steps would only
      // lose more.
      if (chromaPeak > potential.chroma()) break;
      if (std::fabs(potential.chroma() - chroma) < 0.4) break;
      if (std::fabs(potential.chroma() - chroma) < std::fabs(closest.chroma() - chroma)) closest = potential;
      chromaPeak = std::max(chromaPeak, potential.chroma());
    }
  }
  return answer;
}

}  // namespace

// This is the surface hardest to read on: at 24 the lightest of the dark set below, at 87 the
// darkest of the light set. Text that has enough contrast here has it on the other surfaces of
// that set too.
const DynamicColor& highestSurface(S s) { return s.isDark() ? surfaceBright() : surfaceDim(); }

// Arguments are palette getter, tone function and options. They are variadic so that commas inside
// lambdas and template lists pass through. The static gives each role one lasting address, which
// the pairs and background callbacks point to.
#define OV_ROLE(name, ...)                      \
  const DynamicColor& name() {                  \
    static const DynamicColor color(__VA_ARGS__); \
    return color;                               \
  }

// From Low to Highest the containers darken in light schemes (96, 94, 92, 90) and lighten in dark
// ones (10, 12, 17, 22), moving away from the surface either way.
OV_ROLE(surface, neutralP, ld(98, 6), background())
OV_ROLE(surfaceDim, neutralP, ld(87, 6), background())
OV_ROLE(surfaceBright, neutralP, ld(98, 24), background())
OV_ROLE(surfaceContainerLowest, neutralP, ld(100, 4), background())
OV_ROLE(surfaceContainerLow, neutralP, ld(96, 10), background())
OV_ROLE(surfaceContainer, neutralP, ld(94, 12), background())
OV_ROLE(surfaceContainerHigh, neutralP, ld(92, 17), background())
OV_ROLE(surfaceContainerHighest, neutralP, ld(90, 22), background())
OV_ROLE(onSurface, neutralP, ld(10, 90), on(highest, 7))
OV_ROLE(onSurfaceVariant, neutralVariantP, ld(30, 80), on(highest, 4.5))
OV_ROLE(inverseSurface, neutralP, ld(20, 90))
OV_ROLE(inverseOnSurface, neutralP, ld(95, 20), on(role<inverseSurface>, 7))
OV_ROLE(outline, neutralVariantP, ld(50, 60), on(highest, 3))
OV_ROLE(outlineVariant, neutralVariantP, ld(80, 30), on(highest, 1))
OV_ROLE(shadow, neutralP, ld(0, 0))
OV_ROLE(scrim, neutralP, ld(0, 0))

OV_ROLE(primary, primaryP, ldMono(40, 80, 0, 100),
        paired<primaryContainer, primary>(4.5, TonePolarity::nearer, false))
OV_ROLE(onPrimary, primaryP, ldMono(100, 20, 90, 10), on(role<primary>, 7))
OV_ROLE(primaryContainer, primaryP,
        [](S s) {
          // Content schemes start the container at the source's own tone, the same in light and
          // dark.
          if (isContent(s)) return s.sourceColorHct().tone();
          return ldMono(90, 30, 25, 85)(s);
        },
        paired<primaryContainer, primary>(1, TonePolarity::nearer, false))
OV_ROLE(inversePrimary, primaryP, ld(80, 40), on(role<inverseSurface>, 4.5))
OV_ROLE(primaryFixed, primaryP, ldMono(90, 90, 40, 40),
        paired<primaryFixed, primaryFixedDim>(1, TonePolarity::lighter, true))
OV_ROLE(primaryFixedDim, primaryP, ldMono(80, 80, 30, 30),
        paired<primaryFixed, primaryFixedDim>(1, TonePolarity::lighter, true))
OV_ROLE(onPrimaryFixed, primaryP, ldMono(10, 10, 100, 100),
        onFixed(role<primaryFixedDim>, role<primaryFixed>, 7))
OV_ROLE(onPrimaryFixedVariant, primaryP, ldMono(30, 30, 90, 90),
        onFixed(role<primaryFixedDim>, role<primaryFixed>, 4.5))

OV_ROLE(secondary, secondaryP, ld(40, 80),
        paired<secondaryContainer, secondary>(4.5, TonePolarity::nearer, false))
OV_ROLE(onSecondary, secondaryP, ldMono(100, 20, 100, 10), on(role<secondary>, 7))
OV_ROLE(secondaryContainer, secondaryP,
        [](S s) {
          const double initial = s.isDark() ? 30.0 : 90.0;
          // The search heads for the middle tones, where more chroma fits: down from 90 in light
          // schemes, up from 30 in dark ones.
          if (isContent(s))
            return findDesiredChromaByTone(s.secondaryPalette().hue(), s.secondaryPalette().chroma(), initial,
                                           !s.isDark());
          return ldMono(90, 30, 85, 30)(s);
        },
        paired<secondaryContainer, secondary>(1, TonePolarity::nearer, false))
OV_ROLE(onSecondaryContainer, secondaryP,
        [](S s) {
          // The content container's tone depends on its palette, so a fixed text tone could end up
          // too close to it; the text tone is worked out from the container instead.
          if (isContent(s)) return DynamicColor::foregroundTone(secondaryContainer().tone(s), 4.5);
          return ldMono(30, 90, 10, 90)(s);
        },
        on(role<secondaryContainer>, 4.5))
OV_ROLE(secondaryFixed, secondaryP, ldMono(90, 90, 80, 80),
        paired<secondaryFixed, secondaryFixedDim>(1, TonePolarity::lighter, true))
OV_ROLE(secondaryFixedDim, secondaryP, ldMono(80, 80, 70, 70),
        paired<secondaryFixed, secondaryFixedDim>(1, TonePolarity::lighter, true))
OV_ROLE(onSecondaryFixed, secondaryP, ld(10, 10), onFixed(role<secondaryFixedDim>, role<secondaryFixed>, 7))
OV_ROLE(onSecondaryFixedVariant, secondaryP, ldMono(30, 30, 25, 25),
        onFixed(role<secondaryFixedDim>, role<secondaryFixed>, 4.5))

OV_ROLE(tertiary, tertiaryP, ldMono(40, 80, 25, 90),
        paired<tertiaryContainer, tertiary>(4.5, TonePolarity::nearer, false))
OV_ROLE(onTertiary, tertiaryP, ldMono(100, 20, 90, 10), on(role<tertiary>, 7))
OV_ROLE(tertiaryContainer, tertiaryP,
        [](S s) {
          // The source tone is tried on the tertiary hue and may be changed by fixIfDisliked, so
          // this container can differ in tone from primaryContainer's starting point.
          if (isContent(s)) return fixIfDisliked(s.tertiaryPalette().getHct(s.sourceColorHct().tone())).tone();
          return ldMono(90, 30, 49, 60)(s);
        },
        paired<tertiaryContainer, tertiary>(1, TonePolarity::nearer, false))
OV_ROLE(onTertiaryContainer, tertiaryP,
        [](S s) {
          if (isContent(s)) return DynamicColor::foregroundTone(tertiaryContainer().tone(s), 4.5);
          // Monochrome containers are mid tones, 49 and 60, so their text goes to the ends of the
          // scale, 100 and 0.
          return ldMono(30, 90, 100, 0)(s);
        },
        on(role<tertiaryContainer>, 4.5))
OV_ROLE(tertiaryFixed, tertiaryP, ldMono(90, 90, 40, 40),
        paired<tertiaryFixed, tertiaryFixedDim>(1, TonePolarity::lighter, true))
OV_ROLE(tertiaryFixedDim, tertiaryP, ldMono(80, 80, 30, 30),
        paired<tertiaryFixed, tertiaryFixedDim>(1, TonePolarity::lighter, true))
OV_ROLE(onTertiaryFixed, tertiaryP, ldMono(10, 10, 100, 100),
        onFixed(role<tertiaryFixedDim>, role<tertiaryFixed>, 7))
OV_ROLE(onTertiaryFixedVariant, tertiaryP, ldMono(30, 30, 90, 90),
        onFixed(role<tertiaryFixedDim>, role<tertiaryFixed>, 4.5))

OV_ROLE(error, errorP, ld(40, 80), paired<errorContainer, error>(4.5, TonePolarity::nearer, false))
OV_ROLE(onError, errorP, ld(100, 20), on(role<error>, 7))
OV_ROLE(errorContainer, errorP, ld(90, 30), paired<errorContainer, error>(1, TonePolarity::nearer, false))
OV_ROLE(onErrorContainer, errorP, ldMono(30, 90, 10, 90), on(role<errorContainer>, 4.5))

#undef OV_ROLE

}  // namespace tavik::MaterialDynamicColors
