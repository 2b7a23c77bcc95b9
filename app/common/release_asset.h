#pragma once

// Release files and the release feed: the names of the files a release publishes, the checksum
// list, which file this copy updates from, and what a feed must look like to be believed. Nothing
// here touches the network or the disk.

#include <QString>

#include <optional>

#include "app/common/exception.h"
#include "app/common/json.h"

// GNU modes predefine `linux` as 1; the platform is spelled __linux__ in this tree.
#ifdef linux
#undef linux
#endif

namespace ov {

enum class ReleaseOs { android, macos, windows, linux };
enum class ReleaseArch { amd64, arm64, armv7 };
enum class ReleaseForm { setup };

// The names as they stand in file names.
QString releaseOsName(ReleaseOs os);
QString releaseArchName(ReleaseArch arch);
QString releaseFormName(ReleaseForm form);

struct ReleaseAsset {
  ReleaseOs os = ReleaseOs::linux;
  ReleaseArch arch = ReleaseArch::amd64;
  std::optional<ReleaseForm> form;
  QString extension;  // "apk", "exe", "dmg" or "deb"
  bool operator==(const ReleaseAsset&) const = default;
};

// A feed, a file name or an installed version refused; the message is shown as it stands.
class ReleaseFormatException final : public MessageException {
 public:
  using MessageException::MessageException;
};

// The tag without a leading "v", every "+" replaced by ".".
QString releaseVersionOfTag(const QString& tag);

// "OstrelVeltra-1.2.3-linux-amd64.deb". Throws std::invalid_argument ("version: is not a release
// version") unless the version matches ^\d+\.\d+\.\d+(-[0-9A-Za-z.]+)?$.
QString releaseAssetName(const QString& version, ReleaseOs os, ReleaseArch arch, std::optional<ReleaseForm> form,
                         const QString& extension);
QString updateAssetName(const QString& tag, const ReleaseAsset& asset);
// "OstrelVeltra-1.2.3-SHA256SUMS"; same check.
QString releaseChecksumsName(const QString& version);
QString updateChecksumsName(const QString& tag);
// The detached signature of the checksum list: its name and ".sig".
QString updateSignatureName(const QString& tag);

// The lower-case digest listed for `fileName` ("<64 hex> <space or *><name>" lines), or none.
std::optional<QString> releaseChecksum(const QString& text, const QString& fileName);

// The file a platform updates from; desktops only when this copy runs from an installation.
std::optional<ReleaseAsset> selfUpdateAssetFor(ReleaseOs os, ReleaseArch arch, bool installed);

// The four files every release lists, after "OstrelVeltra-" and the version.
inline constexpr std::array<const char*, 4> kReleaseAssetSuffixes{"-android-arm64.apk", "-linux-amd64.deb",
                                                                  "-source.zip", "-SHA256SUMS"};

// The feed itself when it passes; else ReleaseFormatException "Invalid release feed",
// "Invalid release asset" or "Invalid release digest", checked in that order.
Json validateOstrelReleaseFeed(const Json& value);

}  // namespace ov
