/*
 * Draws the list of stored icon sets and the searchable grid of one set, and carries out what the
 * user starts from them. Both builds watch the same provider, so a finished change comes back as a
 * rebuild and no handler refreshes its page by hand. Imports and downloads go through _run to the
 * action object, while renames, reorders and deletions are written straight to the stored list.
 * Form and dialog answers arrive later through _guard, so their callbacks carry their own copies
 * of the set or id they concern.
 */
#include "app/features/icon_sets/ui/icon_sets_view.h"

#include "app/common/exception.h"
#include "app/common/num.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/app_runs.h"
#include "app/common/ui/state_scope.h"
#include "app/l10n/locale.h"
#include "app/common/ui/details/chip_title.h"
#include "app/common/ui/dialogs.h"
#include "app/common/ui/icon_grid.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/null_status_illustrations.h"
#include "app/common/ui/resource_list_page.h"
#include "app/common/ui/rows/list_item.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/common/ui/target_icon.h"
#include "app/common/ui/form/list_editor_add_action.h"
#include "app/common/ui/form/named_url_form.h"
#include "app/features/icon_sets/icon_set_edits.h"
#include "app/models/path_glyph.h"
#include "app/providers/actions/icon_sets.h"
#include "app/providers/progress.h"
#include "app/providers/stored_lists.h"
#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/forms/input_dialog.h"
#include "app/tavik_ui/popups/context_menu.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/status/null_status.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

namespace ov {

using tk::WidgetRef;

namespace {

const Glyph& iconSetsOptionsGlyph() {
  static const Glyph g = pathGlyph({{GlyphRole::line, "M4 7h10M18 7h2M4 17h2M10 17h10"},
                                    {GlyphRole::line, "M16 5v4M8 15v4"}});
  return g;
}

// The result may be null, so every caller tests it before writing; with null the edit is left out
// and the stored list stays as it was.
IconSets* iconSetsCopyOf(ProviderContainer& container) { return container.notifier(iconSetsProvider).copy(); }

struct IconSetRowActions {
  std::function<void(const IconSet&)> preview, sync, options, remove;
};

// The callbacks hold copies of the set, so a row acts on the set as it was drawn, even when the
// stored list changes while its menu is open.
WidgetRef iconSetRow(tk::BuildContext& context, const IconSet& set, const IconSetRowActions& actions) {
  const AppLocalizations t = AppLocalizations::of(context);
  auto title = tk::make<ChipTitle>(set.name);
  title->tag = compact(set.icons.size());
  auto item = tk::make<ListItem>(title);
  item->leading = tk::make<tk::SizedBox>(32.0, 32.0, tk::make<CommonTargetIcon>(set.cover()));
  item->subtitle = tk::make<tk::Text>(isRemoteIconSet(set) ? t.remote() : t.local(),
                                      tavik::BuildContextExtension::listCaptionStyle(context));
  item->trailing = tk::make<tavik::DisclosureIndicator>();
  item->onTap = [actions, set] { actions.preview(set); };
  std::vector<tavik::PopupMenuItem> menu;
  // iconSetMenuEntries decides which entries exist and in what order; the switch only gives each
  // its label, glyph and callback. A remote set gets three, a local one two.
  for (const IconSetMenuEntry entry : iconSetMenuEntries(set)) {
    switch (entry) {
      case IconSetMenuEntry::sync:
        menu.push_back({.label = t.sync(), .glyph = resourceSyncGlyph(), .onTap = [actions, set] { actions.sync(set); }});
        break;
      case IconSetMenuEntry::options:
        menu.push_back({.label = t.options(), .glyph = iconSetsOptionsGlyph(), .onTap = [actions, set] { actions.options(set); }});
        break;
      case IconSetMenuEntry::remove:
        menu.push_back({.label = t.delete_(), .glyph = trashGlyph(), .onTap = [actions, set] { actions.remove(set); }, .destructive = true});
        break;
    }
  }
  return tk::make<tavik::ContextMenuRegion>(std::move(menu), item);
}

}  // namespace

std::unique_ptr<tk::StateBase> IconSetsView::createState() const { return std::make_unique<IconSetsViewState>(); }

// Read once, before any handler can run. Tasks capture this pointer instead of the state, so a
// running import does not reach back into the page.
void IconSetsViewState::initState() { _iconSetsAction = StateScope::containerOf(context()).read(iconSetsActionProvider).get(); }

// The tag is the one build watches for the page's busy mark. The returned set is dropped by the
// empty callback because the new list arrives through the watched provider.
void IconSetsViewState::_run(std::function<QCoro::Task<IconSet>()> task, std::optional<QString> title) {
  // The run logs and shows a failure itself (an alert).
  _guard.run(appRuns().loadingRun(std::move(task), LoadingTag::iconSets, false, std::move(title)), [](const auto&) {});
}

void IconSetsViewState::handleImportFromUrl() {
  const AppLocalizations t = AppLocalizations::of(context());
  _guard.then(showNamedUrlForm(context(), t.importUrl()), [this](const std::optional<NamedUrl>& entry) {
    // A cancelled form gives no entry and starts nothing. The task captures the action and a copy
    // of the entry, since the callback's reference does not outlive the callback.
    if (entry) _run([action = _iconSetsAction, entry = *entry] { return action->importUrl(entry.url, entry.label); });
  });
}

void IconSetsViewState::handleImportFromFile() { _guard.run(importFromFile()); }

QCoro::Task<void> IconSetsViewState::importFromFile() {
  // Taken before the first wait: the page can close while the file picker is open, and the token
  // tells whether `this` may still be used afterwards.
  const auto alive = _guard.token();
  auto picking = pickResourceFile();
  const std::optional<PickedFile> picked = co_await std::move(picking);
  if (!picked || !alive) co_return;
  const PickedFile file = *picked;
  // Not guarded: a failed read reaches the page's guard. Malformed sequences are replaced.
  const QString text = QString::fromUtf8(readBytes(file)());
  // Asked again after the read because _run uses members of the state.
  if (!alive) co_return;
  _run([action = _iconSetsAction, name = file.name, text] { return action->importContent(name, text); });
}

void IconSetsViewState::handleSync(IconSet set) {
  // Copied first because the capture below moves the set. Call arguments have no fixed order of
  // evaluation, so set.name in the same call could be read after the move.
  const QString title = set.name;
  _run([action = _iconSetsAction, set = std::move(set)] { return action->sync(set); }, title);
}

void IconSetsViewState::handleEditOptions(IconSet set) {
  const AppLocalizations t = AppLocalizations::of(context());
  if (isRemoteIconSet(set)) {
    _guard.then(showNamedUrlForm(context(), t.options(), set.name, set.url), [this, set](const std::optional<NamedUrl>& entry) {
      if (!entry) return;
      const IconSetOptionsEdit edit = editedRemoteIconSet(set, entry->label, entry->url);
      // With the address unchanged there is nothing to fetch, and the new name is stored at once.
      // For a set "A" at u1, the form "B" and u1 ends here; "B" and u2 goes on to sync, with "B"
      // as the title of a failure.
      if (!edit.download) {
        if (IconSets* copy = iconSetsCopyOf(StateScope::containerOf(context()))) copy->put(edit.set);
        return;
      }
      _run([action = _iconSetsAction, changed = edit.set] { return action->sync(changed); }, edit.set.name);
    });
    return;
  }
  auto input = std::make_shared<tavik::InputDialog>(t.options(), set.name);
  input->labelText = t.name();
  input->maxLength = 64;  // characters
  // The localizations are asked for at each check instead of captured, so the message uses the
  // language current at that moment.
  input->validator = [](const QString& text) { return iconSetNameIssue(text, currentAppLocalizations()); };
  _guard.then(dialogs().showCommonDialog<QString>(input), [this, set](const std::optional<QString>& name) {
    // The validator's rule is repeated here, so a blank name is not stored whatever the dialog
    // returns. The dialog's text is untrimmed: " Flags " is stored as "Flags".
    if (!name || name->trimmed().isEmpty()) return;
    IconSet renamed = set;
    renamed.name = name->trimmed();
    if (IconSets* copy = iconSetsCopyOf(StateScope::containerOf(context()))) copy->put(renamed);
  });
}

void IconSetsViewState::handleDelete(IconSet set) {
  const AppLocalizations t = AppLocalizations::of(context());
  const MessageOptions options = resourceDeleteOptions(t);
  _guard.then(dialogs().showMessage(t.deleteTip(set.name), options), [this, id = set.id](const std::optional<bool>& ok) {
    // A dismissed dialog gives no value and a refusal gives false; both differ from true, so only
    // an explicit yes deletes.
    if (ok != true) return;
    if (IconSets* copy = iconSetsCopyOf(StateScope::containerOf(context()))) copy->del(id);
  });
}

// Only the id is passed on. The preview looks the set up in each build and so follows a rename or
// deletion made while it is open.
void IconSetsViewState::handlePreview(const IconSet& set) {
  tavik::BaseNavigator::push<bool>(context(), tk::make<_IconSetPreviewView>(set.id));
}

WidgetRef IconSetsViewState::build(tk::BuildContext& context) {
  const AppLocalizations t = AppLocalizations::of(context);
  const std::optional<QList<IconSet>> sets = _watches.watch(context, iconSetsProvider);
  const QList<IconSet> list = sets.value_or(QList<IconSet>{});

  IconSetRowActions actions;
  actions.preview = _guard.bind([this](const IconSet& s) { handlePreview(s); });
  actions.sync = _guard.bind([this](const IconSet& s) { handleSync(s); });
  actions.options = _guard.bind([this](const IconSet& s) { handleEditOptions(s); });
  actions.remove = _guard.bind([this](const IconSet& s) { handleDelete(s); });

  auto page = tk::make<ResourceListPage>(t.iconSets());
  page->busy = _watches.watch(context, loadingProvider(LoadingTag::iconSets));
  // Left unset until the sets are loaded, which keeps "not known yet" apart from a loaded list of
  // zero sets.
  if (sets) page->count = int(list.size());
  // The id, not the index, identifies a row, so a row keeps its identity when the order changes.
  // Both closures hold the list the count was taken from, so an index from the page stays in
  // range.
  page->keyAt = [list](int i) { return list[i].id; };
  page->rowAt = [list, actions](tk::BuildContext& c, int i) { return iconSetRow(c, list[i], actions); };
  // Captures the container and not the state, so the callback needs no guard but relies on the
  // container outliving the page.
  page->onReorder = [container = &StateScope::containerOf(context)](int from, int to) {
    if (IconSets* copy = iconSetsCopyOf(*container)) copy->order(from, to);
  };
  page->addMenu = {
      {.label = t.importUrl(), .glyph = resourceLinkGlyph(), .onTap = _guard.bind([this] { handleImportFromUrl(); })},
      {.label = t.importFile(), .glyph = resourceImportFileGlyph(), .onTap = _guard.bind([this] { handleImportFromFile(); })},
  };
  page->illustration = NullStatusIllustration::icons;
  page->emptyText = t.nullTip(t.iconSets());
  return page;
}

std::unique_ptr<tk::StateBase> _IconSetPreviewView::createState() const { return std::make_unique<_IconSetPreviewViewState>(); }

void _IconSetPreviewViewState::handleSearch(const QString& text) {
  const SearchQuery query(text);
  // Typing that leaves the query equal causes no rebuild.
  if (query == _query) return;
  setState([&] { _query = query; });
}

WidgetRef _IconSetPreviewViewState::build(tk::BuildContext& context) {
  const AppLocalizations t = AppLocalizations::of(context);
  const std::optional<QList<IconSet>> sets = _watches.watch(context, iconSetsProvider);
  std::optional<IconSet> set;
  for (const IconSet& s : sets.value_or(QList<IconSet>{}))
    if (s.id == widget().id) {
      // Copied, because the list being looped over is a temporary that ends with the loop.
      set = s;
      break;
    }
  // Filtered anew in every build, so visibleIcons() matches the grid. A set that is not loaded or
  // was deleted gives an empty list and leads to the empty status below.
  _visible = set ? iconsMatching(set->icons, _query) : QList<IconSetIcon>{};

  auto grid = tk::make<SliverIconGrid>(_visible);
  const double top = contentTopPadding(context);
  const double bottom = tavik::BuildContextExtension::bottomInset(context) + 20;
  // The top and bottom space are slivers inside the scroll view and not padding around it, so the
  // icons can scroll through those areas while the first and last can still be brought clear of
  // them.
  auto content = tk::make<IconGridScrollView>(std::vector<WidgetRef>{
      tk::make<tk::SliverToBoxAdapter>(tk::make<tk::SizedBox>(std::nullopt, top)), grid,
      tk::make<tk::SliverToBoxAdapter>(tk::make<tk::SizedBox>(std::nullopt, bottom))});
  // An empty grid has two meanings, told apart by the third argument: with a query nothing
  // matched, without one the set has no icons.
  auto switcher = tk::make<tavik::NullStatusSwitcher>(false, _visible.isEmpty(), !_query.isEmpty(), content);
  switcher->noResultsTitle = t.noSearchResults();
  auto empty = tk::make<tavik::NullStatus>(illustrationOf(NullStatusIllustration::icons));
  empty->title = t.nullTip(t.icon());
  switcher->emptyStatus = empty;

  auto scaffold = tk::make<Scaffold>(switcher);
  scaffold->title = set ? set->name : t.iconSets();
  scaffold->searchState = std::make_shared<AppBarSearchState>(_guard.bind([this](const QString& text) { handleSearch(text); }));
  return scaffold;
}

}  // namespace ov
