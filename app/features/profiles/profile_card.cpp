/*
 * Derives a profile card's texts and measures from plain values, so none of it needs a widget.
 */
#include "app/features/profiles/profile_card.h"

#include <algorithm>

#include "app/common/num.h"
#include "app/models/subscription_usage.h"

namespace ov {

QString profileSubtitle(const Profile& profile, const AppLocalizations& t) {
  switch (profile.type) {
    case ProfileType::file: return t.local();
    case ProfileType::custom: return t.custom();
    case ProfileType::url: break;
  }
  // A total below 1 means there is no allowance to show usage against.
  const auto& info = profile.subscriptionInfo;
  if (!info || info->total < 1) return t.remote();
  return usageText(*info);
}

std::optional<DateTime> profileExpiry(const Profile& profile) {
  if (profile.type != ProfileType::url || !profile.subscriptionInfo || profile.subscriptionInfo->expire < 1)
    return std::nullopt;
  // The expiry is in seconds and becomes milliseconds: 1700000000 turns into 1700000000000.
  return DateTime::fromMillisecondsSinceEpoch(profile.subscriptionInfo->expire * 1000);
}

int profilesColumnsFor(double width, double inset, double spacing, double adaptiveScale) {
  return getProfilesColumns(width - 2 * inset, 300 * adaptiveScale, spacing);
}

double profileItemHeightFor(double headlineLineHeight, double footnoteLineHeight) {
  // Line heights 24 and 16 give 60; 12 and 10 give 42, which is raised to 44.
  return std::max(headlineLineHeight + footnoteLineHeight + 20, 44.0);
}

}  // namespace ov
