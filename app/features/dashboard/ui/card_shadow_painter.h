#pragma once

#include <vector>

#include "toolkit/painting/decoration.h"
#include "toolkit/painting/shape_border.h"
#include "toolkit/rendering/proxy_box.h"

namespace ov {

// Paints a card's shadows as its shape, one per shadow, moved by the offset and grown by the
// spread. Under an opaque card it leaves out the interior the card hides, so that the large
// blurred shadows cost only the edge band and the corners.
class CardShadowPainter final : public tk::CustomPainter {
 public:
  CardShadowPainter(tk::ShapeBorderRef shape, const std::vector<tk::BoxShadow>* shadows, bool opaque,
                    tk::TextDirection direction);
  void paint(tk::Canvas& canvas, QSizeF size) override;
  // Only another shape, shadow list, opaque flag or direction repaints.
  bool shouldRepaint(const tk::CustomPainter& old) const override;

 private:
  tk::ShapeBorderRef _shape;
  const std::vector<tk::BoxShadow>* _shadows;  // one of the shared lists, never null
  bool _opaque;
  tk::TextDirection _direction;
};

}  // namespace ov
