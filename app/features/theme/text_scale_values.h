#pragma once

// The text scaling section's arithmetic: the value it shows, its percentage label, when its reset
// shows, and the factor the app applies. The app's own scale runs from 0.8 to 1.4 in 12 steps.

#include <QString>

#include <optional>

#include "app/models/theme_props.h"

namespace ov::TextScaleValues {

inline constexpr double kMin = 0.8;
inline constexpr double kMax = 1.4;
inline constexpr int kDivisions = 12;  // steps of 0.05

// A factor within [kMin, kMax]; a factor that is not a number gives 1.0.
double clamped(double factor);

// What the section shows: the value being dragged, else the stored scale while it is enabled,
// else the system's; always within the range.
double shown(const TextScale& stored, double systemScale, std::optional<double> dragged = std::nullopt);

// The shown value as a whole percentage: 1.15 reads "115%".
QString percentLabel(double shownValue);

// The reset shows while the app's own scale is on and differs from 1.0 (not a number differs).
bool offersReset(const TextScale& stored);

// The factor the app hands its root: the stored scale within the range while enabled, else none
// (the root follows the system, clamped to the same range).
std::optional<double> applied(const TextScale& stored);

}  // namespace ov::TextScaleValues
