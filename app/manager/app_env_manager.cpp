/*
 * Lays a diagonal ribbon over the top end corner of the child while safe mode is on. The state
 * copies safeModeProvider into a flag and rebuilds when it changes; build hands back the bare
 * child or passes it through cornerRibbon, which reads only the ambient text direction and can be
 * used with another message.
 */
#include "app/manager/app_env_manager.h"

#include <numbers>

#include "app/providers/app_state.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/text.h"

namespace ov {

namespace {

// The corner square the ribbon crosses, and the ribbon's strip, logical pixels.
constexpr double kCorner = 80;
constexpr double kStripLength = 120;
constexpr double kStripHeight = 16;

}  // namespace

std::unique_ptr<tk::StateBase> AppEnvManager::createState() const { return std::make_unique<AppEnvManagerState>(); }

void AppEnvManagerState::initState() {
  // The listener skips the current value, so the read below sets the first one directly, without
  // setState.
  listen(
      safeModeProvider,
      [this](const auto&, bool safeMode) {
        if (safeMode == _safeMode) return;
        if (mounted()) setState([&] { _safeMode = safeMode; });
      },
      {.fireImmediately = false});
  _safeMode = container().read(safeModeProvider);
}

tk::WidgetRef AppEnvManagerState::build(tk::BuildContext& context) {
  const tk::WidgetRef& child = static_cast<const ManagerWidget&>(widgetBase()).child;
  if (!_safeMode) return child;
  return cornerRibbon(context, kSafeModeMessage, child);
}

tk::WidgetRef cornerRibbon(tk::BuildContext& context, const QString& message, tk::WidgetRef child) {
  using namespace tk;
  const bool rtl = Directionality::maybeOf(context) == TextDirection::rtl;

  TextStyle style;
  style.color = QColor(255, 255, 255);
  style.fontSize = 10.2;
  style.fontWeight = 900;
  style.height = 1.0;
  auto label = make<Text>(message, style);
  // The label runs left to right even where the surrounding layout is right to left.
  label->textDirection = TextDirection::ltr;

  BoxDecoration decoration;
  decoration.color = QColor::fromRgba(0xA0B71C1C);
  BoxShadow shadow;
  shadow.color = QColor::fromRgba(0x7F000000);
  shadow.blurRadius = 6;
  decoration.boxShadow.push_back(shadow);
  auto strip = make<Transform>(QTransform().rotateRadians(rtl ? -std::numbers::pi / 4 : std::numbers::pi / 4),
                               make<DecoratedBox>(decoration, make<Center>(label)));

  auto placed = make<Positioned>(strip);
  // Centring the strip gives left -20 and top 32; a quarter of the square then lifts top to 12 and
  // shifts left to 0, or to -40 in right-to-left. The strip's middle thus lies at (60, 20) or (20,
  // 20), towards the outer corner.
  placed->left = (kCorner - kStripLength) / 2;
  placed->top = (kCorner - kStripHeight) / 2 - kCorner / 4;
  placed->width = kStripLength;
  placed->height = kStripHeight;
  if (!rtl) placed->left = *placed->left + kCorner / 4;
  else placed->left = *placed->left - kCorner / 4;

  auto corner = make<Stack>(std::vector<WidgetRef>{placed});
  // The strip is longer than the square (120 against 80), so its ends are cut here.
  corner->clipBehavior = Clip::hardEdge;
  // Clicks on the corner still reach the child beneath.
  auto cornerBox = make<Positioned>(make<IgnorePointer>(true, corner));
  cornerBox->top = 0;
  (rtl ? cornerBox->left : cornerBox->right) = 0;
  cornerBox->width = kCorner;
  cornerBox->height = kCorner;

  auto stack = make<Stack>(std::vector<WidgetRef>{std::move(child), cornerBox});
  stack->fit = StackFit::passthrough;
  return stack;
}

}  // namespace ov
