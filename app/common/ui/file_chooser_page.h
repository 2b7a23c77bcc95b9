#pragma once

// The built-in file chooser: a page drawn with the kit over the file system, for desktops
// without a portal. It lists the current folder (folders first, then the files the chosen filter
// lets through), goes into a folder on a tap and up with the up button, and ends with the chosen
// file, or nothing on Cancel. To save, a name field proposes the file name and a tap on a file
// takes its name.

#include "app/common/file_chooser.h"
#include "app/common/file_chooser_listing.h"
#include "toolkit/text/text_editing.h"
#include "toolkit/widgets/component.h"

#include <functional>
#include <memory>

namespace ov {

class FileChooserPage final : public tk::StatefulWidget {
 public:
  explicit FileChooserPage(FileChooserRequest request, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), request(std::move(request)) {}
  FileChooserRequest request;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class FileChooserPageState final : public tk::State<FileChooserPage> {
 public:
  void initState() override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  const QString& folder() const { return _folder; }
  tk::TextEditingController& nameController() { return *_name; }
  void openFolder(const QString& folder);

 private:
  void reload();
  void finish(tk::BuildContext& context);
  tk::WidgetRef buildEntry(tk::BuildContext& context, const FolderEntry& entry);

  QString _folder;
  int _filter = 0;
  std::optional<QString> _selected;  // the file chosen to open
  QList<FolderEntry> _entries;
  std::unique_ptr<tk::TextEditingController> _name;
  tk::ListenerId _nameListener = 0;
};

// Shows the page as a full page on the navigator `context` gives (the root navigator's by
// default) and answers with its result. Unavailable while no navigator is mounted.
class KitFileChooser final : public FileChooser {
 public:
  explicit KitFileChooser(std::function<tk::BuildContext*()> context = {});
  QCoro::Task<std::optional<QUrl>> choose(FileChooserRequest request) override;

 private:
  std::function<tk::BuildContext*()> _context;
};

}  // namespace ov
