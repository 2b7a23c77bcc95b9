/*
 * Maps a record's tone to a matching pair of text and background colours. The overloads taking a
 * scheme hold the mapping; those taking a context look up the theme and raised surface level and
 * pass them on.
 */
#include "app/tavik_ui/surface/record_tone_colors.h"

#include "app/tavik_ui/hct/kit_colors.h"
#include "app/tavik_ui/theme/theme_data.h"

namespace tavik::RecordToneExt {

QColor labelColor(ov::RecordTone tone, const ColorScheme& s) {
  switch (tone) {
    case ov::RecordTone::neutral: return s.onSurface;
    case ov::RecordTone::success: return ColorSchemeExtension::onSuccessContainer(s);
    case ov::RecordTone::warning: return ColorSchemeExtension::onWarningContainer(s);
    case ov::RecordTone::error: return s.onErrorContainer;
  }
  // Reached only by a value outside the four tones, which is then coloured like neutral.
  return s.onSurface;
}

QColor labelContainerColor(ov::RecordTone tone, const ColorScheme& s, SurfaceLevel raised) {
  switch (tone) {
    case ov::RecordTone::neutral: return SurfaceLevelExt::colorOf(raised, s);
    case ov::RecordTone::success: return ColorSchemeExtension::successContainer(s);
    case ov::RecordTone::warning: return ColorSchemeExtension::warningContainer(s);
    case ov::RecordTone::error: return s.errorContainer;
  }
  return SurfaceLevelExt::colorOf(raised, s);
}

QColor labelColor(ov::RecordTone tone, tk::BuildContext& context) {
  return labelColor(tone, Theme::of(context)->colorScheme);
}

QColor labelContainerColor(ov::RecordTone tone, tk::BuildContext& context) {
  // The raised level affects just the neutral tone; the other three take their container colour
  // from the scheme alone.
  return labelContainerColor(tone, Theme::of(context)->colorScheme, SurfaceContext::raisedSurfaceLevel(context));
}

}  // namespace tavik::RecordToneExt
