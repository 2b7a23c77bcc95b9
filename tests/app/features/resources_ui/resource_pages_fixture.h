#pragma once

// The scripts and icon sets pages pushed over a root page in the kit's application root, over
// the profile screens' fixture (real database and stored lists, downloads from a loopback
// server, recorded choosers and feedback), with the stored lists following their tables.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>

#include "app/database/icons_dao.h"
#include "app/database/scripts_dao.h"
#include "app/providers/actions/profiles_environment.h"
#include "app/providers/copy_values.h"
#include "app/providers/stored_lists.h"
#include "app/tavik_ui/forms/input_dialog.h"
#include "tests/app/features/profiles_ui/profiles_view_fixture.h"
#include "tests/support/pending_page.h"

namespace ov::test {

class ResourcePagesTest : public ProfilesViewTest {
 protected:
  ResourcePagesTest() {
    // Ids come from the fake clock: it never starts behind where an earlier test left it.
    clock.setWallMicros(std::max(RealClock().nowMicros(), wallReached()));
    auto environment = container().read(profilesEnvironmentProvider);
    profilesBinding = ProviderSubscription();
    currentIdWatch = ProviderSubscription();
    globalState().setContainer(std::make_unique<ProviderContainer>(QList<StateOverride>{
        profilesEnvironmentProvider.overrideWithValue(environment),
        copyStorageProvider.overrideWithValue(CopyStorage{database.get(), profiles.get()})}));
    currentIdWatch = container().listen(currentProfileIdProvider, [](const auto&, const auto&) {});
    profilesBinding = bindProfilesCopy(container(), *profiles);
  }
  ~ResourcePagesTest() override {
    wallReached() = clock.nowMicros();
    // Writes of the scripts and icon sets copies still under way end before the database goes:
    // their re-read would otherwise run on it.
    QDeadlineTimer deadline(10000);
    const auto pending = [this] {
      const Scripts* scripts = container().exists(scriptsProvider) ? container().notifier(scriptsProvider).copy() : nullptr;
      const IconSets* icons = container().exists(iconSetsProvider) ? container().notifier(iconSetsProvider).copy() : nullptr;
      return (scripts && scripts->writes().pending() > 0) || (icons && icons->writes().pending() > 0);
    };
    while (pending() && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    QCoreApplication::processEvents();
  }
  static qint64& wallReached() {
    static qint64 micros = 0;
    return micros;
  }

  // Pushes `page` over a root page and waits until `shown` holds.
  void open(tk::WidgetRef page, const std::function<bool()>& shown, tk::Brightness brightness = tk::Brightness::light) {
    mount(pendingProfilePage(QStringLiteral("Hub")), brightness);
    tk::BuildContext* root = tavik::rootNavigatorKey()->currentContext();
    ASSERT_TRUE(root);
    tavik::BaseNavigator::push<bool>(*root, std::move(page));
    ASSERT_TRUE(pumpUntil(shown)) << probe.describe();
    settleFrames();
  }
  // Lets gestures, routes and the empty-state switch settle.
  void settleFrames() {
    clock.advance(std::chrono::seconds(1));
    tester.pump(std::chrono::milliseconds(1000));
    tester.pumpAndSettle();
  }
  // Answers the input dialog on top with `text`; false when none is open.
  bool answerInput(const QString& text) {
    auto* dialog = tester.findState<tavik::InputDialogState>();
    if (!dialog) return false;
    dialog->controller().setText(text);
    tester.pumpAndSettle();
    dialog->submit();
    tester.pumpAndSettle();
    return true;
  }
  bool inputShown() { return tester.findState<tavik::InputDialogState>() != nullptr; }

  QList<Script> storedScripts() {
    return await(database->run([](SqliteConnection& c) { return ScriptsDao::query(c); }));
  }
  void storeScript(const Script& script) {
    await(database->run([script](SqliteConnection& c) { ScriptsDao::put(c, script); }));
  }
  QList<IconSet> storedSets() {
    return await(database->run([](SqliteConnection& c) { return IconSetsDao::query(c); }));
  }
  void storeSet(const IconSet& set) {
    await(database->run([set](SqliteConnection& c) { IconSetsDao::put(c, set); }));
  }
  void serve(const QByteArray& path, const QByteArray& body, int status = 200) {
    server.routes[path] = Route{httpResponse(status, status == 200 ? "OK" : "Failed", {}, body)};
  }
  static QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }
};

}  // namespace ov::test
