/*
 * Turns a chooser's answer, a URL or nothing, into the local path that the picker's dialogs
 * return. Each dialog builds a request, awaits the chooser it was given and passes the answer
 * through localPath. That chooser may be a FallbackFileChooser, which asks a second one when the
 * first is unavailable. Nothing is remembered between calls.
 */
#include "app/common/file_chooser.h"

#include "app/common/exception.h"
#include "app/common/print.h"
#include "app/l10n/locale.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace ov {

namespace {

// A chosen location as a local path; nothing stays nothing.
std::optional<QString> localPath(const std::optional<QUrl>& location) {
  if (!location) return std::nullopt;
  if (!location->isLocalFile())
    throw MessageException(currentAppLocalizations().notLocalFileTip(location->toDisplayString()));
  return location->toLocalFile();
}

}  // namespace

bool FileFilter::matches(const QString& fileName) const {
  for (const QString& pattern : patterns) {
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(pattern, QRegularExpression::UnanchoredWildcardConversion),
                                QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(fileName);
    // The expression is unanchored, so the match must span the whole name: *.png finds photo.png
    // in photo.png.txt, 9 of 13 characters, and the name is refused.
    if (m.hasMatch() && m.capturedStart() == 0 && m.capturedLength() == fileName.size()) return true;
  }
  return false;
}

FallbackFileChooser::FallbackFileChooser(std::shared_ptr<FileChooser> first, std::shared_ptr<FileChooser> second)
    : _first(std::move(first)), _second(std::move(second)) {}

QCoro::Task<std::optional<QUrl>> FallbackFileChooser::choose(FileChooserRequest request) {
  bool unavailable = false;
  try {
    // Passed as a copy, since the second chooser may still need the request.
    co_return co_await _first->choose(request);
  } catch (const FileChooserUnavailable& e) {
    CommonPrint::instance().log(QStringLiteral("file chooser: %1; using the built-in chooser").arg(QString::fromUtf8(e.what())));
    // The second chooser is awaited after the handler because C++ allows no co_await inside a
    // catch block. Other exceptions, and a cancel in the first chooser, go straight to the caller.
    unavailable = true;
  }
  if (unavailable) co_return co_await _second->choose(std::move(request));
  co_return std::nullopt;
}

FileFilter imageFileFilter() {
  return {QStringLiteral("Images"),
          {QStringLiteral("*.png"), QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.gif"),
           QStringLiteral("*.bmp"), QStringLiteral("*.webp")}};
}

QCoro::Task<std::optional<QString>> ChooserOpenFileDialog::chooseFile(QString initialDirectory) {
  FileChooserRequest request;
  request.kind = FileChooserRequest::Kind::openFile;
  request.folder = std::move(initialDirectory);
  co_return localPath(co_await _chooser->choose(std::move(request)));
}

QCoro::Task<std::optional<QString>> ChooserSaveFileDialog::chooseSaveLocation(QString suggestedName, QString initialDirectory) {
  FileChooserRequest request;
  request.kind = FileChooserRequest::Kind::saveFile;
  request.folder = std::move(initialDirectory);
  request.name = std::move(suggestedName);
  co_return localPath(co_await _chooser->choose(std::move(request)));
}

QCoro::Task<std::optional<QString>> ChooserImagePicker::chooseImage(QString initialDirectory) {
  FileChooserRequest request;
  request.kind = FileChooserRequest::Kind::openFile;
  request.folder = std::move(initialDirectory);
  request.filters = {imageFileFilter()};
  co_return localPath(co_await _chooser->choose(std::move(request)));
}

}  // namespace ov
