#include "app/features/dashboard/ui/service_status_badge.h"

#include "app/tavik_ui/hct/kit_colors.h"
#include "app/tavik_ui/shapes/motion.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/exclude_semantics.h"
#include "toolkit/widgets/text.h"

namespace ov {

QColor serviceToneColor(ServiceTone tone, const tavik::ColorScheme& scheme) {
  switch (tone) {
    case ServiceTone::plain: return scheme.onSurfaceVariant;
    case ServiceTone::success: return tavik::ColorSchemeExtension::success(scheme);
    case ServiceTone::warning: return tavik::ColorSchemeExtension::warning(scheme);
    case ServiceTone::error: return scheme.error;
  }
  return scheme.onSurfaceVariant;
}

void _BadgePainter::paint(tk::Canvas& canvas, QSizeF size) {
  const QRectF square(QPointF(0, 0), size);
  QPainterPath shape = tavik::AppShape::all(radius)->getOuterPath(square, tk::TextDirection::ltr);
  if (!dot) {
    canvas.drawPath(shape, tk::Paint::ofColor(background));
    return;
  }
  const QPointF centre(size.width() - dotRadius, size.height() - dotRadius);
  QPainterPath notch;
  notch.addEllipse(centre, gap + dotRadius, gap + dotRadius);
  canvas.drawPath(shape.subtracted(notch), tk::Paint::ofColor(background));
  canvas.drawCircle(centre, dotRadius, tk::Paint::ofColor(*dot));
}

bool _BadgePainter::shouldRepaint(const tk::CustomPainter& old) const {
  const auto* o = dynamic_cast<const _BadgePainter*>(&old);
  return !o || o->background != background || o->radius != radius || o->dot != dot || o->dotRadius != dotRadius || o->gap != gap;
}

tk::WidgetRef _ServiceBadge::build(tk::BuildContext& context) const {
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  const QColor fill = background.value_or(tavik::SurfaceLevelExt::colorOf(tavik::SurfaceContext::raisedSurfaceLevel(context), scheme));
  QColor icon = iconColor.value_or(scheme.onSurfaceVariant);
  if (!iconColor && !active) icon.setAlphaF(icon.alphaF() * 0.38f);
  const ServiceBadgeDot geometry = serviceBadgeDotOf(size);
  // The service's mark: its label's first letters, 0.56 of the badge, in the icon colour.
  tk::TextStyle style = tavik::AppTextStyleExt::of(tavik::AppTextStyle::footnote, context, true);
  style.color = icon;
  style.fontSize = 0.56 * size * 0.62;
  const QString label = serviceTargetLabel(target);
  QString mark = label.left(1);
  for (qsizetype i = 1; i < label.size(); ++i)
    if (label[i].isUpper() || label[i] == u'+') {
      mark += label[i];
      break;
    }
  auto text = tk::make<tk::Text>(mark, style);
  text->maxLines = 1;
  auto picture = tk::make<tk::SizedBox>(0.56 * size, 0.56 * size, tk::make<tk::Center>(text));
  return tk::make<tk::ExcludeSemantics>(tk::make<tk::SizedBox>(
      size, size,
      tk::make<tk::CustomPaint>(std::make_shared<_BadgePainter>(fill, radius, dot, geometry.radius, geometry.gap),
                                tk::make<tk::Center>(picture), QSizeF(size, size))));
}

}  // namespace ov
