/*
 * Lets the user walk through folders to pick a file or a name to save under, and returns the path
 * as a file URL. The state keeps the folder, the filter index, the selected path and the entries
 * read for them; a change of folder or filter resets the selection and reloads within one
 * setState, so that the list matches. finish() is the way out with a result, reached from the
 * accept button, the name field or a second tap, while Cancel pops without one. KitFileChooser
 * pushes the page and awaits that result.
 */
#include "app/common/ui/file_chooser_page.h"

#include "app/l10n/locale.h"
#include "app/common/null_status_illustration.h"
#include "app/common/ui/dialogs.h"
#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/fields/text_field.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/rows/decoration_list_item.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

namespace ov {

namespace {

// The stem ends at (12, 5), which is also the tip of the head, so the two points have to move
// together.
Glyph upGlyph() {
  GlyphPolyline stem{GlyphRole::line, false, {{12, 19, 0}, {12, 5, 0}}, false};
  GlyphPolyline head{GlyphRole::line, false, {{6.5, 10.5, 0}, {12, 5, 0.4}, {17.5, 10.5, 0}}, false};
  return Glyph{{GlyphShape(stem), GlyphShape(head)}, false};
}

Glyph folderGlyph() {
  GlyphPolyline outline{GlyphRole::body, false, {{3, 5.5, 2}, {9.5, 5.5, 1}, {11.5, 8}, {21, 8, 2}, {21, 19, 2}, {3, 19, 2}}, true};
  return Glyph{{GlyphShape(outline)}, false};
}

}  // namespace

std::unique_ptr<tk::StateBase> FileChooserPage::createState() const { return std::make_unique<FileChooserPageState>(); }

// The folder has to be set before reload() reads it, and the name controller has to exist before
// the first build, which reads its text. No setState is needed for this first load.
void FileChooserPageState::initState() {
  _folder = startFolder(widget().request.folder);
  _name = std::make_unique<tk::TextEditingController>(widget().request.name);
  // The save button follows the name.
  _nameListener = _name->addListener([this] {
    if (mounted()) setState([] {});
  });
  reload();
}

// The listener captures this state, so it is removed before the base class tears the state down.
void FileChooserPageState::dispose() {
  _name->removeListener(_nameListener);
  tk::State<FileChooserPage>::dispose();
}

// Without filters the index is not used and the folder is listed unfiltered. Otherwise _filter is
// in range: it starts at 0 and is changed only by the chips, which are made from the same list. It
// does not rebuild by itself, so later callers wrap it in setState.
void FileChooserPageState::reload() {
  const QList<FileFilter>& filters = widget().request.filters;
  _entries = listFolder(_folder, filters.isEmpty() ? std::nullopt : std::optional<FileFilter>(filters[_filter]));
}

void FileChooserPageState::openFolder(const QString& folder) {
  setState([&] {
    _folder = folder;
    // The selection is a path in the folder being left; kept, it would leave the accept button
    // active for a file no longer in the list.
    _selected.reset();
    reload();
  });
}

// Checks for a path again, because submitting the name field gets here even when the accept button
// has no action. Without a path nothing happens and the page stays open.
void FileChooserPageState::finish(tk::BuildContext& context) {
  const bool save = widget().request.kind == FileChooserRequest::Kind::saveFile;
  const std::optional<QString> path = save ? saveTarget(_folder, _name->text()) : _selected;
  if (!path) return;
  tk::Navigator::of(context).pop(tk::RouteResult(QUrl::fromLocalFile(*path)));
}

tk::WidgetRef FileChooserPageState::buildEntry(tk::BuildContext& context, const FolderEntry& entry) {
  auto row = tk::make<tavik::DecorationListItem>(tk::make<tk::Text>(entry.name));
  row->leading = tk::make<tavik::GlyphIcon>(entry.isFolder ? folderGlyph() : glyphOf(NullStatusIllustration::profile));
  row->selected = !entry.isFolder && _selected == entry.path;
  const bool save = widget().request.kind == FileChooserRequest::Kind::saveFile;
  // The entry is captured by value, since opening a folder replaces _entries while this callback
  // is running. Folders are handled first, so they open in both modes. When saving, a tap only
  // fills in the name, and the controller's listener then triggers the rebuild.
  row->onTap = [this, entry, save, &context] {
    if (entry.isFolder) return openFolder(entry.path);
    if (save) return _name->setText(entry.name);
    // A second tap on the chosen file opens it.
    if (_selected == entry.path) return finish(context);
    setState([&] { _selected = entry.path; });
  };
  return row;
}

tk::WidgetRef FileChooserPageState::build(tk::BuildContext& context) {
  const AppLocalizations words = currentAppLocalizations();
  const tavik::ColorScheme& scheme = tavik::Theme::of(context)->colorScheme;
  const FileChooserRequest& request = widget().request;
  const bool save = request.kind == FileChooserRequest::Kind::saveFile;

  const std::optional<QString> up = parentFolder(_folder);
  std::function<void()> goUp;
  // In a folder without a parent the function stays empty, so the up button has no action.
  if (up) goUp = [this, folder = *up] { openFolder(folder); };
  auto upButton = tk::make<tavik::IconButton>(goUp, tk::make<tavik::GlyphIcon>(upGlyph()));
  upButton->tooltip = words.back();
  auto path = tk::make<tk::Text>(_folder);
  path->maxLines = 1;
  path->overflow = tk::TextOverflow::ellipsis;
  auto header = tk::make<tk::Row>(std::vector<tk::WidgetRef>{upButton, tk::make<tk::SizedBox>(8.0, 0.0), tk::make<tk::Expanded>(path)});
  std::vector<tk::WidgetRef> column{header};
  if (!request.title.isEmpty()) {
    tk::TextStyle titleStyle;
    titleStyle.fontSize = 20;
    column.insert(column.begin(), tk::make<tk::Text>(request.title, titleStyle));
  }

  tk::WidgetRef list;
  if (_entries.isEmpty()) {
    list = tk::make<tk::Center>(tk::make<tk::Text>(words.noData()));
  } else {
    list = tk::make<tk::ListView>([this](tk::BuildContext& c, int i) { return buildEntry(c, _entries[i]); }, int(_entries.size()));
  }
  column.push_back(tk::make<tk::Expanded>(list));

  // A single filter leaves nothing to choose, so no chips are drawn, yet reload() still applies
  // it.
  if (request.filters.size() > 1) {
    std::vector<tk::WidgetRef> chips;
    for (int i = 0; i < int(request.filters.size()); ++i) {
      auto label = tk::make<tk::Text>(request.filters[i].name);
      auto pick = [this, i] {
        setState([&] {
          _filter = i;
          // The chosen file may not pass the new filter, so it is dropped with the old list.
          _selected.reset();
          reload();
        });
      };
      if (i == _filter)
        chips.push_back(tk::make<tavik::FilledButton>(pick, label));
      else
        chips.push_back(tk::make<tavik::OutlinedButton>(pick, label));
    }
    auto row = tk::make<tk::Row>(std::move(chips));
    row->spacing = 8;
    column.push_back(row);
  }

  if (save) {
    auto field = tk::make<tavik::TextField>(_name.get());
    tavik::InputDecoration decoration;
    decoration.hintText = words.name();
    field->decoration = decoration;
    field->onSubmitted = [this, &context](const QString&) { finish(context); };
    column.push_back(field);
  }

  // Uses the same test as finish(), so the button has an action just when there is a path to
  // return.
  const bool ready = save ? saveTarget(_folder, _name->text()).has_value() : _selected.has_value();
  std::function<void()> confirm;
  if (ready) confirm = [this, &context] { finish(context); };
  auto cancel = tk::make<tavik::TextButton>([&context] { tk::Navigator::of(context).pop(); }, tk::make<tk::Text>(words.cancel()));
  auto accept = tk::make<tavik::FilledButton>(confirm, tk::make<tk::Text>(save ? words.save() : words.select()));
  auto buttons = tk::make<tk::Row>(std::vector<tk::WidgetRef>{cancel, accept});
  buttons->mainAxisAlignment = tk::MainAxisAlignment::end;
  buttons->spacing = 8;
  column.push_back(buttons);

  auto body = tk::make<tk::Column>(std::move(column));
  body->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  body->spacing = 12;
  auto page = tk::make<tk::Container>(body);
  page->color = scheme.surface;
  page->padding = tk::EdgeInsets::all(16);
  return page;
}

KitFileChooser::KitFileChooser(std::function<tk::BuildContext*()> context) : _context(std::move(context)) {
  // The default looks the context up at each call, so the chooser can be created before the
  // navigator is mounted.
  if (!_context) _context = [] { return tavik::rootNavigatorKey()->currentContext(); };
}

QCoro::Task<std::optional<QUrl>> KitFileChooser::choose(FileChooserRequest request) {
  tk::BuildContext* context = _context();
  // Thrown inside a coroutine, so the caller receives it on awaiting the task and not from the
  // call itself.
  if (!context) throw FileChooserUnavailable("no window to show the file chooser in");
  const SharedFuture<std::optional<QUrl>> chosen =
      awaitable(tavik::BaseNavigator::push<QUrl>(*context, tk::make<FileChooserPage>(std::move(request))));
  co_return co_await chosen;
}

}  // namespace ov
