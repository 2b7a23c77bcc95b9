// App-wide general entries made through the general spec, applied by the real configuration
// assembly, and the written configuration read back.

#include <gtest/gtest.h>

#include "app/common/yaml_reader.h"
#include "app/features/general/ui/general_override_spec.h"
#include "app/providers/actions/final_config.h"
#include "app/providers/config.h"

namespace ov {
namespace {

using Key = GeneralOverrideKey;

// A profile that sets every general option its own way.
const char* const kOwnGeneral = R"({"ipv6": false, "unified-delay": false, "tcp-concurrent": false,
  "geodata-loader": "standard", "proxies": [], "rules": ["MATCH,DIRECT"]})";

Json assembled(const PatchClashConfig& patch) {
  MakeRealProfileState state;
  state.profilesPath = QStringLiteral("/data/profiles");
  state.profileId = 7;
  state.rawConfig = Json::parse(kOwnGeneral);
  state.realPatchConfig = patch;
  state.defaultUA = QStringLiteral("OV/1");
  return loadPlainYaml(makeRealProfile(std::move(state)).yaml);
}

TEST(GeneralOverridesAssembly, OnlyAddedEntriesReplaceTheProfilesOwnValues) {
  ProviderContainer container;
  const auto spec = generalOverrideSpec();
  const auto patch = [&] { return container.read(patchClashConfigProvider); };

  // Without entries the profile keeps its own values.
  Json written = assembled(patch());
  EXPECT_EQ(written["ipv6"], false);
  EXPECT_EQ(written["unified-delay"], false);
  EXPECT_EQ(written["geodata-loader"], "standard");

  spec->addKey(container, Key::ipv6);
  spec->addKey(container, Key::unifiedDelay);
  spec->addKey(container, Key::testUrl);
  modelWriter<PatchClashConfig, bool>(spec->target(), [](const PatchClashConfig& p, const bool& on) {
    PatchClashConfig out = p;
    out.ipv6 = on;
    return out;
  })(container, true);
  modelWriter<PatchClashConfig, QString>(spec->target(), [](const PatchClashConfig& p, const QString& url) {
    PatchClashConfig out = p;
    out.testUrl = url;
    return out;
  })(container, QStringLiteral("https://check.example/ok"));

  // The stored patch reads back the same from its JSON.
  const PatchClashConfig reread = PatchClashConfig::fromJson(toJson(patch()));
  EXPECT_EQ(reread.generalOverrideKeys.items(), QList<Key>({Key::ipv6, Key::unifiedDelay, Key::testUrl}));

  written = assembled(reread);
  EXPECT_EQ(written["ipv6"], true);
  EXPECT_EQ(written["unified-delay"], true) << "a new entry starts at its default";
  EXPECT_EQ(written["tcp-concurrent"], false) << "not added: the profile's own";
  EXPECT_EQ(written["geodata-loader"], "standard");
  EXPECT_FALSE(written.contains("test-url")) << "the test URL never reaches the core";

  spec->removeKeys(container, {Key::ipv6});
  EXPECT_FALSE(patch().ipv6);
  written = assembled(PatchClashConfig::fromJson(toJson(patch())));
  EXPECT_EQ(written["ipv6"], false);
  EXPECT_EQ(written["unified-delay"], true);
}

}  // namespace
}  // namespace ov
