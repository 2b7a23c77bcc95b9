#pragma once

namespace tavik {

// Contrast ratios between tones: (Y of the lighter + 5) / (Y of the darker + 5), Y on 0..100.
namespace Contrast {
// Tones are clamped to 0..100 first; the result is 1..21.
double ratioOfTones(double toneA, double toneB);
double ratioOfYs(double y1, double y2);
// The tone lighter / darker than `tone` by `ratio`, or -1 when no tone reaches it.
double lighter(double tone, double ratio);
double darker(double tone, double ratio);
// As above, but 100 / 0 where no tone reaches the ratio.
double lighterUnsafe(double tone, double ratio);
double darkerUnsafe(double tone, double ratio);
}  // namespace Contrast

}  // namespace tavik
