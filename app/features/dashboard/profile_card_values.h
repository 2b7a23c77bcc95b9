#pragma once

// What the dashboard's profile card shows, apart from painting: the subscription's usage and
// expiry, the label at the end of the name row, the update line's wording, and the wavy
// usage bar's geometry.

#include <QList>
#include <QPointF>
#include <QString>

#include <functional>
#include <optional>

#include "app/common/datetime.h"
#include "app/l10n/l10n.h"
#include "app/models/profile.h"

namespace ov {

struct SubscriptionUsage {
  double fraction = 0;  // used / total, clamped to 0..1
  qint64 total = 0;     // bytes
  qint64 used = 0;      // upload + download, bytes
  bool operator==(const SubscriptionUsage&) const = default;
};

// None without a profile, without subscription information or with a total of 0 or less.
std::optional<SubscriptionUsage> subscriptionUsageOf(const std::optional<Profile>& profile);
// The local time of the subscription's `expire` (seconds since the epoch); none below 1.
std::optional<DateTime> subscriptionExpiryOf(const std::optional<Profile>& profile);
// Whole days from `now` to `expiry`, truncated toward zero, at least 0: 23 hours give 0.
qint64 subscriptionDaysLeft(const DateTime& expiry, const DateTime& now);
// "Expires 2026-12-31, 5 days left": the expiry's local date as year-month-day.
QString subscriptionExpiryText(const AppLocalizations& t, const DateTime& expiry, const DateTime& now);
// Local, Remote or Custom.
QString profileSourceText(const AppLocalizations& t, ProfileType type);
// The fraction in whole percent, rounded half away from zero: 0.125 gives "13%".
QString usagePercentText(double fraction);
// The bar turns to the warning colour from 90 % on.
bool usageNearTotal(double fraction);

// The label after the name: days left for a subscription with an expiry (warning at 7 or fewer,
// the expiry text as its tooltip), else where the profile comes from; none without a profile.
struct ProfileTrailingLabel {
  QString text;
  bool warning = false;
  std::optional<QString> tooltip;
  bool operator==(const ProfileTrailingLabel&) const = default;
};
std::optional<ProfileTrailingLabel> profileTrailingLabelOf(const AppLocalizations& t, const std::optional<Profile>& profile,
                                                           const DateTime& now);

// The update line's left text in `room` logical pixels: "Updated <relative>" when it fits with a
// 12 gap before the trailing label, else the relative time alone. `widthOf` measures one line
// in the label style.
QString profileUpdateLineText(const AppLocalizations& t, const QString& relative, const QString& trailing, double room,
                              const std::function<double(const QString&)>& widthOf);

// The wavy bar in a box of w × h: a wave (amplitude 3, period 12, one point a pixel) from x = 2
// up to the used share, a straight track after it 10 further on up to w − 12 while there is room,
// and a stop dot of radius 2 at w − 4 while the share is below 1.
struct WavyProgressGeometry {
  QList<QPointF> wave;  // empty for a share of 0
  std::optional<std::pair<QPointF, QPointF>> track;
  std::optional<QPointF> stopDot;
};
WavyProgressGeometry wavyProgressOf(double fraction, double width, double height);

}  // namespace ov
