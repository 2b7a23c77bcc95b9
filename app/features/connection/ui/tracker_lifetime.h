#pragma once

// A view of a connection's lifetime text: an open connection under a TrackerClock is rebuilt on
// every tick; a closed one, or one without a clock above, is built once with the text of now.

#include <functional>

#include "app/models/common/tracker_info.h"
#include "toolkit/widgets/component.h"

namespace ov {

class TrackerLifetime final : public tk::StatefulWidget {
 public:
  using Builder = std::function<tk::WidgetRef(tk::BuildContext&, const QString& lifetime)>;
  TrackerLifetime(TrackerInfo info, Builder builder, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), info(std::move(info)), builder(std::move(builder)) {}
  TrackerInfo info;
  Builder builder;
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace ov
