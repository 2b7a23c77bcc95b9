#pragma once
#include "app/tavik_ui/hct/color_utils.h"

namespace tavik {

// The CAM16 viewing conditions of the kit: D65 white, adapting luminance (200/pi)·Y(L* 50)/100,
// background L* 50, average surround, illuminant not discounted. Only the derived values the
// forward model and the solver read are kept.
struct ViewingConditions {
  double n = 0;
  double aw = 0;
  double nbb = 0;
  double ncb = 0;
  double c = 0;
  double nc = 0;
  Vec3 rgbD{};
  double fl = 0;
  double z = 0;

  // Made on first use, never changed.
  static const ViewingConditions& sRgb();

 private:
  static ViewingConditions _make();
};

}  // namespace tavik
