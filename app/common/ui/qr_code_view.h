#pragma once

// A text as a QR code: black modules on a white card with rounded corners and a quiet zone of
// four modules; a text too long for any version is shown as selectable centred text instead.

#include "app/common/qr_matrix.h"
#include "toolkit/rendering/proxy_box.h"
#include "toolkit/widgets/component.h"

#include <memory>

namespace ov {

class QrCodeView final : public tk::StatelessWidget {
 public:
  QrCodeView(QString text, double maxWidth, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), text(std::move(text)), maxWidth(maxWidth) {}
  QString text;
  double maxWidth;
  tk::WidgetRef build(tk::BuildContext& context) const override;

  // Whether the text encodes at all.
  static bool fits(const QString& text);
  static constexpr double kRadius = 16;
};

// Every dark module of the matrix as one black path, module side = shorter side / (size + 8).
class _QrPainter final : public tk::CustomPainter {
 public:
  explicit _QrPainter(std::shared_ptr<const QrMatrix> matrix) : matrix(std::move(matrix)) {}
  std::shared_ptr<const QrMatrix> matrix;
  void paint(tk::Canvas& canvas, QSizeF size) override;
  // Only another matrix object repaints.
  bool shouldRepaint(const tk::CustomPainter& old) const override;
};

}  // namespace ov
