// The card's shadow painter: under an opaque card the hidden interior gets no shadow paint, under
// a translucent one the shadows cover the whole area; both paint the edges and what lies below.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "app/features/dashboard/ui/card_shadow_painter.h"
#include "app/features/dashboard/ui/dashboard_style.h"
#include "app/tavik_ui/shapes/motion.h"
#include "toolkit/painting/canvas.h"

namespace ov {
namespace {

constexpr QPointF kOrigin(60, 60);
constexpr QSizeF kCard(300, 200);

// The painter's shadows alone, the card at kOrigin on a transparent image.
QImage paintShadows(CardShadowPainter& painter) {
  QImage image(420, 380, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter qp(&image);
    tk::PainterCanvas canvas(&qp, QRectF(image.rect()));
    canvas.translate(kOrigin.x(), kOrigin.y());
    painter.paint(canvas, kCard);
  }
  return image;
}

int alphaAt(const QImage& image, QPointF cardPoint) {
  return qAlpha(image.pixel((kOrigin + cardPoint).toPoint()));
}

TEST(CardShadowPainter, AnOpaqueCardLeavesItsInteriorUnpainted) {
  CardShadowPainter painter(tavik::AppShape::all(32), &DashboardShadows::e1(tk::Brightness::dark), true,
                            tk::TextDirection::ltr);
  const QImage image = paintShadows(painter);
  EXPECT_EQ(alphaAt(image, {150, 100}), 0) << "the middle";
  EXPECT_EQ(alphaAt(image, {150, 10}), 0) << "inside, near the top edge";
  EXPECT_EQ(alphaAt(image, {10, 100}), 0) << "inside, near the left edge";
  EXPECT_GT(alphaAt(image, {150, 0.2}), 0) << "the 1-pixel band along the top";
  EXPECT_GT(alphaAt(image, {4, 4}), 0) << "a corner region";
  EXPECT_GT(alphaAt(image, {150, 210}), 0) << "below the card, where the shadow falls";
}

TEST(CardShadowPainter, ATranslucentCardGetsShadowUnderItsWholeArea) {
  CardShadowPainter painter(tavik::AppShape::all(32), &DashboardShadows::e1(tk::Brightness::dark), false,
                            tk::TextDirection::ltr);
  const QImage image = paintShadows(painter);
  EXPECT_GT(alphaAt(image, {150, 100}), 0);
  EXPECT_GT(alphaAt(image, {150, 210}), 0);
}

TEST(CardShadowPainter, RepaintsOnlyWhenAnInputChanges) {
  const auto shape = tavik::AppShape::all(32);
  const auto* light = &DashboardShadows::e1(tk::Brightness::light);
  const CardShadowPainter base(shape, light, true, tk::TextDirection::ltr);
  EXPECT_FALSE(CardShadowPainter(shape, light, true, tk::TextDirection::ltr).shouldRepaint(base));
  // Each build of a card makes its shape anew: an equal one keeps the painted shadows.
  EXPECT_FALSE(CardShadowPainter(tavik::AppShape::all(32), light, true, tk::TextDirection::ltr).shouldRepaint(base));
  EXPECT_TRUE(CardShadowPainter(tavik::AppShape::all(34), light, true, tk::TextDirection::ltr).shouldRepaint(base));
  EXPECT_TRUE(CardShadowPainter(shape, &DashboardShadows::e2(tk::Brightness::light), true, tk::TextDirection::ltr)
                  .shouldRepaint(base));
  EXPECT_TRUE(CardShadowPainter(shape, light, false, tk::TextDirection::ltr).shouldRepaint(base));
  EXPECT_TRUE(CardShadowPainter(shape, light, true, tk::TextDirection::rtl).shouldRepaint(base));
}

}  // namespace
}  // namespace ov
