// config.update on the running core: the program's own arguments are taken whole, and a key (or
// a kind of value) the call does not take is refused by name, with nothing of the call applied.

#include <gtest/gtest.h>

#include "app/models/patch_clash_config.h"
#include "core_fixture.h"

namespace ovcoretest {
namespace {

TEST_F(CoreTest, TheProgramsUpdateIsTakenWhole) {
  setup("rules:\n  - MATCH,DIRECT\n");
  ov::PatchClashConfig patch;
  patch.mixedPort = port;
  patch.geoAutoUpdate = false;  // no download of the default geodata locations
  ov::CoreOptions options;
  options.testUrl = QString::fromStdString(sinkUrl("127.0.0.1"));
  options.delayTestTimeout = 2000;
  // Without general override entries their keys go as null; with them, as values.
  for (const bool overridden : {false, true}) {
    SCOPED_TRACE(overridden ? "overridden" : "profile's own");
    patch.generalOverrideKeys = {};
    if (overridden)
      for (const auto key : {ov::GeneralOverrideKey::unifiedDelay, ov::GeneralOverrideKey::tcpConcurrent, ov::GeneralOverrideKey::ipv6})
        patch.generalOverrideKeys.insert(key);
    const Json args = patch.toUpdateParams({QStringLiteral("user:secret")}, options).toJson();
    ASSERT_EQ(args.size(), 16u) << args;
    const Json reply = pipe.call("config.update", args);
    EXPECT_FALSE(reply.contains("error")) << reply;
    // The credentials sent are asked for from now on.
    EXPECT_NE(proxiedGet(port, sinkUrl("127.0.0.1")).find("407"), std::string::npos);
  }
}

TEST_F(CoreTest, AKeyTheUpdateDoesNotTakeIsRefusedByName) {
  setup("mode: rule\nrules:\n  - MATCH,REJECT\n");
  const struct {
    Json args;
    const char* named;
  } cases[] = {
      {{{"keep-alive-idle", 20}}, "\"keep-alive-idle\""},
      {{{"hosts", {{"a.test", "127.0.0.1"}}}}, "\"hosts\""},
      {{{"tun", {{"enable", false}, {"mtu", 1500}}}}, "\"mtu\""},
      {{{"ipv6", "yes"}}, "\"ipv6\""},
      {{{"authentication", "user:secret"}}, "\"authentication\""},
      {{{"geox-url", "http://127.0.0.1/"}}, "\"geox-url\""},
      {{{"options", 5}}, "\"options\""},
  };
  for (const auto& c : cases) {
    Json args = c.args;
    args["mode"] = "direct";
    const Json reply = pipe.call("config.update", args);
    ASSERT_TRUE(reply.contains("error")) << args;
    EXPECT_NE(reply["error"]["message"].get<std::string>().find(c.named), std::string::npos) << reply;
    EXPECT_EQ(proxiedGet(port, sinkUrl("127.0.0.1")).find("sink:"), std::string::npos) << "the mode beside it stays: " << args;
  }
  pipe.result("config.update", {{"mode", "direct"}, {"ipv6", nullptr}});
  EXPECT_NE(proxiedGet(port, sinkUrl("127.0.0.1")).find("sink:/x"), std::string::npos);
}

}  // namespace
}  // namespace ovcoretest
