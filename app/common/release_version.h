#pragma once

// A release version: three numbers, optional dot-separated pre-release identifiers and a build
// number, ordered by semantic-versioning precedence with the build number as the last tie-break.

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

namespace ov {

class ReleaseVersion final {
 public:
  ReleaseVersion() = default;
  ReleaseVersion(qint64 major, qint64 minor, qint64 patch, QStringList preRelease = {}, qint64 buildNumber = 0)
      : _major(major), _minor(minor), _patch(patch), _preRelease(std::move(preRelease)), _buildNumber(buildNumber) {}

  // The fallback when the running version is unknown.
  static const ReleaseVersion zero;

  // "1.2.3", "v1.2.3-beta.2+7", surrounding spaces allowed; none for anything else (never throws).
  static std::optional<ReleaseVersion> tryParse(const QString& text);

  qint64 major() const { return _major; }
  qint64 minor() const { return _minor; }
  qint64 patch() const { return _patch; }
  const QStringList& preRelease() const { return _preRelease; }
  qint64 buildNumber() const { return _buildNumber; }

  // Negative, 0 or positive; the build number is ignored.
  int comparePrecedence(const ReleaseVersion& other) const;
  // Precedence, then the build number.
  int compareTo(const ReleaseVersion& other) const;
  bool operator>(const ReleaseVersion& other) const { return compareTo(other) > 0; }
  bool operator==(const ReleaseVersion& other) const { return compareTo(other) == 0; }

  // "v1.2.3", "-" and the identifiers when any, "+" and the build when not 0.
  QString toString() const;

 private:
  qint64 _major = 0;
  qint64 _minor = 0;
  qint64 _patch = 0;
  QStringList _preRelease;
  qint64 _buildNumber = 0;
};

}  // namespace ov
