#pragma once

// The completion popup's arithmetic, in logical pixels: its row extent and detail size from the
// code font, its width from the measured labels and details, which details fit beside their
// labels, and the least scroll that keeps the selected row in view.

#include <QList>

#include <optional>

namespace ov::completion_popup {

inline constexpr double kListPaddingX = 8, kListPaddingY = 6;  // around the rows
inline constexpr double kRowPaddingX = 10;                      // inside a row
inline constexpr double kRowGap = 2;                            // between neighbouring rows
inline constexpr double kDetailGap = 16;                        // between a label and its detail
inline constexpr double kChrome = 2 * kListPaddingX + 2 * kRowPaddingX;  // popup width less content width
inline constexpr double kMinWidth = 160;
inline constexpr double kRadius = 16, kRowRadius = 8, kElevation = 8;
inline constexpr double kDetailScale = 0.85;
inline constexpr double kDefaultFontSize = 14;  // of the details when the code style has none

// Twice the font size plus 4; 32 without a size.
double rowExtent(std::optional<double> fontSize);
// 0.85 of the font size, 14 without one.
double detailFontSize(std::optional<double> fontSize);

// One suggestion as measured: its label's width and, for a non-empty detail, the detail's
// (both rounded up).
struct Measured {
  double label = 0;
  std::optional<double> detail;
  bool operator==(const Measured&) const = default;
};

struct Widths {
  double popup = 0;
  double content = 0;  // what a row holds inside its padding, never below 0
  bool operator==(const Widths&) const = default;
};

// The widest label, or label, gap and detail, plus the chrome, kept between the smaller of 160
// and `available`, and `available`.
Widths widths(const QList<Measured>& suggestions, double available);

// Whether a row shows its detail: it has one and the content exceeds the label by more than
// the gap.
bool showsDetail(const Measured& suggestion, double contentWidth);

// The scroll offset after the selection moved to `index`: the least move that shows the row
// and the list's vertical padding below it; unclamped.
double revealOffset(int index, double rowExtent, double offset, double viewportHeight);

// The list's height for `count` rows with its vertical padding (before the space clamps it).
double listHeight(int count, double rowExtent);

}  // namespace ov::completion_popup
