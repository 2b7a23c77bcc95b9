/*
 * Hosts a nested paged form in a sheet and asks before closing would lose work. A dismissal enters
 * handleDismiss, which may ask about pushed pages, then handleExit, which asks about saving when
 * changed() reports changes, and ends in close() or in the save action a descendant registered
 * through bindSave. _busy lets one such run happen at a time, and tokens from _guard tell late
 * answers whether the state still exists.
 */
#include "app/common/ui/form/nested_form_sheet.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/dialogs.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/small_pieces.h"
#include "app/common/ui/state_scope.h"
#include "app/tavik_ui/sheets/paged_sheet.h"
#include "app/tavik_ui/sheets/sheet.h"
#include "toolkit/navigation/navigator.h"

namespace ov {

namespace {

// An already completed future, for paths that have nothing to wait for.
tk::Future<tk::Unit> done() {
  tk::Completer<tk::Unit> completer;
  completer.complete();
  return completer.future();
}

}  // namespace

std::unique_ptr<tk::StateBase> NestedFormSheet::createState() const { return std::make_unique<NestedFormSheetState>(); }

// Called from below the sheet. It reaches the nearest enclosing sheet state, does nothing when
// there is none, and a later call replaces the earlier action.
void NestedFormSheet::bindSave(tk::BuildContext& context, NestedFormSave save) {
  if (auto* sheet = context.findAncestorStateOfType<NestedFormSheetState>()) sheet->_save = std::move(save);
}

void NestedFormSheetState::initState() {
  // The origin is read once: later changes of the working copy never move it.
  _changed = widget().snapshot(StateScope::containerOf(context()));
}

tk::WidgetRef NestedFormSheetState::build(tk::BuildContext&) {
  return tk::make<tavik::NestedPagedSheet>(
      widget().builder, [this] { handleDismiss(false); },
      [this](bool pagesPushed) { return handleDismiss(pagesPushed); });
}

// A question supplied by the caller wins; save only chooses between the two default dialogs. The
// answer has three values: true, false, or none when dismissed.
tk::Future<std::optional<bool>> NestedFormSheetState::ask(
    const std::function<tk::Future<std::optional<bool>>()>& question, bool save) {
  if (question) return question();
  if (save) return dialogs().showSaveChanges();
  return dialogs().showMessage(AppLocalizations::of(context()).confirmExitWindow());
}

tk::Future<tk::Unit> NestedFormSheetState::handleDismiss(bool pagesPushed) {
  // A dismissal while a question is still open returns at once and doesn't stack a second dialog.
  if (_busy) return done();
  _busy = true;
  tk::Completer<tk::Unit> finished;
  const tavik::ViewGuard::Token alive = _guard.token();
  auto exit = [this, alive, finished]() mutable {
    // With the state gone, only the future is completed; this must not be touched any more.
    if (!alive) {
      finished.complete();
      return;
    }
    handleExit().then([this, alive, finished](const tk::Unit&) mutable {
      if (alive) _busy = false;
      finished.complete();
    });
  };
  // With changes already in the working copy this question is skipped, because handleExit asks its
  // own; the user gets one question, not two.
  if (pagesPushed && !changed()) {
    // Pushed pages may hold edits not yet written to the working copy.
    ask(widget().questions.confirmExitWindow, false).then([this, alive, exit, finished](const std::optional<bool>& answer) mutable {
      // Both false and a dismissed question fail this comparison, so the sheet stays and _busy is
      // released for the next attempt.
      if (answer == true) {
        exit();
        return;
      }
      if (alive) _busy = false;
      finished.complete();
    });
  } else {
    exit();
  }
  return finished.future();
}

tk::Future<tk::Unit> NestedFormSheetState::handleExit() {
  if (!changed()) {
    close();
    return done();
  }
  tk::Completer<tk::Unit> finished;
  ask(widget().questions.saveChanges, true).then([this, alive = _guard.token(), finished](const std::optional<bool>& answer) mutable {
    if (!alive || !answer) {
      finished.complete();  // dismissed, or the sheet went meanwhile: it stays as it is
      return;
    }
    if (*answer) {
      // The save action closes the sheet itself when its checks pass.
      if (!_save) {
        finished.complete();
        return;
      }
      // When the action's checks fail the sheet stays open; finishing here lets handleDismiss
      // release _busy, so closing can be tried again.
      _save().then([finished](const tk::Unit&) mutable { finished.complete(); });
      return;
    }
    close();  // "Cancel": the changes are discarded
    finished.complete();
  });
  return finished.future();
}

void NestedFormSheetState::close() {
  // Reached from asynchronous answers too, when the sheet may already have left the tree.
  if (!mounted()) return;
  tk::NavigatorState& navigator = tk::Navigator::of(context());
  tk::ModalRoute* own = tk::ModalRoute::of(context());
  // An answer arrives while its question's dialog is still the top route, where a pop would
  // land: the sheet's own route goes.
  if (!own || navigator.currentRoute() == own) navigator.pop();
  else navigator.removeRoute(*own);
}

tk::Future<tk::RouteResult> showNestedFormSheetAny(tk::BuildContext& context, NestedFormSheet::Snapshot snapshot,
                                                   tk::RoutePageBuilder builder, QList<StateOverride> overrides,
                                                   std::optional<qint64> profileId,
                                                   NestedFormSheetQuestions questions) {
  tavik::SheetProps props;
  props.backgroundColor = QColor(Qt::transparent);
  props.detents = kNestedSheetDetents;
  return tavik::showFormSheet(
      context,
      [snapshot = std::move(snapshot), builder = std::move(builder), overrides = std::move(overrides),
       profileId, questions = std::move(questions)](tk::BuildContext&) -> tk::WidgetRef {
        // The captures are copied, not moved out, so the builder can run more than once.
        auto sheet = tk::make<NestedFormSheet>(snapshot, builder);
        sheet->questions = questions;
        // The scope sits above the sheet because initState looks up its container from the sheet's
        // context to take the snapshot.
        tk::WidgetRef scope = tk::make<StateScope>(overrides, sheet);
        if (profileId) return tk::make<ProfileIdProvider>(*profileId, scope);
        return scope;
      },
      props);
}

}  // namespace ov
