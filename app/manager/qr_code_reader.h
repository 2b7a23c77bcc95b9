#pragma once

// The QR-code reader behind the QR-code picker: zxing-cpp over the decoded image.

#include <QString>
#include <QStringList>

namespace ov {

// The text of every QR code in the image file, in the order they are found; none for an image
// without codes. Raises MessageException when the file is no readable image.
QStringList readQrCodes(const QString& imagePath);

}  // namespace ov
