#pragma once

// The profile screens in the kit's application root, in English, over the real profile actions
// (fresh folders and database, downloads from a loopback server) with a fake core and setup,
// recorded choosers and a dialogs service over a memory clipboard. What is on screen is found,
// read and tapped through the semantics probe.

#include <QCoreApplication>
#include <QDeadlineTimer>

#include "app/common/clock.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/dialogs.h"
#include "app/common/ui/openers.h"
#include "app/features/profiles/ui/profile_ports.h"
#include "app/providers/profile_state.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/banners/banner_host.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "tests/app/profiles/profiles_fixture.h"
#include "tests/support/pending_page.h"
#include "tests/support/semantics_probe.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/view_tester.h"

namespace ov::test {

class LinkRecorder final : public UrlLauncher {
 public:
  bool launch(const QUrl&) override { return true; }
};

struct SavedFile {
  QString name;
  QByteArray bytes;
};

class ProfilesViewTest : public ProfilesTest {
 protected:
  ProfilesViewTest() {
    replacedDialogs = replaceDialogs(dialogsService);
    auto ports = std::make_shared<ProfilesPorts>();
    ports->pickFile = [this]() -> QCoro::Task<std::optional<PickedFile>> { co_return picked; };
    ports->saveFile = [this](QString name, QByteArray bytes) -> QCoro::Task<std::optional<QUrl>> {
      saved.append({name, bytes});
      co_return saveAnswer;
    };
    ports->pickQrCodeLink = [this]() -> QCoro::Task<std::optional<QString>> { co_return qrLink; };
    ports->autoApplyProfile = [this] { ++autoApplies; };
    ports->applyProfile = [this]() -> QCoro::Task<bool> {
      ++applies;
      co_return applySucceeds;
    };
    ports->inputsApplied = [this]() -> QCoro::Task<bool> { co_return inputsApplied; };
    replacedPorts = replaceProfilesPorts(ports);
    auto openers = std::make_shared<ScreenOpeners>(screenOpeners());
    openers->customProfilePage = [](qint64 id, bool isNew) {
      return pendingProfilePage(QStringLiteral("Custom %1%2").arg(id).arg(isNew ? QStringLiteral(" new") : QString()));
    };
    openers->accountPage = [] { return pendingProfilePage(QStringLiteral("Account page")); };
    openers->scriptsPage = [] { return pendingProfilePage(QStringLiteral("Scripts page")); };
    replacedOpeners = replaceScreenOpeners(openers);
    // As the start-up does: the page reads the stored profiles through the provider.
    profilesBinding = bindProfilesCopy(container(), *profiles);
  }
  ~ProfilesViewTest() override {
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    settle();
    profilesBinding = ProviderSubscription();
    replaceProfilesPorts(replacedPorts);
    replaceScreenOpeners(replacedOpeners);
    replaceDialogs(replacedDialogs);
  }

  void mount(tk::WidgetRef home, tk::Brightness brightness = tk::Brightness::light) {
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create({.brightness = brightness}));
    app->navigatorKey = tavik::rootNavigatorKey();
    app->home = std::move(home);
    tester.pumpWidget(tk::make<AppLocalizationsRoot>(app, [] { return QList<Locale>{Locale{"en", {}, {}}}; }));
    tester.pumpAndSettle();
  }
  // Turns the event loop and pumps frames until `done` holds (at most 10 s of real time).
  bool pumpUntil(const std::function<bool()>& done) {
    QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      tester.pump(std::chrono::milliseconds(16));
    }
    return done();
  }
  void settleView() {
    settle();
    tester.pumpAndSettle();
  }
  Profile stored(qint64 id) { return *getProfile(profiles->value(), id); }
  bool shows(const QString& name) { return probe.shows(name); }
  bool showsText(const QString& text) { return probe.showsText(text); }
  bool tap(const QString& name) { return probe.tap(name); }
  // A tap on the named node once a freshly pushed page has settled, and time for the gestures
  // the tap competes with to give up; false when nothing of that name shows.
  bool tapSettled(const QString& name) {
    clock.advance(std::chrono::seconds(1));
    tester.pumpAndSettle();
    if (!tap(name)) return false;
    clock.advance(std::chrono::seconds(1));
    tester.pump(std::chrono::milliseconds(1000));
    tester.pumpAndSettle();
    return true;
  }
  QList<QString> bannerTexts() {
    QList<QString> out;
    if (auto* host = tester.findState<tavik::BannerHostState>()) {
      for (const auto& e : host->entries()) out.append(e.message.text);
      for (const auto& m : host->queue()) out.append(m.text);
    }
    return out;
  }

  FakeClock clock;
  ScopedAppClock scopedClock{clock};
  tk::ViewTester tester{QSizeF(800, 700)};
  tk::PointerTester pointer{tester};
  ov::testing::SemanticsProbe probe{tester, pointer};
  std::shared_ptr<tk::MemoryClipboard> clipboard = std::make_shared<tk::MemoryClipboard>();
  std::shared_ptr<Dialogs> dialogsService = std::make_shared<Dialogs>(clipboard, std::make_shared<LinkRecorder>());
  std::shared_ptr<Dialogs> replacedDialogs;
  std::shared_ptr<ProfilesPorts> replacedPorts;
  std::shared_ptr<ScreenOpeners> replacedOpeners;
  ProviderSubscription profilesBinding;

  std::optional<PickedFile> picked;
  std::optional<QUrl> saveAnswer = QUrl::fromLocalFile(QStringLiteral("/tmp/chosen.yaml"));
  QList<SavedFile> saved;
  std::optional<QString> qrLink;
  int autoApplies = 0;
  int applies = 0;
  bool applySucceeds = true;
  bool inputsApplied = true;
};

}  // namespace ov::test
