/*
 * Builds the file names of release packages, their checksum list and its signature, picks the
 * package an installation can update itself with, and checks a release feed before it is used. A
 * tag becomes a version by releaseVersionOfTag, and each name builder that takes a tag goes
 * through its version counterpart, so both spell names alike. A malformed version throws
 * std::invalid_argument, while a malformed feed throws ReleaseFormatException. Apart from two
 * compiled patterns, no state is kept.
 */
#include "app/common/release_asset.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <stdexcept>

#include "platform/os/release_trust.h"

namespace ov {

// Linux leaves the switch by break, so the final return also covers a value outside the
// enumeration. There is no default label, which lets compilers that check switches report a newly
// added system.
QString releaseOsName(ReleaseOs os) {
  switch (os) {
    case ReleaseOs::android: return QStringLiteral("android");
    case ReleaseOs::macos: return QStringLiteral("macos");
    case ReleaseOs::windows: return QStringLiteral("windows");
    case ReleaseOs::linux: break;
  }
  return QStringLiteral("linux");
}

QString releaseArchName(ReleaseArch arch) {
  switch (arch) {
    case ReleaseArch::amd64: return QStringLiteral("amd64");
    case ReleaseArch::arm64: return QStringLiteral("arm64");
    case ReleaseArch::armv7: break;
  }
  return QStringLiteral("armv7");
}

QString releaseFormName(ReleaseForm) { return QStringLiteral("setup"); }

QString releaseVersionOfTag(const QString& tag) {
  QString version = tag.startsWith(u'v') ? tag.mid(1) : tag;
  version.replace(u'+', u'.');
  return version;
}

namespace {

// Returns the very reference it was given, so the result lives only as long as the argument.
const QString& checkedReleaseVersion(const QString& version) {
  if (!ovplat::isReleaseVersion(version.toStdString())) throw std::invalid_argument("version: is not a release version");
  return version;
}

[[noreturn]] void refuseRelease(const char* message) { throw ReleaseFormatException(QString::fromLatin1(message)); }

}  // namespace

// The parts are joined by "-", and the form is left out when absent: 1.2.3, windows, amd64, setup
// and "exe" give "OstrelVeltra-1.2.3-windows-amd64-setup.exe". The extension is passed without its
// dot.
QString releaseAssetName(const QString& version, ReleaseOs os, ReleaseArch arch, std::optional<ReleaseForm> form,
                         const QString& extension) {
  QStringList parts{QStringLiteral("OstrelVeltra"), checkedReleaseVersion(version), releaseOsName(os),
                    releaseArchName(arch)};
  if (form) parts.append(releaseFormName(*form));
  return parts.join(u'-') + u'.' + extension;
}

QString updateAssetName(const QString& tag, const ReleaseAsset& asset) {
  return releaseAssetName(releaseVersionOfTag(tag), asset.os, asset.arch, asset.form, asset.extension);
}

QString releaseChecksumsName(const QString& version) {
  return QStringLiteral("OstrelVeltra-") + checkedReleaseVersion(version) + QStringLiteral("-SHA256SUMS");
}

QString updateChecksumsName(const QString& tag) { return releaseChecksumsName(releaseVersionOfTag(tag)); }

QString updateSignatureName(const QString& tag) { return updateChecksumsName(tag) + QStringLiteral(".sig"); }

// An empty result means no digest was obtained for fileName; callers must handle it apart from a
// mismatch.
std::optional<QString> releaseChecksum(const QString& text, const QString& fileName) {
  const std::optional<std::string> digest = ovplat::checksumInList(text.toStdString(), fileName.toStdString());
  if (!digest) return std::nullopt;
  return QString::fromStdString(*digest);
}

// Empty means there is no package to self-update with. Android ignores `installed` and accepts
// every architecture; the desktop systems require an installed copy.
std::optional<ReleaseAsset> selfUpdateAssetFor(ReleaseOs os, ReleaseArch arch, bool installed) {
  switch (os) {
    case ReleaseOs::android: return ReleaseAsset{os, arch, std::nullopt, QStringLiteral("apk")};
    case ReleaseOs::windows:
      if (installed && arch != ReleaseArch::armv7) return ReleaseAsset{os, arch, ReleaseForm::setup, QStringLiteral("exe")};
      return std::nullopt;
    case ReleaseOs::macos:
      if (installed && arch != ReleaseArch::armv7) return ReleaseAsset{os, arch, std::nullopt, QStringLiteral("dmg")};
      return std::nullopt;
    case ReleaseOs::linux: break;
  }
  // The release publishes one Linux package, for x86-64.
  if (installed && arch == ReleaseArch::amd64) return ReleaseAsset{os, arch, std::nullopt, QStringLiteral("deb")};
  return std::nullopt;
}

// Returns the feed unchanged if it passes and throws at the first failure, so a caller never gets
// a partly accepted feed.
Json validateOstrelReleaseFeed(const Json& value) {
  // \z matches only at the very end, whereas $ would also accept a trailing newline. "v1.2.3"
  // passes; "v01.2.3" and "v1.2.3-beta" do not.
  static const QRegularExpression tagPattern(QStringLiteral(R"(^v(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)\z)"));
  static const QRegularExpression digestPattern(QStringLiteral("^sha256:[a-f0-9]{64}\\z"));
  // Counted in UTF-16 units of the decoded text, not in bytes.
  constexpr qsizetype kMaxBody = 32000;
  if (!value.is_object()) refuseRelease("Invalid release feed");
  const auto tag = value.find("tag_name");
  const auto body = value.find("body");
  const auto assets = value.find("assets");
  const auto draft = value.find("draft");
  const auto prerelease = value.find("prerelease");
  const auto build = value.find("build");
  // The order within each group matters: presence, then type, then value, since reading a missing
  // or wrongly typed member is not allowed. Unsigned numbers are tested first so that those above
  // the qint64 range still count as positive.
  const bool wellFormed =
      tag != value.end() && tag->is_string() && tagPattern.match(fromUtf8(tag->get_ref<const std::string&>())).hasMatch() &&
      body != value.end() && body->is_string() && fromUtf8(body->get_ref<const std::string&>()).size() <= kMaxBody &&
      assets != value.end() && assets->is_array() && assets->size() == kReleaseAssetSuffixes.size() &&
      draft != value.end() && draft->is_boolean() && !draft->get<bool>() && prerelease != value.end() &&
      prerelease->is_boolean() && !prerelease->get<bool>() && build != value.end() && build->is_number_integer() &&
      ((build->is_number_unsigned() && build->get<quint64>() > 0) || build->get<qint64>() > 0);
  if (!wellFormed) refuseRelease("Invalid release feed");

  const QString version = fromUtf8(tag->get_ref<const std::string&>()).mid(1);
  QSet<QString> expected;
  for (const char* suffix : kReleaseAssetSuffixes) expected.insert(QStringLiteral("OstrelVeltra-") + version + QLatin1String(suffix));
  QSet<QString> seen;
  for (const Json& asset : *assets) {
    const auto name = asset.is_object() ? asset.find("name") : asset.end();
    if (!asset.is_object() || name == asset.end() || !name->is_string()) refuseRelease("Invalid release asset");
    const QString fileName = fromUtf8(name->get_ref<const std::string&>());
    // With the asset count already equal to the number of suffixes, refusing unknown and repeated
    // names means that every expected file is present, provided the suffixes are distinct.
    if (!expected.contains(fileName) || seen.contains(fileName)) refuseRelease("Invalid release asset");
    seen.insert(fileName);
    // The checksum list needs neither size nor digest here, but its name has already been checked
    // and counted.
    if (fileName.endsWith(QStringLiteral("-SHA256SUMS"))) continue;
    const auto size = asset.find("size");
    const auto digest = asset.find("digest");
    const bool sized = size != asset.end() && size->is_number_integer() &&
                       ((size->is_number_unsigned() && size->get<quint64>() > 0) || size->get<qint64>() > 0);
    const bool digested = digest != asset.end() && digest->is_string() &&
                          digestPattern.match(fromUtf8(digest->get_ref<const std::string&>())).hasMatch();
    if (!sized || !digested) refuseRelease("Invalid release digest");
  }
  return value;
}

}  // namespace ov
