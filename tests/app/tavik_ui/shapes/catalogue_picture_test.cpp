#include "app/tavik_ui/shapes/material_shapes.h"
#include "app/tavik_ui/shapes/morph.h"
#include "app/tavik_ui/shapes/shape_painter.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <numbers>

namespace tavik {
namespace {

constexpr int kCell = 64;

// The catalogue in a row, then the circle-to-cookie morph halfway and a turned clover.
QImage renderCatalogue() {
  const std::vector<const RoundedPolygon*> shapes = {
      &MaterialShapes::circle(),        &MaterialShapes::cookie6Sided(), &MaterialShapes::cookie9Sided(),
      &MaterialShapes::cookie12Sided(), &MaterialShapes::clover4Leaf(),  &MaterialShapes::roundedSquare()};
  std::vector<QPainterPath> paths;
  for (const auto* s : shapes) paths.push_back(s->toPath());
  paths.push_back(Morph(MaterialShapes::circle(), MaterialShapes::cookie9Sided()).toPath(0.5));
  paths.push_back(MaterialShapes::clover4Leaf().toPath());

  QImage image(kCell * int(paths.size()), kCell, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  tk::PainterCanvas canvas(&painter, QRectF(image.rect()));
  for (size_t i = 0; i < paths.size(); ++i) {
    canvas.save();
    canvas.translate(double(i) * kCell + 4, 4);
    const double turn = i + 1 == paths.size() ? std::numbers::pi / 8 : 0;
    ShapePainter(&paths[i], QColor(0x65, 0x55, 0x8F), turn).paint(canvas, QSizeF(kCell - 8, kCell - 8));
    canvas.restore();
  }
  painter.end();
  return image.convertToFormat(QImage::Format_ARGB32);
}

TEST(ShapeCataloguePictureTest, MatchesReference) {
  const QImage actual = renderCatalogue();
  const QString referencePath = QStringLiteral(OV_TEST_SOURCE_DIR "/shape_catalogue.png");
  if (qEnvironmentVariableIsSet("OV_UPDATE_REFERENCE")) {
    ASSERT_TRUE(actual.save(referencePath));
  }
  const QImage reference = QImage(referencePath).convertToFormat(QImage::Format_ARGB32);
  ASSERT_FALSE(reference.isNull()) << "missing " << referencePath.toStdString();

  int worst = 0;
  if (reference.size() == actual.size())
    for (int y = 0; y < actual.height(); ++y)
      for (int x = 0; x < actual.width(); ++x) {
        const QRgb a = actual.pixel(x, y), r = reference.pixel(x, y);
        worst = std::max({worst, std::abs(qRed(a) - qRed(r)), std::abs(qGreen(a) - qGreen(r)),
                          std::abs(qBlue(a) - qBlue(r))});
      }
  // Anti-aliasing may move an edge pixel by a few levels; a wrong shape moves it by far more.
  const bool same = reference.size() == actual.size() && worst <= 8;
  if (!same) actual.save(QStringLiteral(OV_TEST_BINARY_DIR "/shape_catalogue.actual.png"));
  EXPECT_TRUE(same) << "worst channel difference " << worst << "; actual written to " OV_TEST_BINARY_DIR;
}

TEST(ShapePainterTest, RepaintOnlyWhenSomethingChanged) {
  const QPainterPath a = MaterialShapes::circle().toPath(), b = a;
  const ShapePainter p(&a, Qt::red);
  EXPECT_FALSE(ShapePainter(&a, Qt::red).shouldRepaint(p));
  EXPECT_TRUE(ShapePainter(&b, Qt::red).shouldRepaint(p));
  EXPECT_TRUE(ShapePainter(&a, Qt::blue).shouldRepaint(p));
  EXPECT_TRUE(ShapePainter(&a, Qt::red, 0.1).shouldRepaint(p));
}

// A badge of side 48 maps the unit square onto its box; a quarter turn keeps a symmetric shape.
TEST(ShapePainterTest, MapsTheUnitSquareOntoTheBox) {
  const QPainterPath path = MaterialShapes::roundedSquare().toPath();
  for (double turn : {0.0, std::numbers::pi / 2}) {
    QImage image(48, 48, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    tk::PainterCanvas canvas(&painter, QRectF(image.rect()));
    ShapePainter(&path, Qt::black, turn).paint(canvas, QSizeF(48, 48));
    painter.end();
    EXPECT_EQ(image.pixel(24, 24), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(1, 24), qRgb(255, 255, 255));  // outside 0.05 · 48
    EXPECT_EQ(image.pixel(4, 24), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(1, 1), qRgb(255, 255, 255));   // rounded corner
  }
}

}  // namespace
}  // namespace tavik
