#pragma once
#include "app/tavik_ui/guard/view_guard.h"
#include "toolkit/navigation/raw_tooltip.h"
#include "toolkit/rendering/box.h"
#include "toolkit/widgets/component.h"
#include "toolkit/widgets/render_object_widget.h"
#include "toolkit/widgets/text.h"

#include <optional>

namespace tavik {

// A short text in a small bubble beside a view: at once while a mouse hovers it (gone 100 ms
// after it leaves), or on a long press (gone 1500 ms after the finger lifts). An empty message
// adds nothing around the child.
class Tooltip final : public tk::StatelessWidget {
 public:
  Tooltip(QString message, tk::WidgetRef child, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), message(std::move(message)), child(std::move(child)) {}
  QString message;
  // Below the view when it fits; false: above when it fits.
  bool preferBelow = true;
  tk::TooltipTriggerMode triggerMode = tk::TooltipTriggerMode::longPress;
  bool excludeFromSemantics = false;
  tk::WidgetRef child;
  tk::WidgetRef build(tk::BuildContext& context) const override;

  static constexpr tk::Duration kExitDelay = std::chrono::milliseconds(100);
  static constexpr tk::Duration kShowAfterLongPress = std::chrono::milliseconds(1500);
  static constexpr tk::Duration kFadeIn = std::chrono::milliseconds(150);
  static constexpr tk::Duration kFadeOut = std::chrono::milliseconds(75);
  static constexpr double kVerticalOffset = 24;
  static constexpr double kMargin = 10;
};

// The bubble: at least 24 high, radius 4, near-opaque white on dark schemes and grey on light
// ones, the message centred in 12-pixel subheadline text.
class _TooltipBox final : public tk::StatelessWidget {
 public:
  explicit _TooltipBox(QString message) : message(std::move(message)) {}
  QString message;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// Passes layout, paint and hits through to its child; after each paint tells `onCut` when the
// paragraph under it (through other pass-through boxes) starts or stops being cut off.
class _RenderCutReporter final : public tk::RenderProxyBox {
 public:
  std::function<void(bool)> onCut;
  void paint(tk::PaintingContext& context, QPointF offset) override;
  QString debugName() const override { return QStringLiteral("_RenderCutReporter"); }

 private:
  bool _last = false;
};

class _CutReporter final : public tk::SingleChildRenderObjectWidget {
 public:
  _CutReporter(std::function<void(bool)> onCut, tk::WidgetRef child)
      : tk::SingleChildRenderObjectWidget(std::move(child)), onCut(std::move(onCut)) {}
  std::function<void(bool)> onCut;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& context) const override;
  void updateRenderObject(tk::BuildContext& context, tk::RenderObject& r) const override;
};

// A text that offers its whole content as a tooltip (above it by preference) only while it is
// cut off by its line limit; the tooltip comes and goes one frame after the cut state changes.
class TooltipText final : public tk::StatefulWidget {
 public:
  explicit TooltipText(std::shared_ptr<const tk::Text> text, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), text(std::move(text)) {}
  std::shared_ptr<const tk::Text> text;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class _TooltipTextState final : public tk::State<TooltipText> {
 public:
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;
  bool cut() const { return _cut; }
  int builds = 0;

 private:
  void _handleCut(bool value);
  bool _cut = false;
  std::optional<bool> _pending;
  ViewGuard _guard{this};
};

// A label in the ambient text style merged with `style`, ending in an ellipsis after `maxLines`
// lines, with its whole text as a tooltip while cut.
class TooltipLabel final : public tk::StatelessWidget {
 public:
  TooltipLabel(QString text, std::optional<tk::TextStyle> style, int maxLines, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), text(std::move(text)), style(std::move(style)), maxLines(maxLines) {}
  QString text;
  std::optional<tk::TextStyle> style;
  int maxLines;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// A tooltip whose machinery is built only once a pointer first enters; until then the child
// carries the message for accessibility alone.
class HoverTooltip final : public tk::StatefulWidget {
 public:
  HoverTooltip(QString message, tk::WidgetRef child, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), message(std::move(message)), child(std::move(child)) {}
  QString message;
  tk::WidgetRef child;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class _HoverTooltipState final : public tk::State<HoverTooltip> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override;
  bool armed() const { return _armed; }

 private:
  bool _armed = false;
};

}  // namespace tavik
