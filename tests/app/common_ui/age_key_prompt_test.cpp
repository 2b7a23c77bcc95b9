// Adding an age-encrypted subscription as the program does it: the profiles action over the real
// copies and database with a fake core, asking through the dialogs service in the app root and
// showing its failures there.

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/dialogs.h"
#include "app/common/ui/dialogs_feedback.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/forms/input_dialog.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "tests/app/profiles/profiles_fixture.h"
#include "tests/support/semantics_probe.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/view_tester.h"

namespace ov::test {
namespace {

Route ok(const QByteArray& body) { return Route{httpResponse(200, "OK", {}, body)}; }

class NoLauncher final : public UrlLauncher {
 public:
  bool launch(const QUrl&) override { return false; }
};

class AgeKeyPromptTest : public ProfilesTest {
 protected:
  AgeKeyPromptTest() {
    replaced = replaceDialogs(service);
    container().read(profilesEnvironmentProvider)->prompts = std::make_shared<DialogsProfilePrompts>(service.get());
    globalState().setFeedback(std::make_shared<DialogsRunFeedback>(service.get()));
    auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create({}));
    app->navigatorKey = tavik::rootNavigatorKey();
    app->home = tk::make<tk::SizedBox>(tk::kInfinity, tk::kInfinity);
    tester.pumpWidget(tk::make<AppLocalizationsRoot>(app, [] { return QList<Locale>{Locale{"en", {}, {}}}; }));
    tester.pumpAndSettle();
  }
  ~AgeKeyPromptTest() override {
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    replaceDialogs(replaced);
    globalState().setFeedback(std::make_shared<LoggedRunFeedback>());
  }
  bool showsText(const QString& text) { return probe.showsText(text); }
  bool tap(const QString& name) { return probe.tap(name); }
  // Turns the loop and the frames until `done` holds, for at most `limitMs` of real time; whether
  // it does. The download runs on the network's own thread, so the wait is by the wall clock: a
  // count of turns ends at once when the loop has nothing queued, before the answer is back.
  bool runUntil(const std::function<bool()>& done, int limitMs = 30000) {
    QDeadlineTimer deadline(limitMs);
    while (!done() && !deadline.hasExpired()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      tester.pumpAndSettle();
    }
    return done();
  }
  tk::ViewTester tester{QSizeF(800, 600)};
  tk::PointerTester pointer{tester};
  ov::testing::SemanticsProbe probe{tester, pointer};
  std::shared_ptr<Dialogs> service = std::make_shared<Dialogs>(std::make_shared<tk::MemoryClipboard>(), std::make_shared<NoLauncher>());
  std::shared_ptr<Dialogs> replaced;
};

TEST_F(AgeKeyPromptTest, TheKeyIsAskedInTheWindowAndAWrongOneIsShownWithNothingStored) {
  server.routes["/age"] = ok(kAgeHeader + "\nproxies: []\n");
  for (const auto& [key, stored] : {std::pair{QStringLiteral("wrong"), false}, std::pair{QStringLiteral(" good-key "), true}}) {
    SCOPED_TRACE(key.toStdString());
    ov::testing::Outcome<void> added;
    auto adding = ov::testing::watch(action().addProfileFromLink(url("/age")), &added);
    ASSERT_TRUE(runUntil([&] { return showsText(QStringLiteral("Encrypted profile")); })) << probe.describe();
    auto* field = tester.findState<tavik::InputDialogState>();
    ASSERT_NE(field, nullptr);
    field->controller().setText(key);
    ASSERT_TRUE(tap(QStringLiteral("Submit")));
    ASSERT_TRUE(runUntil([&] { return added.done; })) << probe.describe();
    settle();
    tester.pumpAndSettle();
    if (stored) {
      ASSERT_EQ(profiles->value().size(), 1);
      EXPECT_EQ(profiles->value().first().ageSecretKey, QStringLiteral("good-key"));
      continue;
    }
    // The failure in an alert titled with the action; no profile, no file.
    EXPECT_TRUE(showsText(QStringLiteral("Add profile")));
    EXPECT_TRUE(showsText(QStringLiteral("age: no identity matched")));
    EXPECT_TRUE(profiles->value().isEmpty());
    EXPECT_TRUE(QDir(QFileInfo(appPath().getProfilePath(QStringLiteral("x"))).absolutePath()).entryList(QDir::Files).isEmpty());
    ASSERT_TRUE(tap(QStringLiteral("Confirm")));
  }
}

}  // namespace
}  // namespace ov::test
