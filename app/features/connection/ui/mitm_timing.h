#pragma once

// The timing figure of a captured exchange: its total time, a bar of the wait for the first
// response byte and the receiving after it, and a legend of both. Needs: the two times in ms.

#include <QtGlobal>

#include "toolkit/widgets/component.h"

namespace ov {

// The shares of the bar: the wait (ttfb, clamped to the duration) and the rest of the duration.
struct TimingShares {
  qint64 waiting = 0;
  qint64 receiving = 0;
  bool operator==(const TimingShares&) const = default;
};
TimingShares timingSharesOf(qint64 ttfb, qint64 duration);

class TimingCard final : public tk::StatelessWidget {
 public:
  TimingCard(qint64 ttfb, qint64 duration, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), ttfb(ttfb), duration(duration) {}
  qint64 ttfb;      // ms to the first response byte
  qint64 duration;  // ms to the end
  tk::WidgetRef build(tk::BuildContext& context) const override;

  static constexpr double kBarHeight = 6;  // logical px
  static constexpr double kBarGap = 2;
  static constexpr double kWaitingOpacity = 0.38;
};

}  // namespace ov
