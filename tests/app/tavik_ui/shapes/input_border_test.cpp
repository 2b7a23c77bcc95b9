/*
 * Checks AppInputBorder first as a value (insets, scaling, copying, equality), then as one end of
 * a blend, and last as pixels on an image. Blends are tried both through tk::ShapeBorder::lerp and
 * through the border's own lerpFrom and lerpTo, where a null result means the border can't blend
 * with the other one. Results that come back as the base type are cast down and checked for null
 * before their radius and side are read.
 */
#include "app/tavik_ui/shapes/input_border.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace tavik {
namespace {

// The last number is the stroke alignment: −1 puts the whole width inside the rectangle, which is
// why the insets below equal the full 1.5.
const tk::BorderSide kBlue{QColor(0, 0, 255), 1.5, -1};

TEST(AppInputBorderTest, InsetsAreTheSideWidth) {
  EXPECT_EQ(AppInputBorder(kBlue, tk::BorderRadius::circular(12)).dimensions(), tk::EdgeInsets::all(1.5));
  EXPECT_EQ(AppInputBorder(tk::BorderSide{Qt::black, 0, -1}).dimensions(), tk::EdgeInsets{});
  EXPECT_TRUE(AppInputBorder().isOutline());
}

TEST(AppInputBorderTest, ScaleAndCopy) {
  const AppInputBorder border(kBlue, tk::BorderRadius::circular(12));
  const auto half = std::dynamic_pointer_cast<const AppInputBorder>(border.scale(0.5));
  ASSERT_TRUE(half);
  // Width and radius both shrink by the factor, 1.5 to 0.75 and 12 to 6, while the colour stays.
  EXPECT_DOUBLE_EQ(half->borderSide.width, 0.75);
  EXPECT_EQ(half->borderSide.color, kBlue.color);
  EXPECT_EQ(half->borderRadius, tk::BorderRadius::circular(6));

  const auto rounder = border.copyWith(tk::BorderRadius::circular(20));
  EXPECT_EQ(rounder->borderRadius, tk::BorderRadius::circular(20));
  EXPECT_EQ(rounder->borderSide, kBlue);
  // Each argument of copyWith is optional and an absent one keeps the current value; nullopt skips
  // the radius to reach the side.
  const auto red = border.copyWith(std::nullopt, tk::BorderSide{Qt::red, 2, -1});
  EXPECT_EQ(red->borderRadius, border.borderRadius);
  EXPECT_EQ(red->borderSide.color, QColor(Qt::red));
  EXPECT_TRUE(*border.copyWith() == border);
  EXPECT_FALSE(*red == border);
}

TEST(AppInputBorderTest, Interpolation) {
  const auto a = std::make_shared<AppInputBorder>(tk::BorderSide{Qt::black, 1, -1}, tk::BorderRadius::circular(8));
  const auto b = std::make_shared<AppInputBorder>(tk::BorderSide{Qt::black, 3, -1}, tk::BorderRadius::circular(16));
  const auto mid = std::dynamic_pointer_cast<const AppInputBorder>(tk::ShapeBorder::lerp(a, b, 0.5));
  ASSERT_TRUE(mid);
  // Halfway between widths 1 and 3, and below between radii 8 and 16.
  EXPECT_DOUBLE_EQ(mid->borderSide.width, 2);
  EXPECT_EQ(mid->borderRadius, tk::BorderRadius::circular(12));

  // From none: this border scaled by t; towards none: scaled by 1 − t.
  const auto grown = std::dynamic_pointer_cast<const AppInputBorder>(b->lerpFrom(nullptr, 0.25));
  ASSERT_TRUE(grown);
  // b is 3 wide, and a quarter of that is 0.75.
  EXPECT_DOUBLE_EQ(grown->borderSide.width, 0.75);
  const auto shrunk = std::dynamic_pointer_cast<const AppInputBorder>(b->lerpTo(nullptr, 0.25));
  ASSERT_TRUE(shrunk);
  // At t = 0.25 three quarters remain: 16 · 0.75 = 12.
  EXPECT_EQ(shrunk->borderRadius, tk::BorderRadius::circular(12));

  // Another kind of border: no answer either way, so the blend jumps at the middle.
  const auto other = std::make_shared<tk::RoundedSuperellipseBorder>(tk::BorderRadius::circular(4));
  EXPECT_EQ(a->lerpFrom(other.get(), 0.5), nullptr);
  EXPECT_EQ(a->lerpTo(other.get(), 0.5), nullptr);
  // These compare pointers: the blend hands back the very border it was given, a before the middle
  // and other after it.
  EXPECT_EQ(tk::ShapeBorder::lerp(a, other, 0.4), a);
  EXPECT_EQ(tk::ShapeBorder::lerp(a, other, 0.6), other);
}

// The outline is stroked inside the rectangle as a superellipse; the interior fills the same shape.
TEST(AppInputBorderTest, PaintsTheSuperellipseOutlineAndInterior) {
  const AppInputBorder border(tk::BorderSide{QColor(0, 0, 255), 2, -1}, tk::BorderRadius::circular(12));
  QImage image(80, 40, QImage::Format_ARGB32);
  image.fill(Qt::white);
  {
    // The inner scope destroys the painter, and so finishes the drawing, before the pixels are
    // read.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    tk::PainterCanvas canvas(&painter, QRectF(image.rect()));
    // The interior goes first. It fills the same shape up to its edge, so drawn second it would
    // cover the blue stroke.
    border.paintInterior(canvas, QRectF(0, 0, 80, 40), tk::Paint::ofColor(QColor(255, 0, 0)));
    border.paint(canvas, QRectF(0, 0, 80, 40));
  }
  EXPECT_EQ(image.pixel(40, 0), qRgb(0, 0, 255));   // top edge, inside alignment
  EXPECT_EQ(image.pixel(40, 1), qRgb(0, 0, 255));
  // The stroke is 2 wide and takes rows 0 and 1, so row 3 shows the fill alone.
  EXPECT_EQ(image.pixel(40, 3), qRgb(255, 0, 0));   // interior
  EXPECT_EQ(image.pixel(0, 20), qRgb(0, 0, 255));   // left edge
  EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255));  // the corner stays clear
  EXPECT_EQ(image.pixel(79, 39), qRgb(255, 255, 255));
}

}  // namespace
}  // namespace tavik
