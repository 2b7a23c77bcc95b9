#pragma once

// The full-page text editor: a title, the code area with its find panel, Search, Save (only
// with a save callback and not read-only), Undo and Redo. It writes nothing itself: the edited
// content goes to the caller's save and leave callbacks. Without a save callback it is
// read-only unless told otherwise.

#include "app/enum/editor.h"
#include "app/features/editor/yaml_schema.h"
#include "app/tavik_ui/code_area/code_area.h"

#include "toolkit/widgets/component.h"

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

tavik::CodeLanguage codeLanguageOf(Language language);

class EditorPage final : public tk::StatefulWidget {
 public:
  explicit EditorPage(QString title, tk::KeyRef key = nullptr) : StatefulWidget(std::move(key)), title(std::move(title)) {}

  QString title;
  std::optional<QString> text;
  EditorLoader open;  // preferred over `text`
  Language language = Language::yaml;
  bool titleEditable = false;
  std::function<QCoro::Task<void>(tk::BuildContext&, QString title, EditorContentRef)> onSave;
  std::function<QCoro::Task<bool>(tk::BuildContext&, QString title, EditorContentRef)> onPop;
  std::optional<bool> readOnly;  // none: read-only exactly without `onSave`
  EditorSchema schema = EditorSchema::config;
  tavik::CodeAreaStyle style;

  std::unique_ptr<tk::StateBase> createState() const override;
};

class EditorPageState final : public tk::State<EditorPage> {
 public:
  void initState() override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  bool readOnly() const { return _readOnly; }
  const std::shared_ptr<tavik::CodeAreaController>& controller() const { return _controller; }
  bool isDirty() const;
  void save();
  void search(bool replace = false);
  // Whether the page may go: asks `onPop` when there are unsaved changes.
  QCoro::Task<bool> handlePop();

 private:
  QCoro::Task<void> load(EditorLoader loader);
  void show(std::shared_ptr<tavik::CodeDocument> document);
  void close();

  bool _readOnly = true;
  bool _saving = false;
  int _generation = 0;
  std::shared_ptr<tavik::CodeAreaController> _controller;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  tk::FocusNode _areaFocus{QStringLiteral("editor")};
};

}  // namespace ov
