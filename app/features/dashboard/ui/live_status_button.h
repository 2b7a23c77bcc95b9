#pragma once

// The button at the top of the dashboard that sums up the first live status: a check mark while
// the core runs and nothing else needs attention, otherwise a pill with the status's label, icon
// and a counter of the statuses needing attention. Pressing it opens the live status deck.

#include <QColor>

#include "app/common/ui/state_scope.h"
#include "app/features/dashboard/live_status.h"
#include "toolkit/rendering/proxy_box.h"
#include "toolkit/widgets/component.h"

namespace ov {

class LiveStatusButton final : public tk::StatefulWidget {
 public:
  LiveStatusButton() = default;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class _LiveStatusButtonState final : public tk::State<LiveStatusButton> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override;
  // Opens the deck anchored at the pressed control.
  void open(tk::BuildContext& control);

 private:
  StateWatches _watches{this};
};

// The pill for a status that needs attention.
class _LiveStatusPill final : public tk::StatelessWidget {
 public:
  _LiveStatusPill(LiveStatus status, int counter, std::function<void()> onPressed, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), status(std::move(status)), counter(counter), onPressed(std::move(onPressed)) {}
  LiveStatus status;
  int counter;
  std::function<void()> onPressed;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// A download's ring: the whole circle at 30 %, the received share from twelve o'clock clockwise.
class _RingPainter final : public tk::CustomPainter {
 public:
  _RingPainter(double value, QColor color) : value(value), color(color) {}
  double value;
  QColor color;
  void paint(tk::Canvas& canvas, QSizeF size) override;
  bool shouldRepaint(const tk::CustomPainter& old) const override;
};

}  // namespace ov
