#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <QStringList>

namespace ov {

// The system's save-file dialog. The UI implements it; tests use a fake.
class SaveFileDialog {
 public:
  virtual ~SaveFileDialog() = default;
  // Asks where to save a file, starting in `initialDirectory` with `suggestedName`; the chosen
  // path, or nothing when the user cancels.
  virtual QCoro::Task<std::optional<QString>> chooseSaveLocation(QString suggestedName, QString initialDirectory) = 0;
};

// The system's chooser of one existing file. The UI implements it; tests use a fake.
class OpenFileDialog {
 public:
  virtual ~OpenFileDialog() = default;
  // Lets the user choose one existing file of any type, starting in `initialDirectory`; its
  // path, or nothing when the user cancels.
  virtual QCoro::Task<std::optional<QString>> chooseFile(QString initialDirectory) = 0;
};

// A file the user picked: its name, its path, and its bytes when the picker already read them.
struct PickedFile {
  QString name;
  QString path;
  std::optional<QByteArray> bytes;
};

// Choosing a file to import, and saving bytes or prepared files where the user chooses.
class Picker final {
 public:
  // `downloadDirPath` gives the folder the dialogs start in.
  Picker(SaveFileDialog& dialog, OpenFileDialog& open, std::function<QString()> downloadDirPath);

  // The file the user chose (its bytes read when asked for), or nothing when cancelled.
  QCoro::Task<std::optional<PickedFile>> pickerFile();
  // Offers to save `bytes` under `fileName`; writes them to the chosen file (its missing
  // folders made, earlier content replaced whole, never in part) and returns that location as a
  // file URL, or nothing when cancelled. A failed write raises the write's error, nothing is
  // returned and the chosen file stays as it was.
  QCoro::Task<std::optional<QUrl>> saveFile(QString fileName, QByteArray bytes);

  // Offers the prepared file at `path` under `fileName`; writes its bytes to the chosen location
  // and returns that as a file URL, or nothing when the dialog was cancelled. The prepared file is
  // deleted once the dialog has returned, saved or not. A prepared file that does not exist, and
  // any failure to read, write or delete, raise MessageException (a missing file is never
  // reported as saved).
  QCoro::Task<std::optional<QUrl>> saveFileWithPath(QString fileName, QString path);

 private:
  SaveFileDialog& _dialog;
  OpenFileDialog& _open;
  std::function<QString()> _downloadDirPath;
};

// The system's image picker. The UI implements it; tests use a fake.
class ImagePicker {
 public:
  virtual ~ImagePicker() = default;
  // Lets the user choose an image, starting in `initialDirectory`; its path, or nothing when
  // the user cancels.
  virtual QCoro::Task<std::optional<QString>> chooseImage(QString initialDirectory) = 0;
};

// Reads the QR codes of an image file: the raw text of every code found, none for an image
// without codes. A file that is no readable image raises.
using QrCodeReader = std::function<QStringList(const QString& imagePath)>;

// The subscription address among the texts of scanned QR codes, in order: the first that,
// trimmed, is a web address or a proxy share link, or an "install-config" link of the app's
// URL schemes whose "url" parameter, trimmed, is a web address (then that address).
std::optional<QString> profileUrlFromQrCodes(const QStringList& texts);

// Reading a subscription link from a picture of a QR code.
class QrCodePicker final {
 public:
  QrCodePicker(ImagePicker& images, QrCodeReader reader, std::function<QString()> downloadDirPath);

  // The link read from the image the user picks; nothing when no image is picked. Raises
  // MessageException(pleaseUploadValidQrcode) when no code gives a link; failures of the reader
  // pass unchanged.
  QCoro::Task<std::optional<QString>> pickerConfigQRCode();

 private:
  ImagePicker& _images;
  QrCodeReader _reader;
  std::function<QString()> _downloadDirPath;
};

// A function that returns the picked file's bytes: those already read, else the file's content;
// a file that cannot be read raises MessageException.
std::function<QByteArray()> readBytes(const PickedFile& file);

}  // namespace ov
