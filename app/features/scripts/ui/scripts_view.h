#pragma once

// The user's scripts: listed in their order, written from scratch in the text editor, imported
// from a file or an address, edited, given a new address, downloaded again, reordered and
// deleted. The page watches the stored scripts; each row watches its own updating key, so a
// download started anywhere shows its indicator there and takes the row's menu away.

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

#include "app/common/ui/state_scope.h"
#include "app/common/ui/editor/editor_page.h"
#include "app/models/script.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "toolkit/widgets/component.h"

namespace ov {

class ScriptsAction;

class ScriptsView final : public tk::StatefulWidget {
 public:
  explicit ScriptsView(tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
};

class ScriptsViewState final : public tk::State<ScriptsView> {
 public:
  void initState() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  // The editor for `script`, or for a new one (none) starting from the starter text.
  void handleToEditor(std::optional<Script> script);
  void handleImportFromFile();
  void handleImportFromUrl();
  // Downloads the script's address again; a failure shows a banner and keeps what was stored.
  void handleUpdate(Script script);
  // Asks for a new address; it is stored only once it has downloaded.
  void handleEditUrl(Script script);
  void handleDelete(Script script);

 private:
  QCoro::Task<void> importFromFile();
  QCoro::Task<void> importFromUrl(QString url);
  QCoro::Task<void> handleImport(QString content, QString fileName, std::optional<QString> url);
  QCoro::Task<void> deleteScript(qint64 id);

  ScriptsAction* _scriptsAction = nullptr;
  StateWatches _watches{this};
  tavik::ViewGuard _guard{this};
};

// The row's trailing part: the activity indicator while the script downloads, else the compact
// time of its last update.
class _ScriptTrailing final : public tk::StatefulWidget {
 public:
  explicit _ScriptTrailing(Script script, tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)), script(std::move(script)) {}
  Script script;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// Saves the editor's content as `script` (none: a new script) under the title, asking for a name
// when the title is blank; true when it was stored. The editor stays open otherwise.
QCoro::Task<bool> saveEditedScript(ProviderContainer* container, ScriptsAction& action, std::optional<Script> script,
                                   QString title, EditorContentRef content);

}  // namespace ov
