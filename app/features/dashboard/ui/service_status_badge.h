#pragma once

// One service's badge and the colours of its status, shared by the service status card, its
// sheet and the service manager: the service's mark on a rounded superellipse, with a status dot
// cut into the bottom-right corner.

#include <QColor>
#include <QImage>

#include <optional>

#include "app/features/dashboard/service_status_view.h"
#include "app/tavik_ui/hct/color_scheme.h"
#include "toolkit/rendering/proxy_box.h"
#include "toolkit/widgets/component.h"

namespace ov {

// The service's picture (its asset, ":/" + serviceTargetIcon) drawn `pixels` square with its
// current colour `color`; a null image when the asset does not draw.
QImage servicePicture(ServiceTarget target, int pixels, QColor color);

// The scheme's colour of a tone: on-surface-variant, success, warning or error.
QColor serviceToneColor(ServiceTone tone, const tavik::ColorScheme& scheme);

class _BadgePainter final : public tk::CustomPainter {
 public:
  _BadgePainter(QColor background, double radius, std::optional<QColor> dot, double dotRadius, double gap)
      : background(background), radius(radius), dot(dot), dotRadius(dotRadius), gap(gap) {}
  QColor background;
  double radius;
  std::optional<QColor> dot;
  double dotRadius, gap;
  void paint(tk::Canvas& canvas, QSizeF size) override;
  bool shouldRepaint(const tk::CustomPainter& old) const override;
};

class _ServiceBadge final : public tk::StatelessWidget {
 public:
  _ServiceBadge(ServiceTarget target, double size, double radius, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), target(target), size(size), radius(radius) {}
  ServiceTarget target;
  double size, radius;
  std::optional<QColor> dot;
  bool active = true;  // an inactive service's mark is drawn at 38%
  std::optional<QColor> background;  // none: the raised surface level's colour
  std::optional<QColor> iconColor;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

}  // namespace ov
