#pragma once

// The full-page text editor: the title field, the editor view with its find panel, Search,
// Save (only with a save callback), Undo, Redo, the font size and word wrap. It writes nothing
// itself: the edited content goes to the caller's save and leave callbacks. Without a save
// callback it is read-only unless told otherwise. Documents reach the view only once the
// page's route has settled, and of overlapping loads the latest wins.

#include "app/common/ui/state_scope.h"
#include "app/enum/editor.h"
#include "app/common/ui/editor/editor_view.h"
#include "app/common/editor/yaml_schema.h"
#include "app/tavik_ui/code_area/code_area.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "app/tavik_ui/routes/navigator.h"

#include "toolkit/text/text_editing.h"
#include "toolkit/widgets/component.h"
#include "app/common/ui/editor/editor_documents.h"

#include <QByteArray>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace ov {

// The edited content, read as often as the caller likes; reading never changes it.
class EditorContent {
 public:
  virtual ~EditorContent() = default;
  virtual QCoro::Task<QString> readText() = 0;
  virtual QCoro::Task<QByteArray> readBytes() = 0;
};
using EditorContentRef = std::shared_ptr<EditorContent>;

using EditorLoader = std::function<QCoro::Task<std::shared_ptr<tavik::CodeDocument>>()>;

// Opens a file as a document; a missing file gives `ifMissing` instead. Other failures propagate.
QCoro::Task<std::shared_ptr<tavik::CodeDocument>> openEditorFile(QString path, QString ifMissing = {});

// Closes the editor page that `pageContext` lies in, and only that page: a save callback calls
// it once the content was taken, so that a sheet holding the page stays open below it.
void closeEditorPage(tk::BuildContext& pageContext);

class EditorPage final : public tk::StatefulWidget {
 public:
  explicit EditorPage(QString title, tk::KeyRef key = nullptr) : StatefulWidget(std::move(key)), title(std::move(title)) {}

  QString title;
  std::optional<QString> text;
  EditorLoader open;  // preferred over `text`
  Language language = Language::yaml;
  bool titleEditable = false;
  // Applied once to the first loaded content; the result is shown as an unsaved change.
  std::function<QString(const QString&)> edit;
  std::function<QCoro::Task<void>(tk::BuildContext&, QString title, EditorContentRef)> onSave;
  std::function<QCoro::Task<bool>(tk::BuildContext&, QString title, EditorContentRef)> onPop;
  std::optional<bool> readOnly;  // none: read-only exactly without `onSave`
  EditorSchema schema = EditorSchema::config;
  // Only its font family is read: the size follows the app's editor font size, the colours
  // the theme.
  tavik::CodeAreaStyle style;

  std::unique_ptr<tk::StateBase> createState() const override;
};

class EditorPageState final : public tavik::RouteSettledMixin<tk::State<EditorPage>> {
 public:
  // What the bar shows; recomputed on every change, stored only when it differs.
  struct BarState {
    bool canUndo = false, canRedo = false, dirty = false;
    bool operator==(const BarState&) const = default;
  };

  void initState() override;
  void didUpdateWidget(const tk::Widget& old) override;
  void dispose() override;
  void didSettleRoute() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  bool readOnly() const { return _readOnly; }
  // The view's controller; null before the first document and without the native library.
  std::shared_ptr<tavik::CodeAreaController> controller() const;
  EditorViewState* view() const;
  const std::shared_ptr<tavik::CodeDocument>& shownDocument() const { return _shown; }
  bool isLoading() const { return bool(_loading); }
  // The share of the current load's bytes in the buffer, 0 to 1.
  double loadedShare() const { return _loadedShare; }
  const BarState& barState() const { return _bar; }
  bool isSaving() const { return _saving; }
  tk::TextEditingController& titleController() { return _title; }
  bool isDirty() const;
  void save();
  void search(bool replace = false);
  void undo();
  void redo();
  // Whether the page may go: asks `onPop` when there are unsaved changes.
  QCoro::Task<bool> handlePop();

 private:
  QCoro::Task<void> open(EditorLoader loader, std::shared_ptr<ov::EditorLoadProgress> progress = nullptr);
  void openText(QString text);
  void show(std::shared_ptr<tavik::CodeDocument> document);
  void handleReady();
  void applyEdit();
  void syncBarState();
  void commitComposing();
  tk::KeyEventResult onKey(const tk::KeyEvent& e);
  void close();

  bool _readOnly = true;
  bool _saving = false;
  // The load under way (none when done); a newer open cancels it and takes its place.
  std::shared_ptr<ov::EditorLoadProgress> _loading;
  double _loadedShare = 0;
  BarState _bar;
  std::shared_ptr<tavik::CodeDocument> _shown, _pending;
  tk::TextEditingController _title;
  tk::ListenerId _titleListener = 0;
  std::weak_ptr<tavik::CodeAreaController> _listened;
  tk::ListenerId _controllerListener = 0;
  tk::GlobalKeyRef _viewKey = tk::makeGlobalKey();
  tk::FocusNode _pageFocus{QStringLiteral("editor page")};
  StateWatches _watches{this};
  tavik::ViewGuard _guard{this};
};

}  // namespace ov
