#pragma once

// The context menu of a profile card and what its entries do: edit, rename, extend, sync, the
// runtime configuration, copy or show the link, export the file, delete.

#include <memory>

#include <QCoro/QCoroTask>
#include <vector>

#include "app/models/profile.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "app/tavik_ui/popups/popup_menu.h"
#include "toolkit/widgets/component.h"

namespace ov {

// The entries for `profile` at `context` (the card's). `alive` is the card's guard: entries
// run, and banners after asynchronous work show, only while the card is there.
std::vector<tavik::PopupMenuItem> profileMenuItems(tk::BuildContext& context, const Profile& profile,
                                                   tavik::ViewGuard::Token alive);

// Each entry's work, for the menu and the tests.
QCoro::Task<void> syncProfile(Profile profile);
QCoro::Task<void> exportProfileFile(Profile profile, tavik::ViewGuard::Token alive);
QCoro::Task<void> deleteProfileAsking(Profile profile);

}  // namespace ov
