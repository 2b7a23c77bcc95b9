#pragma once

// A subscription's traffic and expiry: one line with a progress bar on the profile card, and
// titled sections in the provider details.

#include "app/l10n/l10n.h"
#include "app/models/subscription_info.h"
#include "app/models/subscription_usage.h"
#include "toolkit/widgets/component.h"

#include <QString>

namespace ov {

// The local date of `expire` (seconds since the epoch) as "2026-12-17"; "Never expires" for 0.
QString expireText(qint64 expire, const AppLocalizations& messages);
// Used over total, clamped to 0..1 (0 without a total).
double usedShare(const SubscriptionInfo& info);
// Whether the expiry goes beside the usage text: both widths and the 12-pixel gap fit.
bool usageKeepsExpiry(double available, double usageWidth, double expiryWidth);

class SubscriptionInfoView final : public tk::StatelessWidget {
 public:
  explicit SubscriptionInfoView(SubscriptionInfo info, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), info(info) {}
  SubscriptionInfo info;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

class SubscriptionInfoDetailView final : public tk::StatelessWidget {
 public:
  explicit SubscriptionInfoDetailView(SubscriptionInfo info, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), info(info) {}
  SubscriptionInfo info;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

}  // namespace ov
