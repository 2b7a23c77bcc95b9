// What the general page stores reaches the configuration the core gets: set through the page,
// applied through the setup action against the real HarbexCore, and the configuration the core
// builds for the profile read back.

#include "app/common/yaml_reader.h"
#include "app/providers/actions/final_config.h"
#include "app/providers/actions/setup.h"
#include "tests/app/features/general_ui/general_view_fixture.h"
#include "tests/app/providers/log_capture.h"

namespace ov::testing {
namespace {

using namespace Qt::StringLiterals;

class GeneralApplyTest : public GeneralViewFixture {
 protected:
  void SetUp() override {
    GeneralViewFixture::SetUp();
    placeGeodataFiles();
    ports->restartCore = []() -> QCoro::Task<bool> { co_return true; };
  }
  // The fixture's profile applied (forced) through the real core, then the configuration the
  // core builds of it with the app's part read back.
  Json appliedConfig() {
    EXPECT_TRUE(run(action().applyProfile(true))) << feedback->banners.join(u'\n').toStdString();
    const QString text = run(action().getProfileWithId(profile.id));
    EXPECT_FALSE(text.isEmpty()) << feedback->banners.join(u'\n').toStdString();
    return loadPlainYaml(text);
  }
  bool typeInto(const QString& row, const QString& text) { return tapSettled(row) && !submitInput(text); }
};

TEST_F(GeneralApplyTest, ThePagesValuesReachTheWrittenConfiguration) {
  LogCapture log;
  startAndInitCore();
  const quint16 port = freePort();
  changePatch([port](PatchClashConfig& p) {
    p.mixedPort = port;
    p.globalUa = u"Agent/2.0"_s;
    p.hosts.insert(u"nas.lan"_s, u"10.0.0.9"_s);
  });
  mount();
  for (const QString& row : {u"External controller"_s, u"Authentication"_s, u"Always find process"_s, u"Append system DNS"_s})
    ASSERT_TRUE(tapSettled(row)) << row.toStdString();
  ASSERT_TRUE(typeInto(u"Account"_s, u"  a:b : c "_s));
  ASSERT_TRUE(typeInto(u"Password"_s, u"pw:1"_s));
  const QString secret = patch().secret;
  ASSERT_EQ(secret.size(), 16);

  Json written = appliedConfig();
  EXPECT_EQ(written["mixed-port"], port);
  EXPECT_EQ(written["allow-lan"], false);
  EXPECT_EQ(written["external-controller"], "127.0.0.1:9090");
  EXPECT_EQ(written["secret"], secret.toStdString());
  EXPECT_EQ(written["authentication"], Json::array({"ab  c:pw:1"}));
  EXPECT_EQ(written["find-process-mode"], "always");
  EXPECT_EQ(written["global-ua"], "Agent/2.0");
  EXPECT_EQ(written["hosts"]["nas.lan"], "10.0.0.9");
  const Json& nameserver = written["dns"]["nameserver"];
  EXPECT_NE(std::find(nameserver.begin(), nameserver.end(), Json("system://")), nameserver.end()) << nameserver.dump();

  // Turned off again on the page: the controller and its secret, authentication and the system
  // DNS go from the next configuration.
  for (const QString& row : {u"External controller"_s, u"Authentication"_s, u"Always find process"_s, u"Append system DNS"_s})
    ASSERT_TRUE(tapSettled(row)) << row.toStdString();
  Json closed = appliedConfig();
  EXPECT_EQ(closed["external-controller"], "");
  EXPECT_EQ(closed["secret"], "");
  EXPECT_EQ(closed["authentication"], Json::array());
  EXPECT_EQ(closed["find-process-mode"], "strict");
  const Json& plain = closed["dns"]["nameserver"];
  EXPECT_EQ(std::find(plain.begin(), plain.end(), Json("system://")), plain.end()) << plain.dump();

  for (const QString& line : log.lines) {
    EXPECT_FALSE(line.contains(secret)) << line.toStdString();
    EXPECT_FALSE(line.contains(u"pw:1"_s)) << line.toStdString();
  }
}

// LAN access is read back from the assembly alone: applied, the core would listen beyond loopback.
TEST_F(GeneralApplyTest, AllowingTheLanReachesTheAssembledConfiguration) {
  mount();
  ASSERT_TRUE(tapSettled(u"Allow LAN"_s));
  MakeRealProfileState state;
  state.profilesPath = appPath().profilesPath();
  state.realPatchConfig = patch();
  state.defaultUA = u"OV/1"_s;
  Json written = loadPlainYaml(makeRealProfile(std::move(state)).yaml);
  EXPECT_EQ(written["allow-lan"], true);
}

}  // namespace
}  // namespace ov::testing
