/*
 * Draws a service's mark in one colour on a rounded shape, with an optional status dot. The
 * badge's build settles colours and geometry, takes the tinted picture from servicePicture and
 * centres it over what _BadgePainter paints. Pictures come from two function-level caches shared
 * by all badges, one of file bytes and one of finished images; they have no lock, so calls belong
 * on one thread.
 */
#include "app/features/dashboard/ui/service_status_badge.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

#include "app/tavik_ui/hct/kit_colors.h"
#include "app/tavik_ui/shapes/motion.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/exclude_semantics.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/raw_image.h"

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
  // The dot touches the right and bottom edges: in a 40 square with a dot radius of 5 its centre
  // is at (35, 35).
  const QPointF centre(size.width() - dotRadius, size.height() - dotRadius);
  QPainterPath notch;
  // The hole is wider than the dot by the gap. With a radius of 5 and a gap of 2 it has a radius
  // of 7, which leaves a ring 2 wide where whatever lies behind the badge shows through.
  notch.addEllipse(centre, gap + dotRadius, gap + dotRadius);
  canvas.drawPath(shape.subtracted(notch), tk::Paint::ofColor(background));
  canvas.drawCircle(centre, dotRadius, tk::Paint::ofColor(*dot));
}

bool _BadgePainter::shouldRepaint(const tk::CustomPainter& old) const {
  const auto* o = dynamic_cast<const _BadgePainter*>(&old);
  return !o || o->background != background || o->radius != radius || o->dot != dot || o->dotRadius != dotRadius || o->gap != gap;
}

QImage servicePicture(ServiceTarget target, int pixels, QColor color) {
  static QHash<int, QByteArray> bytes;
  auto at = bytes.find(int(target));
  if (at == bytes.end()) {
    QFile file(QStringLiteral(":/") + serviceTargetIcon(target));
    // A file that does not open is stored as empty bytes, so it is not tried again; the renderer
    // is then invalid and the result is a null image.
    at = bytes.insert(int(target), file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
  }
  // Kept by target, size and colour: a few colours of a few sizes each.
  static QHash<QString, QImage> drawn;
  // The colour goes in with its alpha, so a faded mark has its own entry. Target 2 at 28 pixels in
  // opaque black gives "2/28/ff000000".
  const QString key = QString::number(int(target)) + u'/' + QString::number(pixels) + u'/' + QString::number(color.rgba(), 16);
  if (auto hit = drawn.constFind(key); hit != drawn.constEnd()) return *hit;
  QSvgRenderer renderer(*at);
  if (!renderer.isValid() || pixels <= 0) return {};
  QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels. Without the clearing, the tint below, which follows the
  // alpha already there, would colour that too.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter, QRectF(0, 0, pixels, pixels));
  // The picture is one colour, its current colour: what it covers takes `color`.
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(image.rect(), color);
  // The painter has to let go of the image before the cache and the caller share it.
  painter.end();
  // A full cache is emptied at once, and pictures are drawn again when next asked for. Images
  // handed out earlier stay valid, since QImage shares its data by reference count.
  if (drawn.size() >= 256) drawn.clear();
  drawn.insert(key, image);
  return image;
}

tk::WidgetRef _ServiceBadge::build(tk::BuildContext& context) const {
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  const QColor fill = background.value_or(tavik::SurfaceLevelExt::colorOf(tavik::SurfaceContext::raisedSurfaceLevel(context), scheme));
  QColor icon = iconColor.value_or(scheme.onSurfaceVariant);
  // Only the default colour fades, for instance from alpha 1 to 0.38. A given iconColor is used as
  // it is, even for an inactive service.
  if (!iconColor && !active) icon.setAlphaF(icon.alphaF() * 0.38f);
  const ServiceBadgeDot geometry = serviceBadgeDotOf(size);
  // The service's picture, 0.56 of the badge, drawn at the screen's pixels.
  const double extent = 0.56 * size;
  // Rounded up so that the picture is never smaller than its place: a badge of 40 has a mark of
  // 22.4, which at a ratio of 1.5 is 33.6 and becomes 34 pixels.
  const int pixels = int(std::ceil(extent * tk::MediaQuery::devicePixelRatioOf(context)));
  auto picture = tk::make<tk::RawImage>(servicePicture(target, pixels, icon), extent);
  return tk::make<tk::ExcludeSemantics>(tk::make<tk::SizedBox>(
      size, size,
      tk::make<tk::CustomPaint>(std::make_shared<_BadgePainter>(fill, radius, dot, geometry.radius, geometry.gap),
                                tk::make<tk::Center>(picture), QSizeF(size, size))));
}

}  // namespace ov
