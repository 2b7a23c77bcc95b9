#pragma once

// The decisions of a custom profile's dialers page: which custom proxies it lists and which
// dialers the choice for one of them offers (none that would close a dial loop).

#include <QList>
#include <QString>

#include <optional>

#include "app/features/custom_profile/custom_rules_logic.h"
#include "app/models/custom_profile_data.h"
#include "app/models/custom_proxy.h"

namespace ov {

// The stored proxies, in stored order, whose name a group of the profile lists.
QList<CustomProxy> customDialerRowsOf(const CustomProfileData& data, const QList<CustomProxy>& proxies);

// The candidates for `proxyName`'s dialer: the listed proxies (other than itself) and the
// groups, each only when choosing it closes no loop. Without the profile's data both are empty.
struct CustomDialerChoices {
  CustomNamedChoices proxies;
  CustomNamedChoices groups;
};
CustomDialerChoices customDialerChoicesOf(const std::optional<CustomProfileData>& data,
                                          const QList<CustomProxy>& proxies, const QString& proxyName);

// What storing the choice writes: no dialer for the empty value, else the name.
std::optional<QString> customDialerValueOf(const QString& chosen);

}  // namespace ov
