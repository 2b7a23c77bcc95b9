// No log line carries stored text: every reader of stored or downloaded JSON text runs over
// documents that hold a canary secret in each value position in turn, whole and cut short, and no
// captured line may hold the canary or its first four characters.
//
// Keys are not put to the canary: a discard line names the lost value by its path, which is what
// the line is for; secrets are values.

#include <gtest/gtest.h>

#include <functional>

#include "app/common/json_text.h"
#include "app/models/common/format_exception.h"
#include "app/models/common/icon_set.h"
#include "app/models/config.h"
#include "app/models/profile.h"
#include "settings_fixture.h"

namespace ov {
namespace {

const std::string kCanary = "Kq9Zx-canary-secret-7Vw";
const QString kCanaryHead = fromUtf8(kCanary.substr(0, 4));

// Every value that is no container, as a JSON pointer.
void leavesOf(const Json& value, const Json::json_pointer& at, std::vector<Json::json_pointer>& out) {
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) leavesOf(it.value(), at / it.key(), out);
  } else if (value.is_array()) {
    for (std::size_t i = 0; i < value.size(); ++i) leavesOf(value[i], at / i, out);
  } else {
    out.push_back(at);
  }
}

struct Reader {
  const char* name;
  const char* document;
  std::function<void(const std::string&)> read;  // may throw only its reader's own failure
};

void readProfileText(const std::string& text) {
  const JsonPrefix prefix = completeJsonPrefix(text);
  try {
    if (prefix.value) (void)Profile::fromJson(*prefix.value);
    (void)Profile::fromJson(parseJsonText(text));
  } catch (const JsonReadError&) {
  }
}

void readIconSet(const std::string& text) {
  try {
    (void)parseIconSet(fromUtf8(text));
  } catch (const FormatException& e) {
    // Shown to the user and passed on to logs by the callers: no text either.
    if (e.message().contains(kCanaryHead)) commonPrint().log(e.message());
  }
}

const Reader kReaders[] = {
    {"settings",
     R"({"currentProfileId":77,"hotKeyActions":[{"action":"mode","key":65,"modifiers":["alt"]}],)"
     R"("appSettingProps":{"locale":"ja","dashboardWidgets":["currentOutbound"],"delayTestTimeout":3000,)"
     R"("testUrl":"https://old.example/generate_204"},)"
     R"("davProps":{"uri":"https://dav.example","user":"me","password":"plain-older","fileName":"b.zip"},)"
     R"("networkProps":{"systemProxy":false,"bypassDomain":["a"],"routeMode":"bypassPrivate",)"
     R"("authentication":{"enable":true,"username":"u","password":"older-auth"}},"vpnProps":{"enable":false},)"
     R"("themeProps":{"themeMode":"dark","textScale":{"enable":true,"scale":1.2}},)"
     R"("windowGeometry":{"width":900,"height":600},"patchClashConfig":{"mixed-port":7000,"mode":"global",)"
     R"("log-level":"info","external-controller":"127.0.0.1:9090","secret":"controller-secret",)"
     R"("geox-url":{"mmdb":"https://geo.example/m"},"hosts":{"a.example":"1.2.3.4"},)"
     R"("dns":{"enable":true,"nameserver":["1.1.1.1"]},"tun":{"stack":"mixed"},)"
     R"("general-override-keys":["mode"]},"excludeSSIDs":["home"],"overrideDns":true})",
     [](const std::string& text) { (void)Config::fromStoredText(fromUtf8(text)); }},
    {"icon set",
     R"({"name":"Flags","icons":[{"url":"https://cdn.example/hk.png","name":"HK"},{"url":"https://cdn.example/jp.png"}]})",
     &readIconSet},
    {"profile",
     R"({"id":12,"type":"url","label":"sub","currentGroupName":"Proxy","url":"https://u:p@sub.example/s",)"
     R"("protectedAgeSecretKey":"","lastUpdateDate":"2024-05-06T07:08:09.500","autoUpdateDuration":86400000000,)"
     R"("subscriptionInfo":{"upload":1,"download":2,"total":3,"expire":4},"autoUpdate":true,)"
     R"("selectedMap":{"Proxy":"HK"},"unfoldSet":["Proxy"],"scriptId":null,"exitTargets":{"a":"b"},"order":3,)"
     R"("overrides":{"dns":{"enable":true},"dnsOverrideKeys":["nameserver"],"tun":{"stack":"gvisor"}}})",
     &readProfileText},
};

class StoredTextLog : public testing::ProtectedTest {
 protected:
  // Runs the reader over the text and fails on any line that holds the canary's head.
  void expectNoCanaryLogged(const Reader& reader, const std::string& text, const std::string& where) {
    testing::LogCapture log;
    ASSERT_NO_THROW(reader.read(text)) << reader.name << " " << where;
    for (const QString& line : log.lines)
      ASSERT_FALSE(line.contains(kCanaryHead)) << reader.name << " " << where << ": " << line.toStdString();
  }
};

TEST_F(StoredTextLog, NoLineHoldsACanaryAtAnyValuePositionWholeOrCutShort) {
  for (const Reader& reader : kReaders) {
    const Json document = Json::parse(reader.document);
    std::vector<Json::json_pointer> leaves;
    leavesOf(document, Json::json_pointer(), leaves);
    ASSERT_GE(leaves.size(), 4u) << reader.name;
    Json everywhere = document;
    for (const auto& at : leaves) {
      Json one = document;
      one[at] = kCanary;
      everywhere[at] = kCanary;
      const std::string text = one.dump();
      expectNoCanaryLogged(reader, text, at.to_string());
      // Cut inside the canary, just after it, and where its text closes.
      const std::size_t start = text.find(kCanary);
      for (std::size_t cut = start; cut <= start + kCanary.size() + 3 && cut < text.size(); ++cut)
        expectNoCanaryLogged(reader, text.substr(0, cut), at.to_string() + " cut at " + std::to_string(cut));
    }
    // Canaries everywhere at once, cut short at every byte.
    const std::string text = everywhere.dump();
    for (std::size_t cut = 0; cut < text.size(); ++cut)
      expectNoCanaryLogged(reader, text.substr(0, cut), "all, cut at " + std::to_string(cut));
  }
}

TEST_F(StoredTextLog, ReadersDoLogTheirDamage) {
  // The check above is worth something only when the readers do write lines for these texts.
  testing::LogCapture log;
  (void)Config::fromStoredText(fromUtf8(std::string(kReaders[0].document).substr(0, 300)));
  Json damaged = Json::parse(kReaders[0].document);
  damaged["patchClashConfig"]["mode"] = kCanary;
  (void)Config::fromStoredText(fromUtf8(damaged.dump()));
  Json overrides = Json::parse(kReaders[2].document);
  overrides["overrides"]["dns"]["enable"] = kCanary;
  (void)Profile::fromJson(overrides);
  ASSERT_EQ(log.lines.size(), 3u);
  EXPECT_TRUE(log.lines[0].contains(QStringLiteral("Recovered the complete values of a damaged config text: ")));
  EXPECT_TRUE(log.lines[1].contains(QStringLiteral("Discarded damaged config values patchClashConfig.mode: ")));
  EXPECT_TRUE(log.lines[2].contains(QStringLiteral("Discarded damaged dns config values enable: ")));
}

}  // namespace
}  // namespace ov
