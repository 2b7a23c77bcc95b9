#pragma once
// Picture tests compare an offscreen rendering with a PNG kept beside the tests. To regenerate
// the references on purpose (after a deliberate change of the drawing), run the test through
// ctest with OV_UPDATE_REFERENCE=1 (`OV_UPDATE_REFERENCE=1 ctest -R test_app_features_init_error`:
// ctest gives it the offscreen platform and the tests' own fonts), look at the new PNGs, and
// commit them.

#include <QImage>
#include <QString>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

namespace tavik {

// Anti-aliasing may move an edge pixel by a few levels; a wrong shape moves it by far more.
inline constexpr int kReferenceTolerance = 8;

inline void expectMatchesReference(const QImage& rendered, const char* name) {
  const QImage actual = rendered.convertToFormat(QImage::Format_ARGB32);
  const QString referencePath = QStringLiteral(OV_TEST_SOURCE_DIR "/%1.png").arg(QLatin1String(name));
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
                          std::abs(qBlue(a) - qBlue(r)), std::abs(qAlpha(a) - qAlpha(r))});
      }
  const bool same = reference.size() == actual.size() && worst <= kReferenceTolerance;
  const QString actualPath = QStringLiteral(OV_TEST_BINARY_DIR "/%1.actual.png").arg(QLatin1String(name));
  if (!same) actual.save(actualPath);
  EXPECT_TRUE(same) << name << ": worst channel difference " << worst << "; actual written to "
                    << actualPath.toStdString();
}

}  // namespace tavik
