/*
 * Decodes an image file with Qt, turns it into 8-bit grey and lets ZXing search it for QR codes.
 */
#include "app/manager/qr_code_reader.h"

#include <QImage>
#include <QImageReader>

#include <ZXing/ReadBarcode.h>

#include "app/common/exception.h"
#include "app/l10n/locale.h"

namespace ov {

QStringList readQrCodes(const QString& imagePath) {
  QImageReader reader(imagePath);
  // Applies the orientation stored in the file, as photos often carry one.
  reader.setAutoTransform(true);
  const QImage image = reader.read();
  if (image.isNull())
    throw MessageException(currentAppLocalizations().cannotReadImageTip(imagePath, reader.errorString()));
  const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
  // The view only points into `grey`, which must outlive the search. Qt pads rows to four bytes,
  // so a 101-pixel row takes 104; without the row length the lines would be read skewed.
  const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                              int(grey.bytesPerLine()));
  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormat::QRCode);
  hints.setTryHarder(true);
  hints.setTryRotate(true);
  QStringList texts;
  for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints))
    if (result.isValid()) texts.append(QString::fromStdString(result.text()));
  return texts;
}

}  // namespace ov
