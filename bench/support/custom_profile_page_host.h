/*
 * Sets up what a custom profile page needs to run, then lets a benchmark drive it. The constructor
 * fills the global state container and ports, stores the profile under the given id and seeds the
 * provider lists. app() builds the widget tree to pump into tester, and the setters write new
 * lists into that same container. Because the container and the ports are global, two hosts must
 * not be alive at once. The destructor takes the page down before the state beneath it.
 */
#pragma once

// The editor page of one field-by-field profile in the app's root, in English, on a fake clock.
// Without storage the profile's lists hold what is written (empty until set); the profile itself
// is stored, so that leaving the page has a record to compare and touch. Shared by the custom
// profile benchmarks.

#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include "app/common/clock.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/database/copies/profiles_copy.h"
#include "app/database/database.h"
#include "app/features/custom_profile/ui/custom_profile_view.h"
#include "app/features/profiles/ui/profile_ports.h"
#include "app/providers/actions/profiles_environment.h"
#include "app/providers/custom_profile_state.h"
#include "app/providers/global_state.h"
#include "app/providers/profile_state.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "bench/support/screen_caches.h"
#include "toolkit/widgets/view_tester.h"

namespace benchsupport {

struct CustomProfilePageHost {
  CustomProfilePageHost(qint64 profileId, QString label, QSizeF size) : profileId(profileId), tester(size) {
    // The body runs after all members are built, so dir exists and the fake clock is already in
    // place here. The lambda keeps its own copy of the path.
    database = std::make_unique<ov::Database>([p = dir.filePath(QStringLiteral("database.sqlite"))] { return p; });
    profiles = std::make_unique<ov::Profiles>(*database);
    auto environment = std::make_shared<ov::ProfilesEnvironment>();
    environment->database = database.get();
    environment->profiles = profiles.get();
    ov::globalState().setContainer(std::make_unique<ov::ProviderContainer>(
        QList<ov::StateOverride>{ov::profilesEnvironmentProvider.overrideWithValue(environment)}));
    auto ports = std::make_shared<ov::ProfilesPorts>();
    ports->autoApplyProfile = [] {};
    previousPorts = ov::replaceProfilesPorts(ports);
    ov::Profile profile = ov::Profile::custom(label);
    // The caller's id replaces the one custom() gave, so the stored row matches the id used for
    // the providers below and for the page.
    profile.id = profileId;
    profiles->put(profile);
    auto& container = ov::globalState().container();
    profilesBinding = ov::bindProfilesCopy(container, *profiles);
    // The callbacks do nothing; what counts is holding the subscriptions, which stay in held until
    // the destructor drops them.
    held.push_back(container.listen(ov::profileRulesProvider(profileId), [](const auto&, const auto&) {}));
    held.push_back(container.listen(ov::profileProxyGroupsProvider(profileId), [](const auto&, const auto&) {}));
    held.push_back(container.listen(ov::profileDialersProvider(profileId), [](const auto&, const auto&) {}));
    held.push_back(container.listen(ov::customProxiesProvider, [](const auto&, const auto&) {}));
    held.push_back(container.listen(ov::clashProvidersProvider, [](const auto&, const auto&) {}));
    container.notifier(ov::profileProxyGroupsProvider(profileId)).setValue(QList<ov::ProxyGroup>{});
    container.notifier(ov::profileDialersProvider(profileId)).setValue(ov::OrderedMap<qint64, QString>{});
    container.notifier(ov::customProxiesProvider).setValue(QList<ov::CustomProxy>{});
    container.notifier(ov::clashProvidersProvider).setValue(QList<ov::ClashProvider>{});
  }
  ~CustomProfilePageHost() {
    // Swapping in an empty box removes the page while its container, ports and database still
    // exist. Queued events then get a turn, and the subscriptions go before the container they
    // were made on.
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    QCoreApplication::processEvents();
    held.clear();
    profilesBinding = ov::ProviderSubscription();
    ov::globalState().setContainer(nullptr);
    ov::replaceProfilesPorts(previousPorts);
  }
  tk::WidgetRef app() const {
    auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create({.brightness = tk::Brightness::light}));
    app->navigatorKey = tavik::rootNavigatorKey();
    app->home = tk::make<ov::CustomProfileView>(profileId, false);
    return tk::make<ov::AppLocalizationsRoot>(app, [] { return QList<ov::Locale>{ov::Locale{"en", {}, {}}}; });
  }
  void setRules(QList<ov::Rule> rules) {
    ov::globalState().container().notifier(ov::profileRulesProvider(profileId)).setValue(std::move(rules));
  }
  void setGroups(QList<ov::ProxyGroup> groups) {
    ov::globalState().container().notifier(ov::profileProxyGroupsProvider(profileId)).setValue(std::move(groups));
  }
  void setCustomProxies(QList<ov::CustomProxy> proxies) {
    ov::globalState().container().notifier(ov::customProxiesProvider).setValue(std::move(proxies));
  }
  void close() { ov::bench::closeScreen(tester); }

  qint64 profileId;
  // Members are destroyed in reverse order, so the database object is gone before the temporary
  // directory is deleted.
  QTemporaryDir dir;
  std::unique_ptr<ov::Database> database;
  std::unique_ptr<ov::Profiles> profiles;
  std::shared_ptr<ov::ProfilesPorts> previousPorts;
  ov::ProviderSubscription profilesBinding;
  std::vector<ov::ProviderSubscription> held;
  // clock comes before scoped, which is built from it. tester comes last, so the view is both made
  // and destroyed under the fake clock.
  ov::FakeClock clock;
  ov::ScopedAppClock scoped{clock};
  tk::ViewTester tester;
};

}  // namespace benchsupport
