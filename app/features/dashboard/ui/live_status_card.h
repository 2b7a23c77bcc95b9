#pragma once

// The face of one live status in the deck: a picture of the situation above, a title, one or two
// lines and the action that resolves it below. The running core's "Force restart" and a
// download's "Cancel" first turn the lower band into a confirmation question; the deck owns
// that question's state and hands in its progress.

#include <functional>

#include "app/features/dashboard/live_status.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "app/common/ui/state_scope.h"
#include "toolkit/animation/animation.h"
#include "toolkit/widgets/component.h"

namespace ov {

class _StatusCard final : public tk::StatefulWidget {
 public:
  _StatusCard(LiveStatus status, tk::AnimationRef<double> askProgress, bool asking, std::function<void()> onAsk,
              std::function<void()> onUnask, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)),
        status(std::move(status)),
        askProgress(std::move(askProgress)),
        asking(asking),
        onAsk(std::move(onAsk)),
        onUnask(std::move(onUnask)) {}
  LiveStatus status;
  tk::AnimationRef<double> askProgress;  // 0: the card's own content, 1: the question
  bool asking;                           // the question side takes input
  std::function<void()> onAsk;
  std::function<void()> onUnask;
  std::unique_ptr<tk::StateBase> createState() const override;

  static constexpr double kBandHeight = 128;
  static constexpr std::chrono::milliseconds kLabelFade{160};
};

class _StatusCardState final : public tk::State<_StatusCard> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override;

  // The card's actions; a sample status's do nothing.
  void restartCore();
  void install();
  void discard();
  void cancelDownload();
  void reviewModules();

 private:
  bool live() const { return !LiveStatusExt::isSample(widget().status); }
  tk::WidgetRef buildBand(tk::BuildContext& context);
  StateWatches _watches{this};
  tavik::ViewGuard _guard{this};
};

}  // namespace ov
