/*
 * Connects the system's file and image dialogs to reading, saving and QR-code import. Each
 * operation is a coroutine that waits for the user's choice and ends with an empty result on
 * cancel, while failures travel as exceptions with localized text. The dialogs and the code reader
 * are passed in, and the start folder is asked for anew at each operation.
 */
#include "app/common/picker.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrlQuery>

#include "app/common/exception.h"
#include "app/common/file.h"
#include "app/common/string.h"
#include "app/l10n/locale.h"

namespace ov {

namespace {

QByteArray readWholeFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw MessageException(currentAppLocalizations().cannotReadFileTip(path, file.errorString()));
  }
  const QByteArray bytes = file.readAll();
  // readAll returns whatever it got before a failure, so only the error state tells a partial read
  // from a complete one.
  if (file.error() != QFileDevice::NoError) {
    throw MessageException(currentAppLocalizations().cannotReadFileTip(path, file.errorString()));
  }
  return bytes;
}

// QSaveFile collects the bytes in a temporary file and replaces the target at commit, which is
// reached only after a full write. On failure the old target stays. The target's folder must
// already exist.
void writeWholeFile(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    throw MessageException(currentAppLocalizations().cannotWriteFileTip(path, file.errorString()));
  }
}

void deleteIfExists(const QString& path) {
  QFile file(path);
  if (file.exists() && !file.remove()) {
    throw MessageException(currentAppLocalizations().cannotDeleteFileTip(path, file.errorString()));
  }
}

}  // namespace

// The dialogs are held by reference and must outlive this object and its running tasks.
Picker::Picker(SaveFileDialog& dialog, OpenFileDialog& open, std::function<QString()> downloadDirPath)
    : _dialog(dialog), _open(open), _downloadDirPath(std::move(downloadDirPath)) {}

QCoro::Task<std::optional<PickedFile>> Picker::pickerFile() {
  auto choosing = _open.chooseFile(_downloadDirPath());
  const std::optional<QString> path = co_await choosing;
  if (!path) co_return std::nullopt;
  // The bytes stay unset here; readBytes loads them from the path when they are wanted.
  co_return PickedFile{QFileInfo(*path).fileName(), *path, std::nullopt};
}

QCoro::Task<std::optional<QUrl>> Picker::saveFile(QString fileName, QByteArray bytes) {
  auto choosing = _dialog.chooseSaveLocation(fileName, _downloadDirPath());
  const std::optional<QString> location = co_await choosing;
  if (!location) co_return std::nullopt;
  // A write that fails part-way leaves the file that was there, not a part of the new one.
  co_await writeAsBytesAtomically(*location, std::move(bytes));
  co_return QUrl::fromLocalFile(*location);
}

QCoro::Task<std::optional<QUrl>> Picker::saveFileWithPath(QString fileName, QString path) {
  // A missing prepared file means whatever should have filled it failed; saving an empty file in
  // its place would report that failure as a success.
  if (!QFileInfo(path).isFile()) throw MessageException(currentAppLocalizations().fileToSaveMissingTip(path));
  // Reading comes before the dialog, so an unreadable file raises without asking the user
  // anything, and the prepared file is kept in that case.
  const QByteArray bytes = readWholeFile(path);
  std::optional<QString> location;
  try {
    location = co_await _dialog.chooseSaveLocation(fileName, _downloadDirPath());
    if (location) writeWholeFile(*location, bytes);
  } catch (...) {
    // Covers a failing dialog as well as a failing write. If the deletion itself fails, its error
    // is the one the caller sees.
    deleteIfExists(path);
    throw;
  }
  deleteIfExists(path);
  if (!location) co_return std::nullopt;
  co_return QUrl::fromLocalFile(*location);
}

std::function<QByteArray()> readBytes(const PickedFile& file) {
  // Name and source object are not needed later: the lambda owns copies of the bytes and path, so
  // it may outlive `file`. Without stored bytes, each call reads the disk again.
  return [bytes = file.bytes, path = file.path]() -> QByteArray {
    if (bytes) return *bytes;
    return readWholeFile(path);
  };
}

std::optional<QString> profileUrlFromQrCodes(const QStringList& texts) {
  for (const QString& raw : texts) {
    const QString text = trimWhitespace(raw);
    if (text.isEmpty()) continue;
    if (webUri(text) || isShareLink(text)) return text;
    const QUrl link(text);
    if (!link.isValid()) continue;
    const QString scheme = link.scheme().toLower();
    if (scheme != QLatin1String("clash") && scheme != QLatin1String("clashmeta") && scheme != QLatin1String("harbex")) continue;
    if (link.host().toLower() != QLatin1String("install-config")) continue;
    // Escapes are decoded before the test, so "%3A%2F%2F" is seen as "://". A link without a
    // usable address does not end the search; the next text is tried.
    const QString address = trimWhitespace(QUrlQuery(link).queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded));
    if (!address.isEmpty() && webUri(address)) return address;
  }
  return std::nullopt;
}

QrCodePicker::QrCodePicker(ImagePicker& images, QrCodeReader reader, std::function<QString()> downloadDirPath)
    : _images(images), _reader(std::move(reader)), _downloadDirPath(std::move(downloadDirPath)) {}

QCoro::Task<std::optional<QString>> QrCodePicker::pickerConfigQRCode() {
  auto choosing = _images.chooseImage(_downloadDirPath());
  const std::optional<QString> image = co_await choosing;
  if (!image) co_return std::nullopt;
  const std::optional<QString> link = profileUrlFromQrCodes(_reader(*image));
  if (!link) throw MessageException(currentAppLocalizations().pleaseUploadValidQrcode());
  co_return link;
}

}  // namespace ov
