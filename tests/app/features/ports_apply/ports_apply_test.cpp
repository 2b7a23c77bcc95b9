// The ports as the form stores them, applied by the real setup against the real core: the
// configuration written for the core, read back.

#include "app/common/yaml_reader.h"
#include "app/features/general/ports_validation.h"
#include "app/providers/actions/setup.h"
#include "tests/app/providers/assembly/assembly_fixture.h"

namespace ov {
namespace {

using testing::readFile;

class PortsApplyTest : public testing::AssemblyFixture {
 protected:
  void SetUp() override {
    AssemblyFixture::SetUp();
    startAndInitCore();
    ports->restartCore = []() -> QCoro::Task<bool> { co_return true; };
    // Without a profile the setup writes the inbound configuration itself.
    container().notifier(currentProfileIdProvider).setValue(std::nullopt);
  }
  Json appliedConfig() {
    EXPECT_TRUE(run(action().applyProfile(true)));
    return loadPlainYaml(readFile(appPath().configFilePath()));
  }
  void store(std::function<PatchClashConfig(PatchClashConfig)> change) {
    container().notifier(patchClashConfigProvider).update(std::move(change));
  }
};

TEST_F(PortsApplyTest, SavedAndResetPortsAreWhatTheCoreIsGiven) {
  const quint16 mixed = freePort();
  const PortTexts saved{QString::number(mixed), QStringLiteral("20002"), QStringLiteral("0"), QStringLiteral("20004"),
                        QStringLiteral("20005")};
  store([&](PatchClashConfig p) { return withPorts(std::move(p), saved); });
  Json written = appliedConfig();
  EXPECT_EQ(written["mixed-port"], mixed);
  EXPECT_EQ(written["port"], 20002);
  EXPECT_EQ(written["socks-port"], 0);
  EXPECT_EQ(written["redir-port"], 20004);
  EXPECT_EQ(written["tproxy-port"], 20005);

  store([](PatchClashConfig p) { return withDefaultPorts(std::move(p)); });
  written = appliedConfig();
  EXPECT_EQ(written["mixed-port"], 7890);
  for (const char* key : {"port", "socks-port", "redir-port", "tproxy-port"}) EXPECT_EQ(written[key], 0) << key;
}

}  // namespace
}  // namespace ov
