#pragma once
// What the kit gives the selection machinery besides the highlight colour: the drag handles at
// the ends of a selection. Pointer platforms show none (a mouse selects by dragging); touch
// platforms get a round knob on a thin stem. Neither builds a toolbar: the toolbar is always
// the kit's context menu.

#include "toolkit/foundation/target_platform.h"
#include "toolkit/rendering/proxy_box.h"
#include "toolkit/widgets/component.h"
#include "toolkit/widgets/text_selection_handles.h"

#include <QColor>

namespace tavik {

// The toolkit's editable text places the handles and drags them; the kit gives their look.
using TextSelectionHandleType = tk::TextSelectionHandleType;
using TextSelectionControls = tk::TextSelectionControls;

// Touch platforms (Android, iOS, Fuchsia): the touch handles; desktop ones: handles of 0 by 0.
const TextSelectionControls* textSelectionControlsFor(tk::TargetPlatform platform);

// The touch handle in a 16.5 wide box: a shadow 2 below the knob, a 2-wide stem from the knob's
// centre to 1 above the box's bottom, and the knob of radius 8.25 at the top.
class HandlePainter final : public tk::CustomPainter {
 public:
  explicit HandlePainter(QColor color) : color(color) {}
  QColor color;
  void paint(tk::Canvas& canvas, QSizeF size) override;
  bool shouldRepaint(const tk::CustomPainter& old) const override { return static_cast<const HandlePainter&>(old).color != color; }

  static constexpr double kKnobRadius = 8.25;
  static constexpr double kWidth = 2 * kKnobRadius;
  static constexpr double kExtraHeight = 13.5;  // the box is this much taller than the line
};

}  // namespace tavik
