#pragma once
#include "app/tavik_ui/guard/view_guard.h"
#include "toolkit/animation/animation_controller.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/widgets/component.h"

#include <QRectF>

namespace tavik {

// What a loupe follows, in global coordinates: the finger and the caret it magnifies.
struct LoupeInfo {
  QPointF globalGesturePosition;
  QRectF caretRect;
  bool operator==(const LoupeInfo&) const = default;
};

// Shows and hides a loupe for its owner. Hiding plays the loupe's animation back to 0 before it
// is gone; while that runs the loupe counts as not shown, so new information grows it again.
class LoupeController final : public tk::ChangeNotifier {
 public:
  // Set by the loupe for its life: the animation that hiding plays back.
  std::shared_ptr<tk::AnimationController> animationController;
  bool visible() const { return _visible; }
  bool shown() const;
  void show();
  void hide();

 private:
  bool _visible = false;
  ViewGuard _guard;
};

// The touch loupe over the caret: grows out of it with a spring, follows the finger sideways with
// another, and shrinks back into it when hidden. Magnifies 1.25 times what lies beneath.
class TextLoupe final : public tk::StatefulWidget {
 public:
  TextLoupe(std::shared_ptr<LoupeController> controller, std::shared_ptr<tk::ValueNotifier<LoupeInfo>> info, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), controller(std::move(controller)), info(std::move(info)) {}
  std::shared_ptr<LoupeController> controller;
  std::shared_ptr<tk::ValueNotifier<LoupeInfo>> info;
  std::unique_ptr<tk::StateBase> createState() const override;

  static constexpr QSizeF kSize{115, 85};
  static constexpr double kLift = 75, kMagnification = 1.25, kEdge = 65.5;
  static constexpr tk::Duration kShrink = std::chrono::milliseconds(276);
};

class _TextLoupeState final : public tk::State<TextLoupe> {
 public:
  void initState() override;
  void didChangeDependencies() override;
  void didUpdateWidget(const tk::Widget& oldWidget) override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  double grow() const { return _grow->value(); }
  double x() const { return _x->value(); }
  // The loupe's rectangle, in the coordinates of the overlay it stands in (the global ones).
  QRectF rect() const;

 private:
  void _growIn();
  void _follow();
  void _onInfoChanged();
  void listen(tk::ValueNotifier<LoupeInfo>* info);

  std::shared_ptr<tk::AnimationController> _grow, _x;
  std::shared_ptr<tk::Listenable> _motion;
  std::optional<double> _target;
  tk::ValueNotifier<LoupeInfo>* _listened = nullptr;
  tk::ListenerId _infoListener = 0;
  double _screenWidth = 0;
};

// How text fields ask for a loupe: none on desktop platforms, else a TextLoupe. Shows the
// selection handles inside the magnifier.
struct TextLoupeConfiguration {
  using Builder = std::function<tk::WidgetRef(tk::BuildContext&, std::shared_ptr<LoupeController>,
                                              std::shared_ptr<tk::ValueNotifier<LoupeInfo>>)>;
  bool showsHandles = true;
  Builder builder;
};
const TextLoupeConfiguration& textLoupeConfiguration();

}  // namespace tavik
