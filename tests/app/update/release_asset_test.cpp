/*
 * Checks the rules for release names, checksum lists, update assets and feeds as plain function
 * calls, with no server or files. A tag turns into file names, a name picks its digest out of the
 * list, and a system with its architecture picks the asset it can update itself with. The feed
 * test starts from a valid feed, makes one change per case and compares the message, which ties
 * each flaw to the check that reports it. The tests share no state, so their order does not
 * matter.
 */
#include "app/common/release_asset.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace ov {
namespace {

TEST(ReleaseFileNames, FollowTheTagAndRefuseOtherVersions) {
  // Without a form the name ends right after the architecture, as in linux-amd64.deb. The setup
  // form adds a part of its own, as in windows-amd64-setup.exe.
  const ReleaseAsset deb{ReleaseOs::linux, ReleaseArch::amd64, std::nullopt, "deb"};
  EXPECT_EQ(updateAssetName("v1.2.3", deb), "OstrelVeltra-1.2.3-linux-amd64.deb");
  EXPECT_EQ(releaseAssetName("1.2.3", ReleaseOs::windows, ReleaseArch::amd64, ReleaseForm::setup, "exe"),
            "OstrelVeltra-1.2.3-windows-amd64-setup.exe");
  EXPECT_EQ(updateChecksumsName("v1.2.3"), "OstrelVeltra-1.2.3-SHA256SUMS");
  EXPECT_EQ(updateSignatureName("v1.2.3"), "OstrelVeltra-1.2.3-SHA256SUMS.sig");
  // The leading v goes and the plus sign turns into a dot, so v1.2.3+4 becomes 1.2.3.4. A
  // pre-release part stays as it is, with or without the v.
  EXPECT_EQ(releaseVersionOfTag("v1.2.3+4"), "1.2.3.4");
  EXPECT_EQ(releaseVersionOfTag("1.0.0-rc.1"), "1.0.0-rc.1");
  EXPECT_EQ(updateAssetName("v1.0.0-rc.1", deb), "OstrelVeltra-1.0.0-rc.1-linux-amd64.deb");
  // A build number turns into a fourth number, which names no file; nor do path tricks.
  for (const char* tag : {"v1.2.3+4", "v1.2", "v1.2.3/../x", "v1.2.3-a/b"}) {
    // Both names are built from the tag separately, so each function has to refuse a bad one by
    // itself.
    EXPECT_THROW(updateAssetName(tag, deb), std::invalid_argument) << tag;
    EXPECT_THROW(updateChecksumsName(tag), std::invalid_argument) << tag;
  }
}

// A line counts when it has 64 hex digits, then two spaces or a space and a star, and then exactly
// the wanted name. Spaces around the line and a carriage return are ignored. The digest comes back
// in lower case, and a name that is not found gives an empty optional.
TEST(ReleaseChecksumList, FindsTheFirstExactLine) {
  const QString a(64, u'a');
  // Only the last digit is a letter, which is enough to show that upper case is accepted and then
  // lowered.
  const QString upper = QString(63, u'0') + u'F';
  const QString list = "\n" + QString(63, u'1') + "  short.deb\n" +  // 63 digits: ignored
                       "  " + a + " *star.deb  \r\n" +             // binary marker, padded line
                       upper + "  two-spaces.deb\n" +              // second space form, upper case
                       a + "  wanted.deb.sig\n" +                  // a longer name is another file
                       QString(64, u'd') + " wanted.deb\n" +       // one space alone: no line
                       QString(64, u'b') + "  wanted.deb\n" + QString(64, u'c') + "  wanted.deb\n";
  EXPECT_EQ(releaseChecksum(list, "star.deb"), a);
  EXPECT_EQ(releaseChecksum(list, "two-spaces.deb"), upper.toLower());
  // Four lines contain this name. The .sig line and the line with a single space are passed over,
  // and of the two good lines the first wins, so the digest is all b and not all c.
  EXPECT_EQ(releaseChecksum(list, "wanted.deb"), QString(64, u'b'));
  EXPECT_EQ(releaseChecksum(list, "short.deb"), std::nullopt);
  EXPECT_EQ(releaseChecksum(list, "missing.deb"), std::nullopt);
  EXPECT_EQ(releaseChecksum("", "star.deb"), std::nullopt);
}

// On the desktop a copy that was not installed gets no asset, while Android gets its package even
// with installed false. Linux on arm64 gets none although it is installed, and Windows needs the
// setup form.
TEST(SelfUpdateAsset, OnlyInstalledDesktopsAndAndroid) {
  struct Case {
    ReleaseOs os;
    ReleaseArch arch;
    bool installed;
    std::optional<ReleaseAsset> asset;
  };
  const Case cases[] = {
      {ReleaseOs::linux, ReleaseArch::amd64, true, ReleaseAsset{ReleaseOs::linux, ReleaseArch::amd64, std::nullopt, "deb"}},
      {ReleaseOs::linux, ReleaseArch::amd64, false, std::nullopt},
      {ReleaseOs::linux, ReleaseArch::arm64, true, std::nullopt},
      {ReleaseOs::windows, ReleaseArch::arm64, true,
       ReleaseAsset{ReleaseOs::windows, ReleaseArch::arm64, ReleaseForm::setup, "exe"}},
      {ReleaseOs::windows, ReleaseArch::amd64, false, std::nullopt},
      {ReleaseOs::macos, ReleaseArch::arm64, true, ReleaseAsset{ReleaseOs::macos, ReleaseArch::arm64, std::nullopt, "dmg"}},
      {ReleaseOs::android, ReleaseArch::armv7, false, ReleaseAsset{ReleaseOs::android, ReleaseArch::armv7, std::nullopt, "apk"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(selfUpdateAssetFor(c.os, c.arch, c.installed), c.asset) << releaseOsName(c.os).toStdString() << ' '
                                                                       << releaseArchName(c.arch).toStdString();
}

// The cases below reach the assets by position: 0 is the Android package, 1 the Linux package, 2
// the source archive and 3 the checksum list. Changing the order here would change what those
// cases test. The list has no size or digest, and html_url is an extra key that validation must
// leave in place.
Json validFeed() {
  const std::string digest = "sha256:" + std::string(64, 'a');
  return Json::parse(R"({"tag_name": "v1.2.3", "body": "- fix", "draft": false, "prerelease": false, "build": 12,
    "html_url": "kept", "assets": [
      {"name": "OstrelVeltra-1.2.3-android-arm64.apk", "size": 10, "digest": ")" + digest + R"("},
      {"name": "OstrelVeltra-1.2.3-linux-amd64.deb", "size": 10, "digest": ")" + digest + R"("},
      {"name": "OstrelVeltra-1.2.3-source.zip", "size": 10, "digest": ")" + digest + R"("},
      {"name": "OstrelVeltra-1.2.3-SHA256SUMS"}]})");
}

TEST(ReleaseFeedValidation, RefusesEachFlawWithItsMessage) {
  // An accepted feed comes back unchanged, extra keys included.
  EXPECT_EQ(validateOstrelReleaseFeed(validFeed()), validFeed());
  using Change = std::function<void(Json&)>;
  struct Case {
    const char* what;
    // Edits the feed in place and may also replace it altogether, as the first case does with an
    // array.
    Change change;
    const char* message;  // nullptr: still valid
  };
  // The message shows which check was met first. A fifth asset repeats a name, yet it gives the
  // feed message, so the count is tested before the names. The package listed twice keeps the
  // count at four and therefore gets as far as the asset message. The body limit is inclusive:
  // 32000 characters pass and 32001 do not.
  const Case cases[] = {
      {"not an object", [](Json& f) { f = Json::array(); }, "Invalid release feed"},
      {"tag with leading zero", [](Json& f) { f["tag_name"] = "v01.2.3"; }, "Invalid release feed"},
      {"tag with pre-release", [](Json& f) { f["tag_name"] = "v1.2.3-rc.1"; }, "Invalid release feed"},
      {"tag without v", [](Json& f) { f["tag_name"] = "1.2.3"; }, "Invalid release feed"},
      {"tag with a line break", [](Json& f) { f["tag_name"] = "v1.2.3\n"; }, "Invalid release feed"},
      {"prerelease missing", [](Json& f) { f.erase("prerelease"); }, "Invalid release feed"},
      {"draft not a boolean", [](Json& f) { f["draft"] = 0; }, "Invalid release feed"},
      {"draft true", [](Json& f) { f["draft"] = true; }, "Invalid release feed"},
      {"build zero", [](Json& f) { f["build"] = 0; }, "Invalid release feed"},
      {"build a text", [](Json& f) { f["build"] = "12"; }, "Invalid release feed"},
      {"body null", [](Json& f) { f["body"] = nullptr; }, "Invalid release feed"},
      {"body of 32000", [](Json& f) { f["body"] = std::string(32000, 'x'); }, nullptr},
      {"body of 32001", [](Json& f) { f["body"] = std::string(32001, 'x'); }, "Invalid release feed"},
      {"a fifth asset", [](Json& f) { f["assets"].push_back(f["assets"][3]); }, "Invalid release feed"},
      {"three assets", [](Json& f) { f["assets"].erase(3); }, "Invalid release feed"},
      {"the package twice", [](Json& f) { f["assets"][0] = f["assets"][1]; }, "Invalid release asset"},
      {"a foreign name", [](Json& f) { f["assets"][2]["name"] = "OstrelVeltra-1.2.4-source.zip"; }, "Invalid release asset"},
      {"an asset not an object", [](Json& f) { f["assets"][2] = "x"; }, "Invalid release asset"},
      {"upper-case digest", [](Json& f) { f["assets"][1]["digest"] = "sha256:" + std::string(64, 'A'); },
       "Invalid release digest"},
      {"size zero", [](Json& f) { f["assets"][1]["size"] = 0; }, "Invalid release digest"},
      {"digest missing", [](Json& f) { f["assets"][0].erase("digest"); }, "Invalid release digest"},
      {"checksum list without size", [](Json& f) { f["assets"][3].erase("size"); }, nullptr},
  };
  for (const Case& c : cases) {
    // Each case starts from a new feed, so one change cannot hide or cause another case's failure.
    Json feed = validFeed();
    c.change(feed);
    if (!c.message) {
      EXPECT_NO_THROW(validateOstrelReleaseFeed(feed)) << c.what;
      continue;
    }
    try {
      validateOstrelReleaseFeed(feed);
      // Reached only when a flawed feed was accepted. It records the failure without ending the
      // loop, so the remaining cases still run.
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const ReleaseFormatException& e) {
      EXPECT_EQ(e.message(), QString::fromLatin1(c.message)) << c.what;
    }
  }
}

}  // namespace
}  // namespace ov
