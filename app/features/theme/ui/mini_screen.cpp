#include "app/features/theme/ui/mini_screen.h"

#include "app/tavik_ui/surface/surface_level.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/widgets/basic.h"

namespace ov {

_MiniGeometry::_MiniGeometry(QSizeF size, bool floatingBar) : size(size) {
  u = size.width() / 20;
  margin = 1.5 * u;
  barHeight = (floatingBar ? 3.2 : 3.6) * u;
  pageBottom = floatingBar ? 0 : barHeight;
  bar = floatingBar ? QRectF(margin, size.height() - margin - barHeight, size.width() - 2 * margin, barHeight)
                    : QRectF(0, size.height() - barHeight, size.width(), barHeight);
}

QRectF _MiniGeometry::page(double shift) const {
  return QRectF(margin + shift, margin, size.width() - 2 * margin, size.height() - pageBottom - margin);
}

MiniScreen::MiniScreen(tavik::ColorScheme colorScheme, bool floatingBar, bool liquidGlass, int page, tk::KeyRef key)
    : tk::StatelessWidget(std::move(key)), colorScheme(std::move(colorScheme)), floatingBar(floatingBar),
      liquidGlass(liquidGlass), page(page) {}

MiniScreenLook MiniScreen::look() const {
  return {colorScheme, floatingBar, liquidGlass, page, previousPage, progress, tabAnimation};
}

tk::WidgetRef MiniScreen::build(tk::BuildContext&) const {
  return tk::make<tk::CustomPaint>(std::make_shared<_MiniScreenPainter>(look()), nullptr, QSizeF());
}

void _MiniScreenPainter::paint(tk::Canvas& canvas, QSizeF size) {
  const _MiniGeometry g(size, look.floatingBar);
  tk::Paint fill;
  fill.color = tavik::SurfaceLevelExt::colorOf(tavik::SurfaceLevel::page, look.colorScheme);
  canvas.drawRect(QRectF(QPointF(), size), fill);
  fill.color = tavik::SurfaceLevelExt::colorOf(tavik::SurfaceLevel::card, look.colorScheme);
  canvas.drawRect(g.bar, fill);
}

bool _MiniScreenPainter::shouldRepaint(const tk::CustomPainter& old) const {
  const auto* o = dynamic_cast<const _MiniScreenPainter*>(&old);
  return !o || !(o->look == look);
}

tk::WidgetRef MiniScreenThumb::build(tk::BuildContext&) const {
  auto screen = tk::make<tk::Positioned>(child);
  screen->left = 0;
  screen->top = kShownHeight - kScreenHeight;
  screen->width = kScreenWidth;
  screen->height = kScreenHeight;
  auto window = tk::make<tk::SizedBox>(kScreenWidth, kShownHeight, tk::make<tk::Stack>(std::vector<tk::WidgetRef>{screen}));
  auto fitted = tk::make<tk::FittedBox>(tk::BoxFit::fill, window);
  auto sized = tk::make<tk::SizedBox>(kScreenWidth * kHeight / kShownHeight, kHeight, fitted);
  return tk::make<tk::ClipShape>(tk::RenderClip::Kind::rrect, sized, tk::BorderRadius::circular(kRadius));
}

tk::WidgetRef MiniSplitScreen::build(tk::BuildContext&) const {
  auto clip = tk::make<tk::ClipShape>(tk::RenderClip::Kind::path, dark);
  clip->clipper = [](QSizeF s) {
    QPainterPath p;
    p.moveTo(0.7 * s.width(), 0);
    p.lineTo(s.width(), 0);
    p.lineTo(s.width(), s.height());
    p.lineTo(0.3 * s.width(), s.height());
    p.closeSubpath();
    return p;
  };
  auto stack = tk::make<tk::Stack>(std::vector<tk::WidgetRef>{light, tk::Positioned::fill(clip)});
  return stack;
}

}  // namespace ov
