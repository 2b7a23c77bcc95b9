/*
 * Works out the final tone of a colour role for a scheme and solves it to a colour. getTone starts
 * from the role's wanted tone and moves it until it contrasts enough with the background's own
 * final tone, found by recursion. A role with a tone pair goes through pairTone instead, where
 * both partners are placed together. getHct and getArgb combine the tone with the role's palette.
 * A chain of backgrounds must end at a role that has neither background nor pair, or the recursion
 * does not stop.
 */
#include "app/tavik_ui/hct/dynamic_color.h"

#include "app/tavik_ui/hct/contrast.h"
#include "app/tavik_ui/hct/dynamic_scheme.h"
#include "app/tavik_ui/hct/hct_solver.h"

#include <algorithm>
#include <cmath>

namespace tavik {

DynamicColor::DynamicColor(PaletteFn paletteFn, ToneFn toneFn, Options o)
    : palette(std::move(paletteFn)),
      tone(std::move(toneFn)),
      isBackground(o.isBackground),
      background(std::move(o.background)),
      secondBackground(std::move(o.secondBackground)),
      contrast(o.contrast),
      toneDeltaPair(std::move(o.toneDeltaPair)) {}

Hct DynamicColor::getHct(const DynamicScheme& scheme) const {
  auto it = _hctCache.find(scheme.serial());
  if (it != _hctCache.end()) return it->second;
  const Hct answer = palette(scheme).getHct(getTone(scheme));
  if (_hctCache.size() > 4) _hctCache.clear();
  _hctCache.emplace(scheme.serial(), answer);
  return answer;
}

uint32_t DynamicColor::getArgb(const DynamicScheme& scheme) const {
  const TonalPalette& p = palette(scheme);
  return HctSolver::solveToInt(p.hue(), p.chroma(), getTone(scheme));
}

bool DynamicColor::tonePrefersLightForeground(double tone) { return std::floor(tone + 0.5) < 60.0; }

double DynamicColor::foregroundTone(double bgTone, double ratio) {
  const double lighterTone = Contrast::lighterUnsafe(bgTone, ratio);
  const double darkerTone = Contrast::darkerUnsafe(bgTone, ratio);
  // The Unsafe tones may fall short, so both are measured again. For bgTone 50 and ratio 4.5 the
  // lighter side ends at 100 with only 4.48, while the darker side gives tone 1.44 with 4.54; dark
  // wins although 50 prefers a light foreground.
  const double lighterRatio = Contrast::ratioOfTones(lighterTone, bgTone);
  const double darkerRatio = Contrast::ratioOfTones(darkerTone, bgTone);
  if (tonePrefersLightForeground(bgTone)) {
    const bool negligible =
        std::fabs(lighterRatio - darkerRatio) < 0.1 && lighterRatio < ratio && darkerRatio < ratio;
    return lighterRatio >= ratio || lighterRatio >= darkerRatio || negligible ? lighterTone : darkerTone;
  }
  return darkerRatio >= ratio || darkerRatio >= lighterRatio ? darkerTone : lighterTone;
}

double DynamicColor::pairTone(const DynamicScheme& scheme, const ToneDeltaPair& pair) const {
  // A role with a pair needs a background as well, since calling an empty std::function throws.
  const double bgTone = background(scheme)->getTone(scheme);
  const bool aIsNearer =
      pair.polarity == TonePolarity::nearer || (pair.polarity == TonePolarity::lighter && !scheme.isDark());
  const DynamicColor* nearer = aIsNearer ? pair.roleA : pair.roleB;
  const DynamicColor* farther = aIsNearer ? pair.roleB : pair.roleA;
  // The farther role is the lighter one in a dark scheme and the darker one in a light scheme.
  const double direction = scheme.isDark() ? 1.0 : -1.0;
  const double delta = pair.delta;

  auto contrasted = [&](const DynamicColor* role) {
    // Reads the wanted tone, not getTone, which would come back into pairTone for a role that has
    // this pair and never finish.
    const double t = role->tone(scheme);
    const double c = role->contrast.value_or(1.0);
    return Contrast::ratioOfTones(bgTone, t) < c ? foregroundTone(bgTone, c) : t;
  };
  double n = contrasted(nearer);
  double f = contrasted(farther);

  if ((f - n) * direction < delta) {
    // The farther role gives way first, and the nearer one moves only if the scale ends too soon.
    // In a light scheme with delta 10, n 5 and f 8, f is clamped to 0 and n then becomes 10.
    f = std::clamp(n + delta * direction, 0.0, 100.0);
    if ((f - n) * direction < delta) n = std::clamp(f - delta * direction, 0.0, 100.0);
  }

  // Tones 50..59 are the least legible middle: the nearer moves out to 60 or 49 and the farther
  // keeps its distance.
  auto moveNearerOut = [&] {
    if (direction > 0) {
      n = 60;
      f = std::max(f, n + delta);
    } else {
      n = 49;
      f = std::min(f, n - delta);
    }
  };
  if (50 <= n && n < 60) {
    moveNearerOut();
  } else if (50 <= f && f < 60) {
    // In a dark scheme with delta 10, n 45 and f 55, staying together gives n 60 and f 70;
    // otherwise n stays and f alone becomes 60.
    if (pair.stayTogether) moveNearerOut();
    else f = direction > 0 ? 60 : 49;
  }
  // The pair must name this role as one of its two; for a role in neither place the farther tone
  // would come back.
  return nearer == this ? n : f;
}

double DynamicColor::getTone(const DynamicScheme& scheme) const {
  if (toneDeltaPair) return pairTone(scheme, toneDeltaPair(scheme));

  double answer = tone(scheme);
  if (!background) return answer;

  const double bgTone = background(scheme)->getTone(scheme);
  const double desired = contrast.value_or(1.0);
  if (Contrast::ratioOfTones(bgTone, answer) < desired) answer = foregroundTone(bgTone, desired);
  if (isBackground && 50 <= answer && answer < 60)
    answer = Contrast::ratioOfTones(49, bgTone) >= desired ? 49 : 60;

  if (!secondBackground) return answer;

  const double bg1 = bgTone;
  const double bg2 = secondBackground(scheme)->getTone(scheme);
  const double upper = std::max(bg1, bg2);
  const double lower = std::min(bg1, bg2);
  if (Contrast::ratioOfTones(upper, answer) >= desired && Contrast::ratioOfTones(lower, answer) >= desired)
    return answer;
  // A tone far enough above the lighter background is farther still from the darker one, and the
  // reverse holds for darkOption, so one check against the outer background covers both.
  const double lightOption = Contrast::lighter(upper, desired);
  const double darkOption = Contrast::darker(lower, desired);
  if (tonePrefersLightForeground(bg1) || tonePrefersLightForeground(bg2))
    return lightOption < 0 ? 100 : lightOption;
  const bool hasLight = lightOption != -1, hasDark = darkOption != -1;
  if (hasLight != hasDark) return hasLight ? lightOption : darkOption;
  return darkOption < 0 ? 0 : darkOption;
}

}  // namespace tavik
