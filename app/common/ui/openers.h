#pragma once

// The one door between screens: a screen that opens another screen's page, sheet or dialog calls
// its opener here instead of including that screen's views. The home page's navigation table
// builds the program's openers (shellScreenOpeners, in navigation_pages.cpp), the start-up
// installs them, and a test may replace them with its own.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "app/common/ordered_map.h"
#include "app/models/mitm_module.h"
#include "app/models/profile.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "toolkit/foundation/future.h"
#include "toolkit/widgets/component.h"

namespace ov {

struct ScreenOpeners {
  // Pages, each to push where the caller pushes its pages.
  std::function<tk::WidgetRef(qint64 profileId, bool newlyAdded)> customProfilePage;  // the custom profile editor
  std::function<tk::WidgetRef(const Profile& profile)> previewProfilePage;  // a profile's runtime configuration
  std::function<tk::WidgetRef(bool inSheet)> profilesPage;                  // the profiles list
  std::function<tk::WidgetRef(bool inSheet)> proxiesPage;                   // the proxy groups
  std::function<tk::WidgetRef()> accountPage;                              // the account (profiles destination)
  std::function<tk::WidgetRef()> scriptsPage;                              // the scripts settings
  std::function<tk::WidgetRef()> addedRulesPage;                           // the global added rules' settings
  std::function<tk::WidgetRef()> customProxiesPage;                        // the global custom proxies
  std::function<tk::WidgetRef()> aboutPage;

  // Sheets and dialogs, shown at once from `context`.
  std::function<void(tk::BuildContext& context, qint64 profileId)> showCustomProfileSheet;
  std::function<tk::Future<std::optional<bool>>(tk::BuildContext& context, const QString& ip)> showIpQualitySheet;
  std::function<void(tk::BuildContext& context)> showLiveStatusPreview;  // the live status deck on sample data
  // Asks for a profile's new name and stores it when it differs.
  std::function<QCoro::Task<void>(Profile profile, bool selectAll)> renameProfile;
  // Adds `line` to `section` of `target` (a new module when none) and opens the module's editor.
  std::function<QCoro::Task<void>(tk::BuildContext& context, tavik::ViewGuard::Token alive,
                                  std::optional<MitmModule> target, QString section, QString line,
                                  OrderedMap<QString, QByteArray> attachments)>
      addMitmModuleLine;
};

// The openers in use: those installed, else the program's own (made on first use).
ScreenOpeners& screenOpeners();
// Installs `next` (null: the program's own again); returns the previous.
std::shared_ptr<ScreenOpeners> replaceScreenOpeners(std::shared_ptr<ScreenOpeners> next);

// The program's openers, built by the home page's navigation table.
ScreenOpeners shellScreenOpeners();

}  // namespace ov
