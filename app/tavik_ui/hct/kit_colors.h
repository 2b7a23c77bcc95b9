#pragma once
#include "app/tavik_ui/hct/color_scheme.h"

#include <QColor>
#include <QString>

namespace tavik {

// Press feedback of pressable surfaces.
enum class PressLook { ink, tint, none };

// Colour getters of the kit on a single colour.
namespace ColorExtension {
// Alpha set (not multiplied) to the step.
QColor opacity0(const QColor& c);
QColor opacity10(const QColor& c);
QColor opacity12(const QColor& c);
QColor opacity15(const QColor& c);
QColor opacity30(const QColor& c);
QColor opacity38(const QColor& c);
QColor opacity50(const QColor& c);
QColor opacity60(const QColor& c);
QColor opacity80(const QColor& c);
double tone(const QColor& c);
// Same hue and chroma, tone + delta clamped to 0..100, solved to an opaque colour.
QColor shiftTone(const QColor& c, double delta);
// "#RRGGBB", upper case; alpha is not shown.
QString hex(const QColor& c);
}  // namespace ColorExtension

// Status colours and adjustments on a scheme; the status colours depend on brightness only.
namespace ColorSchemeExtension {
QColor success(const ColorScheme& s);
QColor onSuccess(const ColorScheme& s);
QColor successContainer(const ColorScheme& s);
QColor onSuccessContainer(const ColorScheme& s);
QColor warning(const ColorScheme& s);
QColor onWarning(const ColorScheme& s);
QColor warningContainer(const ColorScheme& s);
QColor onWarningContainer(const ColorScheme& s);
QColor destructive(const ColorScheme& s);
QColor alertScrim(const ColorScheme& s);
// Dark schemes with `pureBlack` get black surfaces, the containers keeping their tone distance.
ColorScheme toPureBlack(const ColorScheme& s, bool pureBlack);
}  // namespace ColorSchemeExtension

}  // namespace tavik
