/*
 * Draws the catalogue shapes offscreen and checks both the pixels and the rules for reusing paths.
 * A polygon goes through shapePathOf to a shared path, which ShapePainter fills through a canvas
 * wrapped around a QPainter on a QImage. One strip of shapes is compared with a stored reference
 * picture; the other tests probe single pixels, pointer identity and the repaint decision. The
 * painter is ended before the image is converted or read.
 */
#include "app/tavik_ui/shapes/material_shapes.h"
#include "app/tavik_ui/shapes/morph.h"
#include "app/tavik_ui/shapes/shape_painter.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <numbers>

namespace tavik {
namespace {

// Side of one picture cell in pixels. Each shape is drawn 56 wide with a margin of 4 on each side,
// so neighbours don't touch.
constexpr int kCell = 64;

// The catalogue in a row, then the circle-to-cookie morph halfway and a turned clover.
QImage renderCatalogue() {
  const std::vector<RoundedPolygonRef> shapes = {
      MaterialShapes::circle(),        MaterialShapes::cookie6Sided(), MaterialShapes::cookie9Sided(),
      MaterialShapes::cookie12Sided(), MaterialShapes::clover4Leaf(),  MaterialShapes::roundedSquare()};
  std::vector<PathRef> paths;
  for (const auto& s : shapes) paths.push_back(shapePathOf(s));
  // Morph::toPath gives a fresh path rather than a cached one, so it is wrapped in a shared
  // pointer to stand in the same list as the others.
  paths.push_back(std::make_shared<QPainterPath>(Morph(*MaterialShapes::circle(), *MaterialShapes::cookie9Sided()).toPath(0.5)));
  paths.push_back(shapePathOf(MaterialShapes::clover4Leaf()));

  // Six shapes, the morph and the turned clover make eight cells, an image of 512 by 64.
  QImage image(kCell * int(paths.size()), kCell, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  tk::PainterCanvas canvas(&painter, QRectF(image.rect()));
  for (size_t i = 0; i < paths.size(); ++i) {
    canvas.save();
    canvas.translate(double(i) * kCell + 4, 4);
    // Only the last cell is turned, by 22.5°. A quarter turn would bring the four-leaf clover back
    // onto itself and show nothing.
    const double turn = i + 1 == paths.size() ? std::numbers::pi / 8 : 0;
    ShapePainter(paths[i], QColor(0x65, 0x55, 0x8F), turn).paint(canvas, QSizeF(kCell - 8, kCell - 8));
    canvas.restore();
  }
  painter.end();
  return image.convertToFormat(QImage::Format_ARGB32);
}

TEST(ShapeCataloguePictureTest, MatchesReference) { expectMatchesReference(renderCatalogue(), "shape_catalogue"); }

TEST(ShapePainterTest, RepaintOnlyWhenSomethingChanged) {
  const PathRef a = shapePathOf(MaterialShapes::circle());
  // Same outline, different object: the repaint check compares path pointers, not contents, so b
  // counts as a change below.
  const PathRef b = std::make_shared<QPainterPath>(*a);
  const tk::BorderSide side{Qt::black, 2, 0};
  const ShapePainter p(a, Qt::red);
  EXPECT_FALSE(ShapePainter(a, Qt::red).shouldRepaint(p));
  EXPECT_TRUE(ShapePainter(b, Qt::red).shouldRepaint(p));
  EXPECT_TRUE(ShapePainter(a, Qt::blue).shouldRepaint(p));
  EXPECT_TRUE(ShapePainter(a, Qt::red, 0.1).shouldRepaint(p));
  EXPECT_TRUE(ShapePainter(a, Qt::red, 0, side).shouldRepaint(p));
  EXPECT_FALSE(ShapePainter(a, Qt::red, 0, side).shouldRepaint(ShapePainter(a, Qt::red, 0, side)));
}

// One path per polygon object, kept while the object lives; a new object gets its own.
TEST(ShapePainterTest, PathCacheKeysOnTheObject) {
  EXPECT_EQ(shapePathOf(MaterialShapes::cookie9Sided()), shapePathOf(MaterialShapes::cookie9Sided()));
  // Equal geometry at another address. The cache must miss, giving a different path pointer whose
  // contents still match.
  auto copy = std::make_shared<const RoundedPolygon>(*MaterialShapes::cookie9Sided());
  const PathRef first = shapePathOf(copy);
  EXPECT_NE(first, shapePathOf(MaterialShapes::cookie9Sided()));
  EXPECT_EQ(*first, *shapePathOf(MaterialShapes::cookie9Sided()));
  // Frees the polygon while its path is still held by first. The next allocation may land on the
  // same address, and a cache that looked only at the address would then return the cookie's path
  // for a circle.
  copy.reset();
  auto other = std::make_shared<const RoundedPolygon>(*MaterialShapes::circle());
  EXPECT_EQ(*shapePathOf(other), *shapePathOf(MaterialShapes::circle()));
}

// A badge of side 48 maps the unit square onto its box; a quarter turn keeps a symmetric shape.
TEST(ShapePainterTest, MapsTheUnitSquareOntoTheBox) {
  const PathRef path = shapePathOf(MaterialShapes::roundedSquare());
  for (double turn : {0.0, std::numbers::pi / 2}) {
    QImage image(48, 48, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    tk::PainterCanvas canvas(&painter, QRectF(image.rect()));
    ShapePainter(path, Qt::black, turn).paint(canvas, QSizeF(48, 48));
    painter.end();
    EXPECT_EQ(image.pixel(24, 24), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(1, 24), qRgb(255, 255, 255));  // outside 0.05 · 48
    // The side begins at 2.4 pixels, so column 1 is outside and column 4 well inside, at either
    // turn.
    EXPECT_EQ(image.pixel(4, 24), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(1, 1), qRgb(255, 255, 255));   // rounded corner
  }
}

}  // namespace
}  // namespace tavik
