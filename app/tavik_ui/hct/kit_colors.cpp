/*
 * Works on colours that already exist: sets alpha steps, moves a colour along the HCT tone axis,
 * prints it as hex and derives extra colours for a scheme. The success and warning getters pick a
 * tone by brightness from palettes built once from two fixed seeds. The pure black variant first
 * measures the surface tone, then moves the containers down by that amount.
 */
#include "app/tavik_ui/hct/kit_colors.h"

#include "app/tavik_ui/hct/hct.h"
#include "app/tavik_ui/hct/tonal_palette.h"

#include <algorithm>

namespace tavik {

namespace ColorExtension {

namespace {
QColor withAlpha(const QColor& c, double alpha) {
  QColor out = c;
  out.setAlphaF(float(alpha));
  return out;
}
}  // namespace

QColor opacity0(const QColor& c) { return withAlpha(c, 0); }
QColor opacity10(const QColor& c) { return withAlpha(c, 0.10); }
QColor opacity12(const QColor& c) { return withAlpha(c, 0.12); }
QColor opacity15(const QColor& c) { return withAlpha(c, 0.15); }
QColor opacity30(const QColor& c) { return withAlpha(c, 0.30); }
QColor opacity38(const QColor& c) { return withAlpha(c, 0.38); }
QColor opacity50(const QColor& c) { return withAlpha(c, 0.50); }
QColor opacity60(const QColor& c) { return withAlpha(c, 0.60); }
QColor opacity80(const QColor& c) { return withAlpha(c, 0.80); }

double tone(const QColor& c) { return Hct::fromInt(c.rgba()).tone(); }

// Hue and chroma are requested unchanged, but tones near 0 or 100 hold little chroma, so the
// result can be greyer and shifting back need not restore the colour. Tone 3 with delta -6 clamps
// to 0, black.
QColor shiftTone(const QColor& c, double delta) {
  const Hct h = Hct::fromInt(c.rgba());
  return QColor::fromRgba(Hct::from(h.hue(), h.chroma(), std::clamp(h.tone() + delta, 0.0, 100.0)).argb());
}

// Width 2 with a '0' fill keeps each channel at two digits: 255, 152, 0 gives #FF9800, where an
// unpadded 0 would shorten the string.
QString hex(const QColor& c) {
  return QStringLiteral("#%1%2%3")
      .arg(c.red(), 2, 16, QLatin1Char('0'))
      .arg(c.green(), 2, 16, QLatin1Char('0'))
      .arg(c.blue(), 2, 16, QLatin1Char('0'))
      .toUpper();
}

}  // namespace ColorExtension

namespace ColorSchemeExtension {

namespace {

const TonalPalette& _successPalette() {
  static const TonalPalette p = TonalPalette::fromHct(Hct::fromInt(0xFF4CAF50));
  return p;
}
const TonalPalette& _warningPalette() {
  static const TonalPalette p = TonalPalette::fromHct(Hct::fromInt(0xFFFF9800));
  return p;
}
// The cap of 16 mutes the container fill only; the text on it comes from the uncapped palette.
const TonalPalette& _successContainerPalette() {
  static const TonalPalette p(_successPalette().hue(), std::min(_successPalette().chroma(), 16.0));
  return p;
}
const TonalPalette& _warningContainerPalette() {
  static const TonalPalette p(_warningPalette().hue(), std::min(_warningPalette().chroma(), 16.0));
  return p;
}

QColor _toneOf(const ColorScheme& s, const TonalPalette& p, int lightTone, int darkTone) {
  return QColor::fromRgba(p.get(s.brightness == tk::Brightness::dark ? darkTone : lightTone));
}

}  // namespace

// A fill and its text stay 60 tones apart in both modes (40 and 100, 80 and 20, 90 and 30). In HCT
// a gap of 50 is enough for 4.5:1 contrast, so keep at least that when changing one of a pair.
QColor success(const ColorScheme& s) { return _toneOf(s, _successPalette(), 40, 80); }
QColor onSuccess(const ColorScheme& s) { return _toneOf(s, _successPalette(), 100, 20); }
QColor successContainer(const ColorScheme& s) { return _toneOf(s, _successContainerPalette(), 90, 30); }
QColor onSuccessContainer(const ColorScheme& s) { return _toneOf(s, _successPalette(), 30, 90); }
QColor warning(const ColorScheme& s) { return _toneOf(s, _warningPalette(), 40, 80); }
QColor onWarning(const ColorScheme& s) { return _toneOf(s, _warningPalette(), 100, 20); }
QColor warningContainer(const ColorScheme& s) { return _toneOf(s, _warningContainerPalette(), 90, 30); }
QColor onWarningContainer(const ColorScheme& s) { return _toneOf(s, _warningPalette(), 30, 90); }

QColor destructive(const ColorScheme& s) {
  return QColor::fromRgba(s.brightness == tk::Brightness::dark ? 0xFFFF4245 : 0xFFFF383C);
}

QColor alertScrim(const ColorScheme& s) {
  QColor c = s.scrim;
  c.setAlphaF(s.brightness == tk::Brightness::dark ? 0.48f : 0.2f);
  return c;
}

ColorScheme toPureBlack(const ColorScheme& s, bool pureBlack) {
  if (!pureBlack || s.brightness == tk::Brightness::light) return s;
  // With the surface at tone 6, delta is -6: a container at 12 lands on 6 and one at 10 on 4. A
  // scheme already made black has surface tone 0, so its containers stay put.
  const double delta = -ColorExtension::tone(s.surface);
  const QColor black = QColor::fromRgba(0xFF000000);
  using ColorExtension::shiftTone;
  // Designated initialisers must follow the declaration order of the fields they set, so a new
  // entry has to go in its matching place.
  return s.copyWith({.surface = black,
                     .surfaceBright = shiftTone(s.surfaceBright, delta),
                     .surfaceContainer = shiftTone(s.surfaceContainer, delta),
                     .surfaceContainerHigh = shiftTone(s.surfaceContainerHigh, delta),
                     .surfaceContainerHighest = shiftTone(s.surfaceContainerHighest, delta),
                     .surfaceContainerLow = shiftTone(s.surfaceContainerLow, delta),
                     .surfaceContainerLowest = black,
                     .surfaceDim = black});
}

}  // namespace ColorSchemeExtension

}  // namespace tavik
