#pragma once

// The desktop's file choosers as one interface: open one existing file, or choose where to save
// one, with a starting folder, a proposed name and filters. The desktop portal answers where one
// runs; the kit's own chooser page answers everywhere else. The picker's dialogs sit on top.

#include "app/common/picker.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <stdexcept>

namespace ov {

// A named set of glob patterns ("*.png"); a file matches when its name matches one of them,
// letter case ignored.
struct FileFilter {
  QString name;
  QStringList patterns;
  bool operator==(const FileFilter&) const = default;
  bool matches(const QString& fileName) const;
};

struct FileChooserRequest {
  enum class Kind { openFile, saveFile };
  Kind kind = Kind::openFile;
  QString title;
  QString folder;  // where the chooser starts; empty: its own choice
  QString name;    // the proposed name of a file to save
  QList<FileFilter> filters;  // the first is the one shown at first; none: every file
  bool operator==(const FileChooserRequest&) const = default;
};

// The chooser cannot serve here (no portal on the bus, a portal that failed): another may.
class FileChooserUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class FileChooser {
 public:
  virtual ~FileChooser() = default;
  // The chosen location, or nothing when the user cancels. Raises FileChooserUnavailable when
  // this chooser cannot ask at all.
  virtual QCoro::Task<std::optional<QUrl>> choose(FileChooserRequest request) = 0;
};

// The first chooser, and the second whenever the first is unavailable.
class FallbackFileChooser final : public FileChooser {
 public:
  FallbackFileChooser(std::shared_ptr<FileChooser> first, std::shared_ptr<FileChooser> second);
  QCoro::Task<std::optional<QUrl>> choose(FileChooserRequest request) override;

 private:
  std::shared_ptr<FileChooser> _first, _second;
};

// The pictures the image picker offers.
FileFilter imageFileFilter();

// The picker's dialogs over a chooser. A chosen location that is no local file is refused with
// MessageException: the picker reads and writes local files only.
class ChooserOpenFileDialog final : public OpenFileDialog {
 public:
  explicit ChooserOpenFileDialog(std::shared_ptr<FileChooser> chooser) : _chooser(std::move(chooser)) {}
  QCoro::Task<std::optional<QString>> chooseFile(QString initialDirectory) override;

 private:
  std::shared_ptr<FileChooser> _chooser;
};

class ChooserSaveFileDialog final : public SaveFileDialog {
 public:
  explicit ChooserSaveFileDialog(std::shared_ptr<FileChooser> chooser) : _chooser(std::move(chooser)) {}
  QCoro::Task<std::optional<QString>> chooseSaveLocation(QString suggestedName, QString initialDirectory) override;

 private:
  std::shared_ptr<FileChooser> _chooser;
};

class ChooserImagePicker final : public ImagePicker {
 public:
  explicit ChooserImagePicker(std::shared_ptr<FileChooser> chooser) : _chooser(std::move(chooser)) {}
  QCoro::Task<std::optional<QString>> chooseImage(QString initialDirectory) override;

 private:
  std::shared_ptr<FileChooser> _chooser;
};

}  // namespace ov
