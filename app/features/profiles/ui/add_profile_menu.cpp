/*
 * Shows a popup with five ways to add a profile and runs the page push or coroutine behind the
 * entry chosen. The file and QR code flows pick something through profilesPorts and hand the
 * result to the profiles action, while the link flow adds from its form's submit callback, with
 * the form still open. The entries work on the root container and root navigator instead of the
 * menu's context, so a flow can go on after the menu has closed.
 */
#include "app/features/profiles/ui/add_profile_menu.h"

#include "app/common/ui/app_runs.h"
#include "app/common/ui/dialogs.h"
#include "app/common/ui/form/named_url_form.h"
#include "app/common/ui/openers.h"
#include "app/common/ui/state_scope.h"
#include "app/features/profiles/profile_validation.h"
#include "app/features/profiles/ui/profile_ports.h"
#include "app/l10n/locale.h"
#include "app/models/path_glyph.h"
#include "app/providers/actions/profiles.h"
#include "app/providers/profile_state.h"
#include "app/tavik_ui/popups/popup.h"
#include "app/tavik_ui/routes/navigator.h"

namespace ov {

namespace {

using R = GlyphRole;

// On the 24 grid.
const Glyph& personGlyph() {
  // A ring of radius 9 around 12,12, a head of radius 3 around 12,10, and an arc for the shoulders
  // from x 6.5 to 17.5.
  static const Glyph g = pathGlyph({{R::line, "M12 3a9 9 0 1 1 0 18a9 9 0 1 1 0-18z"},
                                    {R::body, "M12 7a3 3 0 1 1 0 6a3 3 0 1 1 0-6z"}, {R::line, "M6.5 18a6 6 0 0 1 11 0"}});
  return g;
}
const Glyph& qrGlyph() {
  static const Glyph g = pathGlyph({{R::line, "M4 4h6v6H4zM14 4h6v6h-6zM4 14h6v6H4z"}, {R::body, "M14 14h3v3h-3zM17 17h3v3h-3z"}});
  return g;
}
const Glyph& fileUpGlyph() {
  static const Glyph g = pathGlyph({{R::line, "M6 3h8l4 4v14H6z"}, {R::line, "M12 17v-7M9 13l3-3l3 3"}});
  return g;
}
const Glyph& cloudDownGlyph() {
  static const Glyph g = pathGlyph({{R::line, "M7 18a4 4 0 0 1 0-8a6 6 0 0 1 11 1a3.5 3.5 0 0 1 0 7"}, {R::line, "M12 11v9M9 17l3 3l3-3"}});
  return g;
}
const Glyph& squaresPlusGlyph() {
  // The three squares of qrGlyph, with a plus centred on 17,17 in the free corner.
  static const Glyph g = pathGlyph({{R::line, "M4 4h6v6H4zM14 4h6v6h-6zM4 14h6v6H4z"}, {R::line, "M17 14v6M14 17h6"}});
  return g;
}

// The app's: the menu may be gone by the time an entry runs.
ProfilesAction& profilesAction() { return *StateScope::rootContainer().read(profilesActionProvider); }

// On the root navigator: the menu and its anchor may be gone by the time an entry runs.
void pushPage(tk::WidgetRef page) {
  // Without a root context the page is dropped and nothing opens.
  if (tk::BuildContext* root = tavik::rootNavigatorKey()->currentContext()) tavik::BaseNavigator::push<bool>(*root, std::move(page));
}

}  // namespace

QCoro::Task<void> addProfileFromPickedFile() {
  // Named operations and tasks: GCC 12 mishandles lambda temporaries inside co_await.
  auto pick = []() { return profilesPorts().pickFile(); };
  auto picking = appRuns().safeRun(std::move(pick));
  const auto picked = co_await std::move(picking);
  // Two levels can be empty: safeRun gave no result, or its result holds no file. Both end the
  // flow with nothing added.
  if (!picked || !*picked) co_return;
  // The lambda owns a copy of the file, and `picked` stays intact because its name is needed after
  // the read.
  auto read = [file = **picked]() { return readBytes(file)(); };
  auto reading = appRuns().safeRun(std::move(read));
  const auto bytes = co_await std::move(reading);
  if (!bytes) co_return;
  auto adding = profilesAction().addProfileFromFile((*picked)->name, *bytes);
  co_await std::move(adding);
}

QCoro::Task<void> addProfileFromQrCode() {
  auto pick = []() { return profilesPorts().pickQrCodeLink(); };
  auto picking = appRuns().safeRun(std::move(pick));
  const auto link = co_await std::move(picking);
  // As with the file: no result from safeRun, or a result without a link, ends the flow.
  if (!link || !*link) co_return;
  auto adding = profilesAction().addProfileFromLink(**link);
  co_await std::move(adding);
}

QCoro::Task<void> addProfilesFromLinkForm() {
  tk::BuildContext* root = tavik::rootNavigatorKey()->currentContext();
  if (!root) co_return;
  QSet<QString> existing;
  // Taken once as the form opens, so a link stored later is not in the set. Profiles without an
  // address are left out, so the empty text never counts as an existing link.
  for (const Profile& p : StateScope::containerOf(*root).read(profilesProvider))
    if (!p.url.isEmpty()) existing.insert(p.url);
  const AppLocalizations t = currentAppLocalizations();
  // The value is always present here, so of validateProfileLink's two empty cases only the empty
  // text can occur.
  UrlValidator validator = [t](const QString& value) { return validateProfileLink(t, value); };
  // The form stays open with what was typed until the add has stored every link.
  auto submit = [](QList<NamedUrl> entries) {
    // Bridges the coroutine to the future that the form waits on: the completer is shared between
    // both sides and completed with the result of the add.
    tk::Completer<bool> done;
    // Entries and completer are passed as parameters, not captured. The lambda object is a
    // temporary that is gone after the first suspension, while parameters live in the coroutine's
    // frame.
    [](QList<NamedUrl> entries, tk::Completer<bool> done) -> QCoro::Task<void> {
      QList<QString> urls;
      for (const NamedUrl& e : entries) urls.append(e.url);
      // One entry keeps its name and key; many are added by address alone.
      const NamedUrl first = entries.value(0);
      auto adding = entries.size() == 1 ? profilesAction().addProfilesFromForm(urls, first.label, first.ageSecretKey)
                                        : profilesAction().addProfilesFromForm(urls);
      const bool stored = co_await std::move(adding);
      done.complete(stored);
    }(std::move(entries), done);
    return done.future();
  };
  // `root` is used only up to here, before the coroutine first suspends, so it need not outlive
  // the form.
  auto asking = awaitable(showNamedUrlsForm(*root, std::move(existing), t.importFromLink(), std::move(validator),
                                            t.batchLinkInputTip(), {}, t.link(), true, std::move(submit)));
  co_await asking;
}

std::vector<tavik::PopupMenuItem> AddProfileMenu::items() {
  const AppLocalizations t = currentAppLocalizations();
  // The size is fixed and the slots are filled by index, so a new entry needs a larger size as
  // well.
  std::vector<tavik::PopupMenuItem> items(5);
  items[0].label = t.ostrelAccount();
  items[0].glyph = personGlyph();
  items[0].onTap = [] { pushPage(screenOpeners().accountPage()); };
  items[1].label = t.qrcode();
  items[1].glyph = qrGlyph();
  // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
  // handle.
  items[1].onTap = [] { addProfileFromQrCode(); };
  items[2].label = t.file();
  items[2].glyph = fileUpGlyph();
  items[2].onTap = [] { addProfileFromPickedFile(); };
  items[3].label = t.link();
  items[3].glyph = cloudDownGlyph();
  items[3].onTap = [] { addProfilesFromLinkForm(); };
  items[4].label = t.customProfile();
  items[4].glyph = squaresPlusGlyph();
  items[4].section = tavik::PopupMenuSection{};
  items[4].onTap = [] {
    // The profile is created first, since the page needs its id. The name is looked up at the tap,
    // so it follows the language in use then.
    const qint64 id = profilesAction().addCustomProfile(currentAppLocalizations().unnamed());
    pushPage(screenOpeners().customProfilePage(id, true));
  };
  return items;
}

tk::WidgetRef AddProfileMenu::build(tk::BuildContext&) const {
  // The items are made inside the popup's builder, so their labels are read when the popup is
  // built and not when the anchor is.
  return tk::make<tavik::PopupAnchor>(
      anchorBuilder, [](tk::BuildContext&) -> tk::WidgetRef { return tk::make<tavik::PopupMenu>(AddProfileMenu::items()); },
      tavik::PopupPlacement::overAnchorEnd);
}

}  // namespace ov
