#pragma once

// A count of the app state shown at most once per 300 ms: the first change after a quiet moment
// shows 300 ms late, a stream of changes about three times a second, skipping values between.
// Out of the tree it holds no timer and shows the latest value when put back.

#include <QtGlobal>

#include <chrono>
#include <functional>

#include "app/providers/state/container.h"
#include "toolkit/widgets/component.h"

namespace ov {

class ThrottledCount final : public tk::StatefulWidget {
 public:
  using Read = std::function<qint64(ProviderContainer&)>;
  using Listen = std::function<ProviderSubscription(ProviderContainer&, std::function<void(qint64)>)>;
  using Builder = std::function<tk::WidgetRef(tk::BuildContext&, qint64)>;
  ThrottledCount(Read read, Listen listen, Builder builder, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), read(std::move(read)), listen(std::move(listen)), builder(std::move(builder)) {}
  Read read;
  Listen listen;
  Builder builder;
  std::unique_ptr<tk::StateBase> createState() const override;

  static constexpr std::chrono::milliseconds kThrottle{300};
};

// A ThrottledCount of an integer notifier provider.
template <class P>
tk::WidgetRef throttledCountOf(const P& provider, ThrottledCount::Builder builder) {
  return tk::make<ThrottledCount>([&provider](ProviderContainer& c) { return qint64(c.read(provider)); },
                                  [&provider](ProviderContainer& c, std::function<void(qint64)> changed) {
                                    return c.listen(provider, [changed = std::move(changed)](const auto&, const auto& next) { changed(qint64(next)); });
                                  },
                                  std::move(builder));
}

}  // namespace ov
