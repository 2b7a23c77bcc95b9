/*
 * Shows a document in a code area, with the find panel above it and the completion popup and
 * context menu over it. The first document makes the one controller that all of these share; later
 * documents are loaded into it after the frame. The parts listen to the controller themselves, so
 * this view rebuilds for its own inputs, the settings, the theme and the panel's coming and going,
 * not for keystrokes. The context menu is a separate route, tied to the view by a MenuWatch that
 * closes it once what it was opened over has changed. Without the native library an error status
 * takes the editor's place.
 */
#include "app/common/ui/editor/editor_view.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/dialogs.h"
#include "app/common/ui/state_scope.h"
#include "app/common/ui/editor/area_completion.h"
#include "app/common/ui/editor/completion_popup.h"
#include "app/common/ui/editor/find_panel.h"
#include "app/orvane_api/orvane_lib.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/tavik_ui/code_area/code_scroll.h"
#include "app/tavik_ui/popups/popup.h"
#include "app/tavik_ui/popups/popup_layout.h"
#include "app/tavik_ui/scroll/floating_scrollbar.h"
#include "app/tavik_ui/popups/popup_menu.h"
#include "app/tavik_ui/selection/selection_colour.h"
#include "app/tavik_ui/status/empty_illustration.h"
#include "app/tavik_ui/status/null_status.h"
#include "app/tavik_ui/strings/ui_localizations.h"
#include "app/tavik_ui/text_loupe/text_loupe.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/theme_data.h"

#include "toolkit/navigation/navigator.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/custom_layout.h"

namespace ov {

namespace {

// Borrows the search illustration's glyph; the error flag is what sets it apart.
class ErrorIllustration final : public tavik::Illustration {
 public:
  Glyph glyph() const override { return tavik::SearchIllustration().glyph(); }
  bool isError() const override { return true; }
};

}  // namespace

// Both the page and the view ask this before they load anything. It is a variable, so whatever is
// assigned to it decides for both.
std::function<bool()> editorNativeReady = [] { return OrvaneLib::instance().isInitialized(); };

// A language without a highlighter case here falls back to plain text.
tavik::CodeLanguage codeLanguageOf(Language language) {
  switch (language) {
    case Language::yaml: return tavik::CodeLanguage::yaml;
    case Language::javaScript: return tavik::CodeLanguage::javaScript;
    case Language::json: return tavik::CodeLanguage::json;
    default: return tavik::CodeLanguage::plain;
  }
}

// Builds the entries that apply to the request. An editable area without a selection gets Paste
// and Select all; a read-only one with part of its text selected gets Copy and Select all.
// Read-only, nothing selected and `allSelected` set gives an empty list, which the caller must
// expect.
std::vector<tavik::PopupMenuItem> editorMenuItems(const tavik::CodeContextMenuRequest& request, const QString& cut,
                                                  const QString& copy, const QString& paste, const QString& selectAll,
                                                  std::function<void()> close, std::function<void()> afterSelectAll) {
  std::vector<tavik::PopupMenuItem> items;
  auto item = [&](const QString& label, std::function<void()> run, bool closes) {
    tavik::PopupMenuItem i;
    i.label = label;
    // All is captured by value, because the entry is tapped long after this function has returned.
    i.onTap = [run = std::move(run), close, afterSelectAll, closes] {
      // The command runs before the menu closes. Cut and Paste change the document, so the watch
      // may have closed the menu already; closing again then finds nothing to do.
      run();
      if (closes) {
        if (close) close();
      } else if (afterSelectAll) {
        afterSelectAll();
      }
    };
    items.push_back(std::move(i));
  };
  if (request.hasSelection && !request.readOnly) item(cut, request.cut, true);
  if (request.hasSelection) item(copy, request.copy, true);
  if (!request.readOnly) item(paste, request.paste, true);
  if (!request.allSelected) item(selectAll, request.selectAll, false);
  return items;
}

namespace {

// The open menu's items, made again after Select all.
class MenuItems final : public tk::ChangeNotifier {
 public:
  std::vector<tavik::PopupMenuItem> items;
  // The open menu is built from this notifier, so setting new items redraws it in place without a
  // new route.
  void set(std::vector<tavik::PopupMenuItem> next) {
    items = std::move(next);
    notifyListeners();
  }
};

}  // namespace

// What the open menu was opened over; a change to any of it closes the menu.
struct EditorViewState::MenuWatch {
  std::shared_ptr<tavik::CodeAreaController> controller;
  std::shared_ptr<MenuItems> items = std::make_shared<MenuItems>();
  tavik::CodeContextMenuRequest request;
  QList<tavik::CodeSelection> selections;
  quint64 revision = 0;
  QString composition;
  bool hadFocus = false;
  // True from just before Select all runs until the new selection is remembered; outdated() holds
  // still meanwhile.
  bool selectingAll = false;
  tk::ListenerId controllerListener = 0, focusListener = 0;
  // The two ids above mean something while this is true; closeMenu() clears it so that they are
  // removed once.
  bool listening = false;

  // Takes the state that outdated() compares with. It must run again after each change the menu is
  // meant to survive.
  void remember() {
    selections = controller->editing().selections();
    revision = controller->document().revision();
    composition = controller->editing().composition();
  }
  bool outdated(const tk::FocusNode& focus) const {
    if (selectingAll) return false;
    // Losing the focus counts only if the area had it when the menu opened; otherwise a menu over
    // an unfocused area would close at the first check.
    if (hadFocus && !focus.hasFocus()) return true;
    // With revision 7 remembered, an edit that makes it 8 closes the menu, and so does a moved
    // caret at the same revision.
    return controller->editing().selections() != selections || controller->document().revision() != revision ||
           controller->editing().composition() != composition;
  }
};

namespace {

// The completion popup over the area at the caret: rebuilt alone when what it shows or where
// it stands changes, so that the keystrokes and scroll frames of the area leave it be.
class CompletionLayer final : public tk::StatefulWidget {
 public:
  CompletionLayer(std::shared_ptr<tavik::CodeAreaController> controller, tk::TextStyle codeStyle,
                  std::function<void(qsizetype)> onAccept)
      : controller(std::move(controller)), codeStyle(std::move(codeStyle)), onAccept(std::move(onAccept)) {}
  std::shared_ptr<tavik::CodeAreaController> controller;
  tk::TextStyle codeStyle;
  std::function<void(qsizetype)> onAccept;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class CompletionLayerState final : public tk::State<CompletionLayer> {
 public:
  // What the popup shows and where: the same twice builds nothing.
  struct Shown {
    std::optional<tavik::CodeCompletion> completion;
    qsizetype selected = 0;
    QRectF caret;
    bool operator==(const Shown&) const = default;
  };

  void initState() override {
    _shown = current();
    listen();
  }
  void didUpdateWidget(const tk::Widget& old) override {
    const auto& was = static_cast<const CompletionLayer&>(old);
    // With the same controller the listener stays; a new code style or callback is picked up by
    // the rebuild that follows anyway.
    if (was.controller == widget().controller) return;
    // The old listener goes before listen() overwrites its id, or it could no longer be removed.
    was.controller->removeListener(_listener);
    listen();
    _shown = current();
  }
  void dispose() override { widget().controller->removeListener(_listener); }

  tk::WidgetRef build(tk::BuildContext&) override {
    // Takes no room while there is nothing to complete, so the area below gets the pointer.
    if (!_shown.completion) return tk::SizedBox::shrink();
    auto popup = tk::make<EditorCompletionPopup>(*_shown.completion, _shown.selected, widget().onAccept, widget().codeStyle);
    return tk::make<tk::CustomSingleChildLayout>(std::make_shared<tavik::CaretPopupLayout>(_shown.caret, tk::EdgeInsets()), popup);
  }

 private:
  void listen() {
    _listener = widget().controller->addListener([this] {
      Shown next = current();
      // This runs on every controller change; equal snapshots end it before setState().
      if (!mounted() || next == _shown) return;
      setState([&] { _shown = std::move(next); });
    });
  }
  Shown current() const {
    const tavik::CodeAreaController& c = *widget().controller;
    Shown out;
    // Without a completion the caret is left out, so that moving or scrolling yields equal values
    // and no rebuild.
    if (!c.completion()) return out;
    out.completion = c.completion();
    out.selected = c.completionIndex;
    // The caret's box in the area: right of the gutter and one cell, below the scroll top.
    const tavik::CodeLayout& layout = widget().controller->layout();
    const QRectF caret = layout.caretRect(c.editing().primary().caret);
    // From text to area coordinates. A caret at x 16, y 300 with a gutter of 40, cells 8 wide and
    // a scroll top of 100 comes out at x 64, y 200.
    out.caret = caret.translated(layout.gutterWidth() + layout.metrics().charWidth, -c.scrollTop);
    return out;
  }

  Shown _shown;
  tk::ListenerId _listener = 0;
};

std::unique_ptr<tk::StateBase> CompletionLayer::createState() const { return std::make_unique<CompletionLayerState>(); }

}  // namespace

// Starts from the light or dark base theme and fills in scopes by pointing them at existing
// styles.
tavik::HighlightTheme editorHighlightTheme(const tavik::ColorScheme& scheme, Language language) {
  tavik::HighlightTheme theme =
      scheme.brightness == tk::Brightness::dark ? tavik::HighlightTheme::atomOneDark() : tavik::HighlightTheme::atomOneLight();
  const std::pair<const char*, const char*> aliases[] = {
      {"attr", "name"},
      {"property", "name"},
      {"title.function", "title"},
      {"title.class", "title.class_"},
      {"title.class.inherited", "title.class_"},
      {"variable.language", "built_in"},
  };
  for (const auto& [scope, existing] : aliases) theme.alias(QString::fromLatin1(scope), QString::fromLatin1(existing));
  // In JSON, keywords take the style of literals.
  if (language == Language::json) theme.alias(QStringLiteral("keyword"), QStringLiteral("literal"));
  // The base text and background come from the app's colour scheme, so the editor blends with the
  // page around it.
  theme.set(QStringLiteral("root"), tavik::HighlightStyle{scheme.onSurface, scheme.surface, false, false});
  return theme;
}

std::unique_ptr<tk::StateBase> EditorView::createState() const { return std::make_unique<EditorViewState>(); }

EditorViewState::~EditorViewState() = default;

void EditorViewState::initState() {
  if (!editorNativeReady()) {
    // Set once and kept: didUpdateWidget() then loads no document, and build() shows the message.
    _loadFailure = QStringLiteral("Bad state: OrvaneLib is not initialized");
    return;
  }
  show(widget().document);
}

void EditorViewState::didUpdateWidget(const tk::Widget& old) {
  const auto& was = static_cast<const EditorView&>(old);
  // The source was built for the old language and schema; buildEditor() makes a new one when it
  // finds none.
  if (was.language != widget().language || was.schema != widget().schema) _completionSource.reset();
  if (!_loadFailure && was.document != widget().document) show(widget().document);
}

void EditorViewState::dispose() {
  // Closed before the menu, so that callbacks set off by taking the menu down no longer reach this
  // state.
  _guard.close();
  closeMenu();
  if (_controller) _controller->removeListener(_controllerListener);
}

void EditorViewState::show(const std::shared_ptr<tavik::CodeDocument>& document) {
  // A null document leaves whatever is shown in place.
  if (!document) return;
  // This path comes from didUpdateWidget(), in the middle of a build. Loading waits for the end of
  // the frame, so that listeners don't ask for a rebuild during it.
  if (_controller) {
    // The document of that moment, not necessarily this one: a later one may have come.
    tk::Scheduler::instance().addPostFrameCallback(_guard.bind([this](tk::Duration) {
      if (!widget().document) return;
      // The menu's commands and remembered selection belong to the document about to be replaced.
      closeMenu();
      _controller->load(widget().document);
      setState();
    }));
    return;
  }
  // Made once and kept until the state goes, so listeners on it stay valid across documents.
  _controller = std::make_shared<tavik::CodeAreaController>(document, codeLanguageOf(widget().language));
  // Only showing or hiding the find panel changes this view's layout; the area, the panel and
  // the completion popup follow the controller themselves, so typing rebuilds none of the rest.
  _findActive = _controller->find().visible;
  _controllerListener = _controller->addListener([this] {
    if (!mounted() || _controller->find().visible == _findActive) return;
    setState([&] { _findActive = _controller->find().visible; });
  });
  tk::Scheduler::instance().addPostFrameCallback(_guard.bind([this](tk::Duration) {
    // After the frame the view has been built and can be found by its key, so the owner's callback
    // can get the controller through it.
    if (widget().onReady) widget().onReady();
  }));
}

void EditorViewState::search(bool replace) {
  if (!_controller) return;
  _controller->find().visible = true;
  _controller->find().replaceMode = replace && !widget().readOnly;
  // The flags are plain fields; this call is what tells the listener in show(), which then brings
  // up the panel.
  _controller->changed();
}

void EditorViewState::closeMenu() {
  // Both members are emptied before anything else, so a listener or route result that calls back
  // in here during the pop finds nothing left to close.
  auto watch = std::move(_menuWatch);
  auto route = std::move(_menu);
  if (watch && watch->listening) {
    watch->controller->removeListener(watch->controllerListener);
    _areaFocus.removeListener(watch->focusListener);
    watch->listening = false;
  }
  // Pops only while the menu is the top route; with another route above it, a pop would take that
  // one.
  if (route && route->navigator() && route->navigator()->mounted() && route->navigator()->currentRoute() == route.get())
    route->navigator()->pop();
}

void EditorViewState::showContextMenu(const tavik::CodeContextMenuRequest& request) {
  if (!mounted()) return;
  // One menu at a time: an older one and its listeners go before the new watch is made.
  closeMenu();
  tk::NavigatorState* navigator = tk::Navigator::maybeOf(context());
  auto* navigatorBox = navigator ? dynamic_cast<tk::RenderBox*>(navigator->context().findRenderObject()) : nullptr;
  if (!navigatorBox || !navigatorBox->hasSize()) return;
  const AppLocalizations words = AppLocalizations::of(context());

  auto watch = std::make_shared<MenuWatch>();
  watch->controller = _controller;
  watch->request = request;
  std::weak_ptr<MenuWatch> weakWatch = watch;
  auto close = _guard.bind([this] { closeMenu(); });
  // Select all leaves the menu open; the items are made again for the new selection.
  std::function<void()> recompute;
  auto itemsFor = [words, close](const tavik::CodeContextMenuRequest& r, std::function<void()> after) {
    return editorMenuItems(r, words.cut(), words.copy(), words.paste(), words.selectAll(), close, std::move(after));
  };
  // Holds the watch weakly, since the watch owns the items and the items own this callback. It
  // remembers the new selection before setting the items, so the next check sees nothing changed.
  auto afterSelectAll = [weakWatch, itemsFor] {
    auto w = weakWatch.lock();
    if (!w) return;
    w->selectingAll = false;
    w->remember();
    // In an empty document Select all selects nothing, so Cut and Copy stay out.
    w->request.hasSelection = w->controller->document().length() > 0;
    w->request.allSelected = true;
    // `allSelected` now drops the Select all entry, so no follow-up is needed. In an editable
    // document with text, what remains is Cut, Copy and Paste.
    w->items->set(itemsFor(w->request, nullptr));
  };
  auto selectAll = request.selectAll;
  // Wraps the request's own callback, copied first so that the wrapper doesn't call itself. The
  // flag must be up before the selection changes, or the change would close the menu.
  watch->request.selectAll = [weakWatch, selectAll] {
    if (auto w = weakWatch.lock()) w->selectingAll = true;
    selectAll();
  };
  auto items = itemsFor(watch->request, afterSelectAll);
  // Nothing is registered or pushed yet, so leaving here needs no cleanup.
  if (items.empty()) return;
  watch->items->items = std::move(items);

  // An empty rectangle at the pointer, in the navigator's coordinates, as the route is laid out
  // there.
  const QRectF anchor(navigatorBox->globalToLocal(request.globalPosition), QSizeF(0, 0));
  const auto* kitWords = tavik::UiLocalizations::maybeOf(context());
  auto menuItems = watch->items;
  auto route = std::make_shared<tavik::AnchoredPopupRoute>(
      [anchor]() -> std::optional<QRectF> { return anchor; }, kitWords ? kitWords->close() : QString(),
      [menuItems](tk::BuildContext&) -> tk::WidgetRef {
        return tk::make<tk::AnimatedBuilder>(menuItems, [menuItems](tk::BuildContext&, const tk::WidgetRef&) -> tk::WidgetRef {
          return tk::make<tavik::PopupMenu>(menuItems->items);
        });
      },
      tavik::PopupPlacement::belowPoint);
  route->modal = false;

  watch->remember();
  watch->hadFocus = _areaFocus.hasFocus();
  auto check = _guard.bind([this, weakWatch] {
    auto w = weakWatch.lock();
    // Ignores a check that belongs to a menu which has since been closed or replaced.
    if (!w || w != _menuWatch) return;
    if (w->outdated(_areaFocus)) closeMenu();
  });
  watch->controllerListener = _controller->addListener(check);
  watch->focusListener = _areaFocus.addListener(check);
  watch->listening = true;
  // Stored before the push, so that closeMenu() already knows the menu if something closes it
  // right away.
  _menuWatch = watch;
  _menu = route;
  std::weak_ptr<tk::Route> pushed = route;
  _guard.then(navigator->push(route), [this, pushed](const tk::RouteResult&) {
    // After closeMenu() the member is empty or holds a newer menu, so the late result of the old
    // route can't close the new one.
    if (_menu && _menu == pushed.lock()) {
      _menu.reset();  // gone by itself: only the listeners are left to remove
      closeMenu();
    }
  });
}

tk::WidgetRef EditorViewState::build(tk::BuildContext& context) {
  if (_loadFailure) {
    const AppLocalizations words = AppLocalizations::of(context);
    auto status = tk::make<tavik::NullStatus>(std::make_shared<ErrorIllustration>());
    status->title = words.editorUnavailable();
    status->message = *_loadFailure;
    return status;
  }
  // The editor is built only with a controller, which buildEditor() uses without a check.
  return tk::make<tavik::NullStatusSwitcher>(!_controller, false, false, _controller ? buildEditor(context) : tk::SizedBox::shrink());
}

tk::WidgetRef EditorViewState::buildEditor(tk::BuildContext& context) {
  const EditorFontSize fontSize = _watches.select(context, appSettingProvider, [](const AppSettingProps& p) { return p.editorFontSize; });
  const bool lineWrap = _watches.select(context, appSettingProvider, [](const AppSettingProps& p) { return p.editorLineWrap; });
  const tavik::ThemeDataRef theme = tavik::Theme::of(context);
  const bool readOnly = widget().readOnly;

  tavik::CodeAreaStyle style;
  style.fontFamily = widget().fontFamily;
  style.fontSize = double(editorFontSize(fontSize));
  const tavik::ColorScheme& scheme = theme->colorScheme;
  // The colours are kept until the scheme or language changes; a rebuild for another font size or
  // wrap setting reuses them.
  if (!_coloursFor || !(_coloursFor->first == scheme) || _coloursFor->second != widget().language) {
    _coloursFor.emplace(scheme, widget().language);
    const bool dark = scheme.brightness == tk::Brightness::dark;
    _colours = tavik::CodeAreaColors::themed(editorHighlightTheme(scheme, widget().language),
                                             dark ? tavik::CodeAreaColors::dark() : tavik::CodeAreaColors::light());
    _colours.caret = scheme.primary;
    _colours.selection = tavik::textSelectionColorOf(scheme);
  }
  style.colors = _colours;
  // Measuring the font is left out while the size is the same as last time.
  if (style.fontSize != _fontSize) {
    _fontSize = style.fontSize;
    _controller->setMetrics(tavik::measureCodeFont(style));
  }
  _controller->softWrap = lineWrap;
  // Set only on a real change, as this runs on every build.
  if (_controller->readOnly() != readOnly) _controller->setReadOnly(readOnly);
  if (readOnly) {
    // A read-only area offers no completions; the popup layer is left out below for the same
    // reason.
    _controller->completionSource.reset();
  } else {
    if (!_completionSource) _completionSource = areaCompletionSource(widget().language, widget().schema);
    _controller->completionSource = _completionSource;
  }

  // The area starts below the floating bar, or 8 below the find panel, which keeps the bar's
  // room above itself; it ends above the bottom inset.
  const double barInset = tavik::BuildContextExtension::appBarInset(context);
  const bool findShown = _findActive;
  // With a bar inset of 56, the top padding is 56 while the panel is hidden. While it is shown the
  // panel takes the 56 and the area keeps 8.
  _innerPadding = tk::EdgeInsets::only(0, findShown ? 8 : barInset, 0, tavik::BuildContextExtension::bottomInset(context));
  std::vector<tk::WidgetRef> column;
  if (findShown) {
    auto panel = tk::make<FindPanel>(_controller, readOnly, barInset);
    // The panel had the focus; when it hides, typing goes back to the area.
    panel->onHide = [this] { _areaFocus.requestFocus(); };
    column.push_back(panel);
  }
  // Kept by key: the switcher rebuilds what surrounds its content when the entrance ends, and
  // the area must keep its state and its place in the focus tree through that.
  auto area = tk::make<tavik::CodeArea>(_controller, style, _areaKey);
  area->focusNode = &_areaFocus;
  area->clipboard = widget().clipboard;
  area->autofocus = true;
  area->onFind = [this](bool replace) { search(replace); };
  area->onContextMenu = [this](const tavik::CodeContextMenuRequest& request) { showContextMenu(request); };
  area->magnifierConfiguration = tavik::textLoupeConfiguration();
  // The bar's hint names the line at the top of the view; the area's own mouse drags select.
  area->scrollbarBuilder = [weak = std::weak_ptr(_controller)](tk::BuildContext&, const tk::ScrollControllerRef& vertical,
                                                                tk::WidgetRef scrollView) -> tk::WidgetRef {
    // The hint callback holds the controller weakly and gives no text once it is gone.
    return tk::make<tavik::FloatingScrollbar>(
        vertical, [weak](double) { return weak.lock() ? tavik::codeScrollHint(*weak.lock()) : QString(); }, scrollView);
  };
  area->onClipboardWriteFailed = [this] {
    if (mounted()) dialogs().showBanner(AppLocalizations::of(this->context()).clipboardWriteFailed(), tavik::BannerLevel::error);
  };
  tk::TextStyle codeStyle;
  codeStyle.fontFamily = style.fontFamily;
  codeStyle.fontSize = style.fontSize;
  codeStyle.color = scheme.onSurface;
  // The popup layer comes after the area, so it is drawn on top.
  std::vector<tk::WidgetRef> layers{tk::Positioned::fill(area)};
  if (!readOnly)
    layers.push_back(tk::Positioned::fill(tk::make<CompletionLayer>(_controller, codeStyle, [this](qsizetype i) {
      _controller->acceptCompletion(i);
      // Accepting by pointer may leave the focus elsewhere; asking for it lets typing go on after
      // the inserted text.
      _areaFocus.requestFocus();
    })));
  auto stack = tk::make<tk::Stack>(layers);
  stack->fit = tk::StackFit::expand;
  // The padding goes around the whole stack, so area and popup layer share one origin and the
  // caret box needs no further offset.
  column.push_back(tk::make<tk::Expanded>(tk::make<tk::Padding>(_innerPadding, stack)));
  auto body = tk::make<tk::Column>(column);
  body->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  return body;
}

}  // namespace ov
