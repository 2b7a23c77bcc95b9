// The about page: the developer mode behind five quick taps on the mark, one update check however
// fast the button is pressed (against a stand-in update service on loopback), the channel choice
// stored, a link asking before it opens, and its pictures.
#include "app/features/about/ui/about_view.h"

#include <QElapsedTimer>

#include <algorithm>

#include "app/common/app_update.h"
#include "app/common/ui/dialogs_feedback.h"
#include "app/common/task_runner.h"
#include "app/features/about/ui/update_prompts.h"
#include "app/providers/actions/common.h"
#include "app/providers/progress.h"
#include "tests/app/features/tools_ui/tools_fixture.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"
#include "tests/app/update/release_server.h"

namespace ov::testing {
namespace {

using namespace Qt::StringLiterals;

QByteArray sameVersionFeed() {
  QByteArray assets;
  for (const char* suffix : kReleaseAssetSuffixes) {
    assets += QByteArray(R"({"name":"OstrelVeltra-1.4.0)") + suffix + '"';
    if (QByteArray(suffix) != "-SHA256SUMS") assets += R"(,"size":1,"digest":"sha256:)" + QByteArray(64, 'a') + '"';
    assets += "},";
  }
  assets.chop(1);
  return R"({"tag_name":"v1.4.0","body":"","draft":false,"prerelease":false,"build":1,"assets":[)" + assets + "]}";
}

class AboutViewTest : public ToolsFixture {
 protected:
  AboutViewTest() {
    globalState().setPackageInfo(PackageInfo{u"OstrelVeltra"_s, u"1.4.0"_s, u"1"_s});
    globalState().setFeedback(std::make_shared<DialogsRunFeedback>());
    installUpdatePrompts(std::make_shared<DialogsUpdatePrompts>());
    setUpdateServiceOrigin(server.origin());
    server.routes[u"/native-client-release.php"_s] = test::ReleaseRoute{200, "application/json", sameVersionFeed()};
    held.push_back(container().listen(loadingProvider(LoadingTag::checkUpdate), [](const auto&, const auto&) {}));
  }
  ~AboutViewTest() override {
    installUpdatePrompts(nullptr);
    setUpdateServiceOrigin(std::nullopt);
  }
  void open(QSizeF size = {800, 900}, tk::Brightness brightness = tk::Brightness::light) {
    mount(tk::make<AboutView>(), size, brightness);
  }
  void tapMark() {
    tk::Element* mark = tester.find([](tk::Element& e) { return typeid(e.widget()) == typeid(_DeveloperModeDetector); });
    ASSERT_NE(mark, nullptr);
    const auto* box = dynamic_cast<tk::RenderBox*>(mark->findRenderObject());
    ASSERT_NE(box, nullptr);
    probe.tapAt(box->localToGlobal(QPointF(box->size().width() / 2, box->size().height() / 2)));
    tester.pump();
  }
  bool checking() { return container().read(loadingProvider(LoadingTag::checkUpdate)); }
  // Turns the loop (the reply arrives on it) and the fake clock (the busy flag stays up a second
  // at least) until `done` holds.
  // The feed's deadline runs on the test's clock: it moves no faster than the real one, so
  // a loaded machine's slow local reply cannot pass the deadline in a burst of loop turns.
  bool settleUntil(const std::function<bool()>& done) {
    QElapsedTimer real;
    real.start();
    qint64 moved = 0;
    return turnLoopUntil(
        [&] {
          const qint64 step = std::min<qint64>(100, real.elapsed() - moved);
          clock.advance(std::chrono::milliseconds(step));
          moved += step;
          tester.pump();
          return done();
        },
        20000);
  }

  test::ReleaseServer server;
};

TEST_F(AboutViewTest, FiveQuickTapsOnTheMarkTurnDeveloperModeOn) {
  open();
  for (int i = 0; i < 4; ++i) {
    tapMark();
    clock.advance(std::chrono::milliseconds(900));
  }
  clock.advance(std::chrono::milliseconds(200));  // more than a second since the last tap: the count starts over
  for (int i = 0; i < 4; ++i) {
    tapMark();
    clock.advance(std::chrono::milliseconds(900));
  }
  tester.pumpAndSettle();
  EXPECT_FALSE(settings().developerMode);
  EXPECT_FALSE(probe.showsText(u"Developer mode is enabled."_s));

  tapMark();  // the fifth within a second of the fourth
  tester.pump();
  EXPECT_TRUE(settings().developerMode);
  EXPECT_TRUE(probe.showsText(u"Developer mode is enabled."_s)) << probe.describe();
}

TEST_F(AboutViewTest, TwoQuickPressesSendOneCheck) {
  open();
  ASSERT_TRUE(probe.tap(u"Check for updates"_s)) << probe.describe();
  EXPECT_TRUE(checking());
  probe.tap(u"Check for updates"_s);
  // The feed's release is the installed one: the user is told so.
  ASSERT_TRUE(settleUntil([&] { return !checking(); }));
  EXPECT_TRUE(turnLoopUntil(
      [&] {
        tester.pumpAndSettle();
        return probe.showsText(u"The app is already up to date"_s);
      },
      5000))
      << probe.describe();
  EXPECT_EQ(server.requested, QList<QString>{u"/native-client-release.php"_s});
}

TEST_F(AboutViewTest, TheVersionAndTheChannelChoiceAreShownAndStored) {
  open();
  EXPECT_EQ(frontTitle(), u"About"_s);
  EXPECT_TRUE(probe.showsText(u"v1.4.0"_s)) << probe.describe();
  EXPECT_TRUE(probe.showsText(u"Stable"_s));
  ASSERT_TRUE(tapSettled(u"Update channel"_s)) << probe.describe();
  ASSERT_TRUE(tapSettled(u"Prerelease"_s)) << probe.describe();
  EXPECT_EQ(settings().updateChannel, UpdateChannel::pre);
  EXPECT_EQ(toJson(settings()).at("updateChannel"), "pre");
  EXPECT_TRUE(probe.showsText(u"Prerelease"_s));
}

TEST_F(AboutViewTest, ALinkAsksBeforeItOpens) {
  open();
  ASSERT_TRUE(tapSettled(u"Core"_s)) << probe.describe();
  EXPECT_TRUE(probe.showsText(u"External link"_s)) << probe.describe();
}

TEST_F(AboutViewTest, Pictures) {
  for (const tk::Brightness b : {tk::Brightness::light, tk::Brightness::dark}) {
    open({400, 900}, b);
    tavik::expectMatchesReference(tester.render(), (std::string("about_") + (b == tk::Brightness::dark ? "dark" : "light")).c_str());
  }
}

}  // namespace
}  // namespace ov::testing
