#include "app/features/dashboard/profile_card_values.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ov {

std::optional<SubscriptionUsage> subscriptionUsageOf(const std::optional<Profile>& profile) {
  if (!profile || !profile->subscriptionInfo || profile->subscriptionInfo->total <= 0) return std::nullopt;
  const SubscriptionInfo& info = *profile->subscriptionInfo;
  const qint64 used = info.upload + info.download;
  return SubscriptionUsage{std::clamp(double(used) / double(info.total), 0.0, 1.0), info.total, used};
}

std::optional<DateTime> subscriptionExpiryOf(const std::optional<Profile>& profile) {
  if (!profile || !profile->subscriptionInfo || profile->subscriptionInfo->expire < 1) return std::nullopt;
  return DateTime::fromMillisecondsSinceEpoch(profile->subscriptionInfo->expire * 1000);
}

qint64 subscriptionDaysLeft(const DateTime& expiry, const DateTime& now) {
  constexpr qint64 kMicrosPerDay = 86'400'000'000;
  return std::max<qint64>((expiry - now).count() / kMicrosPerDay, 0);
}

QString subscriptionExpiryText(const AppLocalizations& t, const DateTime& expiry, const DateTime& now) {
  return t.profileExpiresIn(expiry.toLocal().toString().left(10), subscriptionDaysLeft(expiry, now));
}

QString profileSourceText(const AppLocalizations& t, ProfileType type) {
  switch (type) {
    case ProfileType::file: return t.local();
    case ProfileType::url: return t.remote();
    case ProfileType::custom: return t.custom();
  }
  return t.local();
}

QString usagePercentText(double fraction) { return QString::number(qint64(std::round(fraction * 100))) + u'%'; }

bool usageNearTotal(double fraction) { return fraction >= 0.9; }

std::optional<ProfileTrailingLabel> profileTrailingLabelOf(const AppLocalizations& t, const std::optional<Profile>& profile,
                                                           const DateTime& now) {
  if (!profile) return std::nullopt;
  const std::optional<DateTime> expiry = subscriptionExpiryOf(profile);
  if (!expiry) return ProfileTrailingLabel{profileSourceText(t, profile->type), false, std::nullopt};
  const qint64 days = subscriptionDaysLeft(*expiry, now);
  return ProfileTrailingLabel{t.profileDaysLeft(days), days <= 7, subscriptionExpiryText(t, *expiry, now)};
}

QString profileUpdateLineText(const AppLocalizations& t, const QString& relative, const QString& trailing, double room,
                              const std::function<double(const QString&)>& widthOf) {
  const QString full = t.profileUpdatedAt(relative);
  return widthOf(full) + 12 + widthOf(trailing) <= room ? full : relative;
}

WavyProgressGeometry wavyProgressOf(double fraction, double width, double height) {
  constexpr double kAmplitude = 3;
  constexpr double kPeriod = 12;
  WavyProgressGeometry g;
  const double y = height / 2;
  double trackStart = 2;
  if (fraction > 0) {
    const double end = 2 + (width - 4) * fraction;
    for (double x = 2; x < end; x += 1) g.wave.append({x, y + kAmplitude * std::sin(2 * std::numbers::pi * (x - 2) / kPeriod)});
    g.wave.append({end, y + kAmplitude * std::sin(2 * std::numbers::pi * (end - 2) / kPeriod)});
    trackStart = end + 10;
  }
  if (trackStart < width - 6) g.track = std::pair{QPointF(trackStart, y), QPointF(width - 12, y)};
  if (fraction < 1) g.stopDot = QPointF(width - 4, y);
  return g;
}

}  // namespace ov
