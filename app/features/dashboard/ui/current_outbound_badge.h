#pragma once

// The outbound card's country badge: a four-leaf clover with the country code (a globe without
// one) that turns while the address or its quality is being looked up, comes to rest upright on
// a quarter turn, and retries the probe when pressed.

#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "toolkit/widgets/component.h"

namespace ov {

class _CountryBadge final : public tk::StatefulWidget {
 public:
  _CountryBadge(std::optional<QString> countryCode, double size, bool running, bool spinning, std::function<void()> onRetry,
                tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), countryCode(std::move(countryCode)), size(size), running(running),
        spinning(spinning), onRetry(std::move(onRetry)) {}
  std::optional<QString> countryCode;
  double size;
  bool running, spinning;
  std::function<void()> onRetry;
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace ov
