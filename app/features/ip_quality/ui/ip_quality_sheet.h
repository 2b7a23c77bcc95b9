#pragma once

// The IP-quality sheet of one address: its level, type, flags, organisation, ASN and the service
// that answered, or why every service failed; a retry that looks the address up again past the
// cache; and the switch that hides addresses throughout the app.

#include <QString>

#include <optional>

#include "toolkit/foundation/future.h"
#include "toolkit/widgets/component.h"

namespace ov {

// Opens the sheet for `ip` as a nested sheet (the next page when called inside a sheet);
// completes when it closes.
tk::Future<std::optional<bool>> showIpQualitySheet(tk::BuildContext& context, const QString& ip);

class _IpQualitySheet final : public tk::StatefulWidget {
 public:
  explicit _IpQualitySheet(QString ip, tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)), ip(std::move(ip)) {}
  QString ip;
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace ov
