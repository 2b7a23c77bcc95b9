/*
 * Edits a copy of the widget's entries and hands it back through handleSave, which the save action
 * calls directly and handleBack calls after a confirmed question. Answers from dialogs and editors
 * pass through _guard, because the page may be gone by the time they arrive. The selection holds
 * ids and not indexes, and whether it is empty decides which actions build offers and what a tap
 * on a row does.
 */
#pragma once

// The template bodies of EditView; included by edit_view.h only.

#include "app/common/iterable.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/dialogs.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/null_status_illustrations.h"
#include "app/common/ui/rows/list_item.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/common/ui/form/form_row.h"
#include "app/common/ui/form/list_editor_add_action.h"
#include "app/tavik_ui/lists/item_positions.h"
#include "app/tavik_ui/lists/tavik_reorderable_list.h"
#include "app/tavik_ui/routes/pop_scope.h"
#include "app/tavik_ui/status/null_status.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/scrolling/reorderable_list.h"
#include "toolkit/widgets/basic.h"

namespace ov {

// The entries are read from the widget just once; a later rebuild with other entries does not
// replace the edits. The second copy is what changed() compares with and what a reset restores.
template <class E>
void EditViewState<E>::initState() {
  _entries = this->widget().entries;
  _initialEntries = _entries;
}

// Compares contents and order, so undoing an edit by hand counts as unchanged, while turning [a,
// b] into [b, a] counts as a change.
template <class E>
bool EditViewState<E>::changed() const {
  return _entries != _initialEntries;
}

template <class E>
void EditViewState<E>::handleSelected(const E& entry) {
  const QString id = this->widget().flavour.idOf(entry);
  this->setState([&] { addOrRemove(_selection, id); });
}

// Works as a toggle: with entries a, b and c, a selection of {a} becomes all three, and a
// selection of all three becomes empty.
template <class E>
void EditViewState<E>::handleSelectAll() {
  QSet<QString> all;
  for (const E& e : _entries) all.insert(this->widget().flavour.idOf(e));
  this->setState([&] { _selection = _selection.contains(all) ? QSet<QString>{} : all; });
}

template <class E>
void EditViewState<E>::handleDelete() {
  const AppLocalizations t = AppLocalizations::of(this->context());
  MessageOptions options;
  options.destructive = true;
  options.confirmText = t.delete_();
  _guard.then(dialogs().showMessage(t.deleteMultipTip(this->widget().title), options), [this](const std::optional<bool>& ok) {
    // Both a refusal and an empty answer fail this test and leave entries and selection alone.
    if (ok != true) return;
    const std::function<QString(const E&)> idOf = this->widget().flavour.idOf;
    this->setState([&] {
      QList<E> kept;
      for (const E& e : _entries)
        if (!_selection.contains(idOf(e))) kept.append(e);
      _entries = kept;
      _selection.clear();
    });
  });
}

template <class E>
void EditViewState<E>::handleReorder(int from, int to) {
  this->setState([&] { _entries = copyAndReorder(_entries, from, to); });
}

// Passing no edited entry tells `ask` that a new one is wanted. An empty answer changes nothing.
template <class E>
void EditViewState<E>::handleAdd() {
  _guard.then(this->widget().flavour.ask(this->context(), _entries, std::nullopt), [this](const std::optional<E>& value) {
    if (!value) return;
    this->setState([&] {
      QList<E> next = _entries;
      next.append(*value);
      _entries = next;
    });
  });
}

// The entry is captured by value because the reference may not outlive the wait. The flavour's
// replace works on the entries as they are when the answer comes, and decides where the result
// goes.
template <class E>
void EditViewState<E>::handleEdit(const E& entry) {
  _guard.then(this->widget().flavour.ask(this->context(), _entries, entry), [this, entry](const std::optional<E>& value) {
    if (!value) return;
    this->setState([&] { _entries = this->widget().flavour.replace(_entries, entry, *value); });
  });
}

template <class E>
void EditViewState<E>::handleQuickEdit() {
  if (!this->widget().flavour.quickEdit) return;
  // The callback takes a whole new list, not a single change, and is bound to the guard because it
  // may be called after the page has gone.
  this->widget().flavour.quickEdit(this->context(), _entries,
                                   _guard.bind([this](QList<E> next) { this->setState([&] { _entries = std::move(next); }); }));
}

template <class E>
void EditViewState<E>::handleReset() {
  const AppLocalizations t = AppLocalizations::of(this->context());
  MessageOptions options;
  options.destructive = true;
  options.confirmText = t.reset();
  _guard.then(dialogs().showMessage(t.resetPageChangesTip(), options), [this](const std::optional<bool>& ok) {
    // Once the entries equal the initial ones, changed() is false and the rebuild drops the reset
    // and save actions.
    if (ok == true) this->setState([&] { _entries = _initialEntries; });
  });
}

template <class E>
void EditViewState<E>::handleSave() {
  tavik::BuildContextExtension::safeNestedPop(this->context(), this->widget().flavour.resultOf(_entries));
}

// The future tells the pop guard whether the page may go. A selection is dealt with first, so with
// changes and two selected rows the first back only clears the selection and the second asks about
// the changes.
template <class E>
tk::Future<bool> EditViewState<E>::handleBack() {
  tk::Completer<bool> done;
  if (!_selection.isEmpty()) {
    this->setState([&] { _selection.clear(); });
    done.complete(false);
    return done.future();
  }
  if (!changed()) {
    done.complete(true);
    return done.future();
  }
  dialogs().showSaveChanges().then([this, token = _guard.token(), done](const std::optional<bool>& answer) mutable {
    // The page is gone, so `this` must not be touched, but the future is still completed so that
    // its waiter is not left hanging.
    if (!token) {
      done.complete(false);
      return;
    }
    if (answer == true) {
      // False, although the page is about to close: handleSave pops it with the entries, whereas
      // true would let it go without them.
      done.complete(false);
      // The answer arrives while the question's dialog is still the top route, where a pop now
      // would land: the page leaves with its list once the dialog has gone.
      tk::Scheduler::instance().addPostFrameCallback(_guard.bind([this](tk::Duration) { handleSave(); }));
      // The callback above runs only after a frame, so one is requested in case nothing else
      // causes it.
      tk::Scheduler::instance().scheduleFrame();
    } else {
      // Cancel drops the changes; dismissing keeps the page.
      done.complete(answer == false);
    }
  });
  return done.future();
}

template <class E>
tk::WidgetRef EditViewState<E>::buildEntry(tk::BuildContext& context, const E& entry, int index, int count) {
  const auto& f = this->widget().flavour;
  const QString id = f.idOf(entry);
  const bool selecting = !_selection.isEmpty();
  auto select = _guard.bind([this, entry] { handleSelected(entry); });
  // The mode is fixed when the row is built; this holds because changes to the selection go
  // through setState, which rebuilds the rows.
  auto tap = _guard.bind([this, entry, selecting] {
    if (selecting) handleSelected(entry);
    else handleEdit(entry);
  });
  auto row = tk::make<SelectedDecorationListItem>(_selection.contains(id), selecting, f.titleOf(context, entry), select, tap);
  if (f.subtitleOf) row->subtitle = f.subtitleOf(context, entry);
  auto placed = tk::make<tavik::ItemPositionProvider>(tavik::itemPositionOf(index, count), row);
  // The id serves as the row's key, so a row keeps its identity when its index changes. Ids
  // therefore have to be unique within the list.
  return tk::make<tk::ReorderDragStartListener>(index, placed, true, tk::valueKey(id));
}

template <class E>
tk::WidgetRef EditViewState<E>::build(tk::BuildContext& context) {
  const auto& w = this->widget();
  const AppLocalizations t = AppLocalizations::of(context);
  const bool selecting = !_selection.isEmpty();
  tk::WidgetRef body;
  if (_entries.isEmpty()) {
    auto empty = tk::make<tavik::NullStatus>(illustrationOf(NullStatusIllustration::data));
    empty->title = t.noData();
    empty->message = w.description;
    body = empty;
  } else {
    // The item count and the builder share this copy, so an index stays valid even if _entries is
    // replaced before the next build.
    const QList<E> entries = _entries;
    auto list = tk::make<tavik::TavikReorderableListView>(
        int(entries.size()),
        [this, entries](tk::BuildContext& c, int i) { return buildEntry(c, entries[i], i, int(entries.size())); },
        [this](int from, int to) { handleReorder(from, to); });
    list->footer = w.description;
    list->padding = tk::EdgeInsets{16, contentTopPadding(context), 16, tavik::BuildContextExtension::bottomInset(context) + 24};
    body = list;
  }
  auto scaffold = tk::make<Scaffold>(body);
  scaffold->title = w.title;
  // While rows are selected, only deleting and selecting all are offered; adding, resetting and
  // saving come back once the selection is empty.
  if (selecting) {
    scaffold->selectionActions = selectionBarActions(context, [this] { handleDelete(); }, [this] { handleSelectAll(); });
  } else {
    if (changed()) {
      tavik::IconButtonData reset;
      reset.glyph = resetGlyph();
      reset.tooltip = t.reset();
      reset.onPressed = tavik::ActionRef([this] { handleReset(); });
      scaffold->actions.push_back(reset);
      tavik::IconButtonData save;
      save.glyph = checkGlyph();
      save.tooltip = t.save();
      save.onPressed = tavik::ActionRef([this] { handleSave(); });
      scaffold->confirmAction = save;
    }
    std::function<void()> quick;
    if (w.flavour.quickEdit) quick = [this] { handleQuickEdit(); };
    scaffold->actions.push_back(ListEditorAddAction{[this] { handleAdd(); }, quick, {}}.button(context));
  }
  // The token is checked before `this` is used: if the state has gone, there is nothing left to
  // ask about and the pop is allowed.
  return tk::make<tavik::PopGuard>(scaffold, [this, token = _guard.token()](tk::BuildContext&) {
    if (token) return handleBack();
    tk::Completer<bool> done;
    done.complete(true);
    return done.future();
  });
}

}  // namespace ov
