#pragma once

// The body of the editor page: turns a document into a live code area with the language's
// highlighting, completion when editable, the find panel, the completion popup and the
// context menu. The first document makes the controller; later ones are loaded into it after
// a frame. Without the native library it shows "Editor unavailable" and never makes one.

#include "app/enum/editor.h"
#include "app/common/ui/state_scope.h"
#include "app/common/editor/yaml_schema.h"
#include "app/tavik_ui/code_area/code_area.h"
#include "app/tavik_ui/code_area/highlight_theme.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "app/tavik_ui/hct/color_scheme.h"

#include "toolkit/focus/focus_node.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/widgets/component.h"

#include <functional>
#include <memory>
#include <optional>

namespace tavik {
class AnchoredPopupRoute;
struct PopupMenuItem;
}  // namespace tavik

namespace ov {

tavik::CodeLanguage codeLanguageOf(Language language);

// The editor's highlight theme: the published dark or light one by the scheme's brightness,
// with the editor's scope aliases, JSON keywords styled as literals, and the root text in the
// scheme's on-surface over its surface.
tavik::HighlightTheme editorHighlightTheme(const tavik::ColorScheme& scheme, Language language);

// Whether the native buffer can be used; the page and the view ask it before they touch any
// document. By default: whether the native library has been initialised.
extern std::function<bool()> editorNativeReady;

// The context menu's items for a request, in order: Cut, Copy, Paste, Select all, each only
// where it applies. `close` shuts the menu after an item that ends it.
std::vector<tavik::PopupMenuItem> editorMenuItems(const tavik::CodeContextMenuRequest& request, const QString& cut,
                                                  const QString& copy, const QString& paste, const QString& selectAll,
                                                  std::function<void()> close, std::function<void()> afterSelectAll);

class EditorView final : public tk::StatefulWidget {
 public:
  EditorView(std::shared_ptr<tavik::CodeDocument> document, Language language, EditorSchema schema, bool readOnly,
             std::function<void()> onReady, tk::KeyRef key = nullptr)
      : StatefulWidget(std::move(key)), document(std::move(document)), language(language), schema(schema),
        readOnly(readOnly), onReady(std::move(onReady)) {}

  std::shared_ptr<tavik::CodeDocument> document;
  Language language;
  EditorSchema schema;
  bool readOnly;
  std::function<void()> onReady;  // once, after the first document is in the area
  // The code font's family; its size follows the app's editor font size.
  QString fontFamily = QStringLiteral("JetBrains Mono");
  tk::Clipboard* clipboard = nullptr;  // null: the system's

  std::unique_ptr<tk::StateBase> createState() const override;
};

class EditorViewState final : public tk::State<EditorView> {
 public:
  ~EditorViewState() override;
  void initState() override;
  void didUpdateWidget(const tk::Widget& old) override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  // Shows the find panel (with its replace row only when asked and editable).
  void search(bool replace = false);
  const std::shared_ptr<tavik::CodeAreaController>& controller() const { return _controller; }
  const std::optional<QString>& loadFailure() const { return _loadFailure; }
  tk::FocusNode& areaFocus() { return _areaFocus; }
  // Around the text, as last built: top 8 under the find panel, else the bar's inset.
  const tk::EdgeInsets& innerPadding() const { return _innerPadding; }
  // The context menu while it is open.
  tavik::AnchoredPopupRoute* menuRoute() const { return _menu.get(); }

 private:
  void show(const std::shared_ptr<tavik::CodeDocument>& document);
  void showContextMenu(const tavik::CodeContextMenuRequest& request);
  void closeMenu();
  tk::WidgetRef buildEditor(tk::BuildContext& context);

  std::shared_ptr<tavik::CodeAreaController> _controller;
  tk::ListenerId _controllerListener = 0;
  std::optional<QString> _loadFailure;
  std::optional<tavik::CodeCompletionSource> _completionSource;
  tk::FocusNode _areaFocus{QStringLiteral("editor")};
  tk::GlobalKeyRef _areaKey = tk::makeGlobalKey();
  StateWatches _watches{this};
  double _fontSize = 0;
  // The area's colours, made again only when the scheme or the language changes.
  std::optional<std::pair<tavik::ColorScheme, Language>> _coloursFor;
  tavik::CodeAreaColors _colours;
  tk::EdgeInsets _innerPadding;  // the size the controller's metrics were measured at
  bool _findActive = false;      // the find panel shown, as last built

  // The context menu, its items, and what it was opened over.
  struct MenuWatch;
  std::shared_ptr<tavik::AnchoredPopupRoute> _menu;
  std::shared_ptr<MenuWatch> _menuWatch;
  tavik::ViewGuard _guard{this};
};

}  // namespace ov
