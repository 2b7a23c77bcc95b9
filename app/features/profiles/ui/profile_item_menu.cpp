/*
 * Turns the menu entries for a profile type into popup items and carries out the one that is
 * picked. Leaf entries go through a single switch, which opens a page or dialog or starts one of
 * the tasks below. Those tasks read their actions from the root container, not from the card, so
 * they can finish after the card is gone. A guard token protects what still depends on the card:
 * its context and the export banner.
 */
#include "app/features/profiles/ui/profile_item_menu.h"

#include <QFile>

#include "app/common/exception.h"
#include "app/common/print.h"
#include "app/common/ui/app_runs.h"
#include "app/common/ui/dialogs.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/openers.h"
#include "app/common/ui/state_scope.h"
#include "app/features/profiles/profile_menu.h"
#include "app/features/profiles/ui/edit_profile_view.h"
#include "app/features/profiles/ui/extend_view.h"
#include "app/features/profiles/ui/preview_profile_view.h"
#include "app/features/profiles/ui/profile_ports.h"
#include "app/l10n/locale.h"
#include "app/providers/actions/import.h"
#include "app/providers/actions/profiles.h"
#include "app/tavik_ui/routes/navigator.h"

namespace ov {

namespace {

// Carries out one picked entry and returns at once. The sync, export and delete tasks are started
// without being awaited; they go on by themselves after their first suspension. The context has to
// be live here, which the caller checks through the token.
void run(tk::BuildContext& context, const Profile& profile, ProfileMenuAction action, const tavik::ViewGuard::Token& alive) {
  const AppLocalizations t = currentAppLocalizations();
  switch (action) {
    case ProfileMenuAction::edit:
      // Custom profiles have their own sheet, reached through the screen openers; the other types
      // share the nested edit page.
      if (profile.type == ProfileType::custom) {
        screenOpeners().showCustomProfileSheet(context, profile.id);
      } else {
        showNestedExtend<bool>(context, [profile](tk::BuildContext&) { return tk::make<EditProfileView>(profile); });
      }
      return;
    case ProfileMenuAction::rename: renameProfile(profile); return;
    case ProfileMenuAction::runtimeConfig: pushNestedPage<bool>(context, previewProfilePage(profile)); return;
    case ProfileMenuAction::extend: tavik::BaseNavigator::push<bool>(context, tk::make<ExtendView>(profile.id)); return;
    case ProfileMenuAction::sync: syncProfile(profile); return;
    case ProfileMenuAction::copyLink:
      // The link is copied into the operation, which may still run when the profile reference has
      // ended.
      appRuns().safeRun([url = profile.url]() { return dialogs().copy(url); });
      return;
    case ProfileMenuAction::qrcode: dialogs().showQrCode(profile.url, t.shareQrcodeTip(), profile.realLabel()); return;
    case ProfileMenuAction::exportFile: exportProfileFile(profile, alive); return;
    case ProfileMenuAction::remove: deleteProfileAsking(profile); return;
    // Has no work of its own; the case keeps the switch complete.
    case ProfileMenuAction::more: return;
  }
}

// Builds an item and, through recursion, its submenu. An entry with two children yields an item
// with two child items and no tap handler; only an entry without children can be tapped.
tavik::PopupMenuItem itemOf(tk::BuildContext& context, const Profile& profile, const ProfileMenuEntry& entry,
                            const tavik::ViewGuard::Token& alive) {
  tavik::PopupMenuItem item;
  item.label = profileMenuLabel(entry.action, currentAppLocalizations());
  item.glyph = profileMenuGlyph(entry.action);
  item.destructive = entry.destructive;
  for (const ProfileMenuEntry& child : entry.children) item.children.push_back(itemOf(context, profile, child, alive));
  if (entry.children.isEmpty()) {
    // Kept as a bare pointer that owns nothing, so it may be dereferenced only behind the check of
    // the token in the tap handler.
    tk::BuildContext* at = &context;
    item.onTap = [at, profile, action = entry.action, alive] {
      // The menu runs a picked entry after it has gone; the card may have gone with it.
      if (alive) run(*at, profile, action, alive);
    };
  }
  return item;
}

}  // namespace

std::vector<tavik::PopupMenuItem> profileMenuItems(tk::BuildContext& context, const Profile& profile, tavik::ViewGuard::Token alive) {
  std::vector<tavik::PopupMenuItem> items;
  for (const ProfileMenuEntry& entry : profileMenuEntries(profile.type)) items.push_back(itemOf(context, profile, entry, alive));
  return items;
}

// Named operations and tasks throughout: GCC 12 mishandles lambda temporaries inside co_await.
QCoro::Task<void> syncProfile(Profile profile) {
  // Only a profile with a link can be fetched again; for the other types the task ends before it
  // touches any provider.
  if (profile.type != ProfileType::url) co_return;
  auto action = StateScope::rootContainer().read(profilesActionProvider);
  auto update = [action, profile]() { return action->updateProfile(profile, true); };
  // Runs under the profiles loading tag, the one the profiles page watches for its loading state.
  auto run = appRuns().loadingRun(std::move(update), LoadingTag::profiles, false, currentAppLocalizations().tip());
  co_await std::move(run);
}

// Takes the profile and the token by value, because the coroutine goes on after the caller's own
// objects may have ended. The result has three outcomes: true when saved, false when the user
// cancelled, empty when the operation failed.
QCoro::Task<void> exportProfileFile(Profile profile, tavik::ViewGuard::Token alive) {
  RunOptions options;
  options.title = currentAppLocalizations().tip();
  auto save = [profile]() -> QCoro::Task<bool> {
    QFile file(profile.filePath());
    if (!file.open(QIODevice::ReadOnly)) {
      // The path and the system's reason are for the log; the user reads what it means.
      commonPrint().log(QStringLiteral("export: cannot read ") + profile.filePath() + QStringLiteral(": ") + file.errorString(),
                        LogLevel::warning);
      // Thrown inside the operation given to safeRun, so the failure is handled there and no
      // chooser is opened.
      throw MessageException(currentAppLocalizations().profileFileUnreadable());
    }
    // The whole file is in memory before the user is asked for a place, so a later change to the
    // profile file does not affect this export.
    const QByteArray bytes = file.readAll();
    auto saving = profilesPorts().saveFile(profile.exportFileName(), bytes);
    const auto location = co_await std::move(saving);
    co_return location.has_value();
  };
  auto saving = appRuns().safeRun(std::move(save), options);
  const auto saved = co_await std::move(saving);
  // Cancelling and failing both pass without the success banner, and so does a save that ends
  // after the card has gone.
  if (saved == true && alive) dialogs().showBanner(currentAppLocalizations().exportSuccess());
}

// Asks before deleting, and first looks up the profiles that use this one so that the question can
// name them.
QCoro::Task<void> deleteProfileAsking(Profile profile) {
  auto import = StateScope::rootContainer().read(profileImportActionProvider);
  auto query = [import, profile]() { return import->providerUsers(profile); };
  auto querying = appRuns().safeRun(std::move(query));
  const auto users = co_await std::move(querying);
  const AppLocalizations t = currentAppLocalizations();
  MessageOptions options;
  options.title = t.tip();
  options.confirmText = t.delete_();
  options.destructive = true;
  // A failed lookup counts as no users: the question is still asked, only without them.
  auto asking = awaitable(dialogs().showMessage(deleteProfileQuestion(profile, users.value_or(QList<Profile>{}), t), options));
  const auto answer = co_await asking;
  // Dismissing the dialog gives no answer and is treated like a refusal; only an explicit true
  // goes on to the deletion.
  if (answer != true) co_return;
  auto action = StateScope::rootContainer().read(profilesActionProvider);
  // The deletion needs only the id, so the profile is not copied again.
  auto remove = [action, id = profile.id]() { return action->deleteProfile(id); };
  auto removing = appRuns().safeRun(std::move(remove));
  co_await std::move(removing);
}

}  // namespace ov
