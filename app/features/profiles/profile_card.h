#pragma once

// What a profile card shows, apart from painting: its second line, its expiry, the columns of
// the grid and the fixed card height.

#include <QString>

#include <optional>

#include "app/common/datetime.h"
#include "app/l10n/l10n.h"
#include "app/models/profile.h"

namespace ov {

// For a subscription with a known total: its usage text ("512MB / 1GB"). Otherwise the
// source word: local file, remote subscription, or custom.
QString profileSubtitle(const Profile& profile, const AppLocalizations& t);

// The expiry of a subscription that has one (expire of at least 1 second since the epoch).
std::optional<DateTime> profileExpiry(const Profile& profile);

// Columns of the grid for a page `width` wide with horizontal list inset `inset`, card spacing
// `spacing` and the kit's adaptive scale `adaptiveScale` (cards are at least 300 × scale wide).
int profilesColumnsFor(double width, double inset, double spacing, double adaptiveScale);

// Every card's height from the line heights of the headline and footnote styles: both plus 20,
// at least 44.
double profileItemHeightFor(double headlineLineHeight, double footnoteLineHeight);

}  // namespace ov
