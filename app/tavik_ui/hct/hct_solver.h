#pragma once
#include <cstdint>

namespace tavik {

// Hue, chroma and tone back to a displayable sRGB colour: the exact answer by Newton steps on
// CAM16 J when one exists, else the most chromatic colour of that hue on the plane of the tone,
// found by bisecting the sRGB cube's boundary along the critical planes of 8-bit sRGB.
namespace HctSolver {
// Hue in degrees (any value), chroma >= 0, L* 0..100. Always opaque.
uint32_t solveToInt(double hueDegrees, double chroma, double lstar);
}  // namespace HctSolver

}  // namespace tavik
