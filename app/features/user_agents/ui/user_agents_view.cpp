/*
 * Shows the agents as a reorderable list under a fixed default row and writes picks and list
 * changes back to two providers. The build watches both providers, while the handlers read them
 * afresh without watching. A handler that adds, edits or deletes waits for its dialog, passes the
 * visible entries and the choice to a pure function and gives the result to store, which writes
 * the list and then, if it differs, the choice. Dialog results and the callbacks given to widgets
 * go through the view guard.
 */
#include "app/features/user_agents/ui/user_agents_view.h"

#include "app/common/iterable.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/dialogs.h"
#include "app/common/ui/entry_dialog.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/common/ui/form/list_editor_add_action.h"
#include "app/features/user_agents/user_agent_edits.h"
#include "app/providers/config.h"
#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/forms/input_dialog.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/lists/item_positions.h"
#include "app/tavik_ui/lists/tavik_reorderable_list.h"
#include "app/tavik_ui/popups/context_menu.h"
#include "app/tavik_ui/popups/popup_menu.h"
#include "app/tavik_ui/rows/decoration_list_item.h"
#include "app/tavik_ui/sort/sortable.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

namespace ov {

using tk::WidgetRef;

namespace {

// One row: the check mark of the choice in a 24 x 24 box, the text on at most two lines and an
// optional trailing button.
WidgetRef userAgentItemOf(tk::BuildContext& context, const QString& text, bool selected, std::function<void()> onTap,
                          WidgetRef trailing) {
  auto title = tk::make<tk::Text>(text, tavik::BuildContextExtension::listTitleStyle(context));
  title->maxLines = 2;
  title->overflow = tk::TextOverflow::ellipsis;
  auto row = tk::make<tavik::DecorationListItem>(title);
  // The box is there for unselected rows too, with no child, so the text starts at the same place
  // whether or not the row is chosen.
  row->leading = tk::make<tk::SizedBox>(24.0, 24.0,
                                        selected ? WidgetRef(tk::make<tavik::GlyphIcon>(tavik::PopupMenu::checkMark()))
                                                 : WidgetRef(nullptr));
  row->trailing = std::move(trailing);
  row->selected = selected;
  row->onTap = std::move(onTap);
  return row;
}

}  // namespace

std::unique_ptr<tk::StateBase> UserAgentsView::createState() const { return std::make_unique<UserAgentsViewState>(); }

// Merges both providers the same way as the build does, so an index or entry taken from the page
// means the same here.
QList<QString> UserAgentsViewState::entries() {
  ProviderContainer& c = StateScope::containerOf(context());
  return visibleUserAgents(c.read(appSettingProvider).userAgents, c.read(patchClashConfigProvider).globalUa);
}

std::optional<QString> UserAgentsViewState::chosen() {
  return StateScope::containerOf(context()).read(patchClashConfigProvider).globalUa;
}

void UserAgentsViewState::handleSelect(const std::optional<QString>& agent) {
  StateScope::containerOf(context()).notifier(patchClashConfigProvider).update([agent](PatchClashConfig p) {
    p.globalUa = agent;
    return p;
  });
}

// The list and the choice live in different providers and are written one after the other. After
// renaming a chosen A to B, the list already holds B while A is still chosen, so entries() read
// between the two writes would give A as an extra last entry.
void UserAgentsViewState::store(const QList<QString>& list, const std::optional<QString>& next) {
  ProviderContainer& c = StateScope::containerOf(context());
  c.notifier(appSettingProvider).update([list](AppSettingProps p) {
    p.userAgents = list;
    return p;
  });
  // Adds and moves pass the current choice back, so they leave the patch alone.
  if (next != c.read(patchClashConfigProvider).globalUa) handleSelect(next);
}

// With no entry the dialog adds and starts empty; with one it edits and starts from that text.
tk::Future<std::optional<QString>> UserAgentsViewState::showInputDialog(const std::optional<QString>& entry) {
  const AppLocalizations t = AppLocalizations::of(context());
  auto dialog = std::make_shared<tavik::InputDialog>(entry ? t.edit() : t.add(), entry.value_or(QString()));
  dialog->labelText = t.userAgent();
  dialog->keyboardType = tk::TextInputType::text;
  dialog->inputFormatters = TextInputLimits::singleLine(kUserAgentMaxLength);
  // The visible entries are captured when the dialog opens. While editing A in [A, B], the text B
  // is refused as taken and A is accepted.
  dialog->validator = [initial = entry.value_or(QString()), visible = entries(), t](const QString& text) {
    return userAgentIssue(text, initial, visible, t);
  };
  tk::Completer<std::optional<QString>> done;
  tavik::showInputDialog(tk::Navigator::of(context(), true), dialog).then([done](const std::optional<QString>& text) mutable {
    // The validator judges the trimmed text, so the same trimmed text has to be handed on: " A "
    // is checked as A and must be stored as A.
    done.complete(text ? std::optional(text->trimmed()) : std::nullopt);
  });
  return done.future();
}

void UserAgentsViewState::handleAdd() {
  _guard.then(showInputDialog(std::nullopt), [this](const std::optional<QString>& text) {
    if (!text) return;
    // The entries and the choice are read after the dialog has closed, so the change builds on the
    // settings of that moment, not on those from when it opened.
    const UserAgentsChange change = withUserAgentAdded(entries(), chosen(), *text);
    store(change.list, change.chosen);
  });
}

void UserAgentsViewState::handleEdit(const QString& entry) {
  _guard.then(showInputDialog(entry), [this, entry](const std::optional<QString>& text) {
    // Confirming the old text writes nothing.
    if (!text || *text == entry) return;
    const UserAgentsChange change = withUserAgentEdited(entries(), chosen(), entry, *text);
    store(change.list, change.chosen);
  });
}

void UserAgentsViewState::handleDelete(const QString& entry) {
  const AppLocalizations t = AppLocalizations::of(context());
  MessageOptions options;
  options.title = t.tip();
  options.confirmText = t.delete_();
  options.destructive = true;
  _guard.then(dialogs().showMessage(t.deleteTip(t.userAgent()), options), [this, entry](const std::optional<bool>& ok) {
    // A dialog closed without an answer gives none, which differs from true and so keeps the
    // entry.
    if (ok != true) return;
    const UserAgentsChange change = withoutUserAgent(entries(), chosen(), entry);
    store(change.list, change.chosen);
  });
}

void UserAgentsViewState::handleReorder(int from, int to) {
  const QList<QString> shown = entries();
  // Both indexes count the shown entries without the default row. With a stored list [A, A, B] the
  // page shows [A, B], so index 1 is B; applying it to the stored list would move the second A.
  if (from < 0 || from >= shown.size() || to < 0 || to >= shown.size() || from == to) return;
  store(copyAndReorder(shown, from, to), chosen());
}

WidgetRef UserAgentsViewState::build(tk::BuildContext& context) {
  const AppLocalizations t = AppLocalizations::of(context);
  const std::optional<QString> current = _watches.watch(context, patchClashConfigProvider).globalUa;
  const QList<QString> shown = visibleUserAgents(_watches.watch(context, appSettingProvider).userAgents, current);
  const int count = int(shown.size()) + 1;  // with "Default"

  // The default row is the list's header but takes position 0 of the same group. With two entries
  // count is 3 and the rows take positions 0, 1 and 2, so header and entries are styled as one
  // block.
  auto defaultRow = tk::make<tavik::ItemPositionProvider>(
      tavik::itemPositionOf(0, count),
      userAgentItemOf(context, t.defaultText(), !current.has_value(), _guard.bind([this] { handleSelect(std::nullopt); }), nullptr));

  // The list keeps this builder and can call it after build has returned, so the locals are
  // captured by value.
  auto rowAt = [this, shown, current, count, t](tk::BuildContext& c, int i) -> WidgetRef {
    const QString entry = shown[i];
    WidgetRef trailing = tk::make<tavik::DetailButton>(pencilGlyph(), t.edit(), _guard.bind([this, entry] { handleEdit(entry); }));
    WidgetRef row = userAgentItemOf(c, entry, current == entry, _guard.bind([this, entry] { handleSelect(entry); }), trailing);
    tavik::PopupMenuItem editItem;
    editItem.label = t.edit();
    editItem.glyph = pencilGlyph();
    editItem.onTap = _guard.bind([this, entry] { handleEdit(entry); });
    tavik::PopupMenuItem deleteItem;
    deleteItem.label = t.delete_();
    deleteItem.glyph = trashGlyph();
    deleteItem.destructive = true;
    deleteItem.onTap = _guard.bind([this, entry] { handleDelete(entry); });
    // The entry's text can serve as the key because the visible entries hold no repeats. The
    // position is i + 1 to leave room for the default row.
    row = tk::make<tavik::ItemPositionProvider>(tavik::itemPositionOf(i + 1, count), row, tk::valueKey(entry));
    row = tk::make<tavik::ContextMenuRegion>(std::vector<tavik::PopupMenuItem>{editItem, deleteItem}, row);
    // The sortable index stays i, without that shift, since handleReorder counts entries only.
    return tk::make<tavik::SortableItem>(i, row);
  };
  // The length leaves out the default row, so it can't be dragged and no entry can be moved above
  // it.
  auto list = tk::make<tavik::TavikReorderableListView>(int(shown.size()), rowAt,
                                                        _guard.bind([this](int from, int to) { handleReorder(from, to); }));
  list->header = defaultRow;
  list->padding = tk::EdgeInsets{16, contentTopPadding(context), 16, tavik::BuildContextExtension::bottomInset(context) + 24};

  auto scaffold = tk::make<Scaffold>(list);
  scaffold->title = t.userAgent();
  scaffold->actions.push_back(ListEditorAddAction{_guard.bind([this] { handleAdd(); })}.button(context));
  // With a single entry there is nothing to reorder.
  scaffold->sortable = shown.size() > 1;
  return scaffold;
}

}  // namespace ov
