#pragma once
#include "app/tavik_ui/hct/color_scheme.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/painting/inline_span.h"
#include "toolkit/painting/shape_border.h"
#include "toolkit/rendering/proxy_box.h"
#include "toolkit/widgets/component.h"

#include <optional>

namespace tavik {

// The elevated scheme of a dark scheme: every surface container one step up, the top one a step
// further, the roles outside the ladder moved by the base surface's step. Light schemes come
// back unchanged.
namespace ElevatedSurfaceExt {
ColorScheme elevated(const ColorScheme& scheme);
}
// The theme on its elevated scheme, or the theme itself without one.
namespace AppSurfaceThemeExt {
ThemeDataRef elevated(const ThemeDataRef& theme);
}
// Window chrome's background: surfaceContainerLow in a dark scheme, surfaceContainerHighest in
// a light one.
namespace ChromeSurfaceExt {
QColor chromeSurface(const ColorScheme& scheme);
}

// Paints a shape's own outline over the painted size (a foreground painter).
class ShapeSidePainter final : public tk::CustomPainter {
 public:
  ShapeSidePainter(tk::ShapeBorderRef shape, tk::TextDirection direction = tk::TextDirection::ltr);
  tk::ShapeBorderRef shape;
  tk::TextDirection direction;
  void paint(tk::Canvas& canvas, QSizeF size) override;
  bool shouldRepaint(const tk::CustomPainter& old) const override;
};

// Puts its subtree (a sheet, a popup) on the theme's elevated scheme.
class ElevatedSurfaceTheme final : public tk::StatelessWidget {
 public:
  explicit ElevatedSurfaceTheme(tk::WidgetRef child, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), child(std::move(child)) {}
  tk::WidgetRef child;
  tk::WidgetRef build(tk::BuildContext& context) const override;
  // Whether one encloses `context` (no dependency is registered).
  static bool isIn(tk::BuildContext& context);
};

// The kit's painted background: fill, shape, clip, elevation shadow, outline, default text
// style and hit absorption.
class Surface final : public tk::StatelessWidget {
 public:
  explicit Surface(tk::WidgetRef child, tk::KeyRef key = nullptr) : tk::StatelessWidget(std::move(key)), child(std::move(child)) {}
  std::optional<QColor> color;
  std::shared_ptr<const tk::RoundedSuperellipseBorder> shape;
  tk::Clip clipBehavior = tk::Clip::none;
  double elevation = 0;
  std::optional<QColor> shadowColor;
  std::optional<tk::TextStyle> textStyle;
  // Hits stop at the surface; construction sites set it exactly when they give a colour.
  bool absorbsHits = false;
  tk::WidgetRef child;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// A square well of `size` with a one-line label scaled down to fit.
class InsetWell final : public tk::StatelessWidget {
 public:
  InsetWell(double size, QString label, tk::TextStyle style, tk::EdgeInsets padding = {})
      : size(size), label(std::move(label)), style(std::move(style)), padding(padding) {}
  double size;
  QString label;
  tk::TextStyle style;
  tk::EdgeInsets padding;
  tk::WidgetRef build(tk::BuildContext& context) const override;
  // size / 3 snapped down to 28, 24, 20, 16, 8 or 4, else 0.
  static double radiusFor(double size);
};

}  // namespace tavik
