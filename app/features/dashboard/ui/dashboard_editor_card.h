#pragma once

// The pieces of one card in the dashboard editor: the card itself, live but unable to receive
// input, swaying and dragged to reorder; its copy lifted while dragged; the round buttons that
// remove and add cards.

#include <QColor>
#include <QString>

#include <functional>

#include "app/enum/dashboard.h"
#include "app/models/glyph.h"
#include "toolkit/animation/animation.h"
#include "toolkit/widgets/component.h"

namespace ov {

// A 28 × 28 round icon button: the glyph at 16 in `content` on `fill`; no padding, no enlarged
// touch target.
tk::WidgetRef dashboardRoundButton(const Glyph& glyph, const QString& tooltip, QColor fill, QColor content,
                                   std::function<void()> onPressed);
const Glyph& dashboardMinusGlyph();
const Glyph& dashboardPlusGlyph();

// The registry's card of `value` under its card key, so that it keeps its state from the column
// (and, made once, is not rebuilt while the list around it is).
tk::WidgetRef dashboardKeyedCard(DashboardWidget value, const tk::GlobalKeyRef& cardKey);

// The keyed `card` of `value` at `index` in the editor's list, unable to receive input: a drag
// on it reorders (at once with a mouse, after a long press by touch). `sway` (none under reduced
// motion) moves it gently; `onRemove` (none for a card that stays) puts a remove button over its
// top end corner.
class DashboardEditableCard final : public tk::StatelessWidget {
 public:
  DashboardEditableCard(DashboardWidget value, tk::WidgetRef card, int index, tk::AnimationRef<double> sway,
                        std::function<void()> onRemove, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), value(value), card(std::move(card)), index(index), sway(std::move(sway)),
        onRemove(std::move(onRemove)) {}
  DashboardWidget value;
  tk::WidgetRef card;
  int index;
  tk::AnimationRef<double> sway;
  std::function<void()> onRemove;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// The keyed card as it follows the pointer while dragged, with `spacing` below it: raised by up
// to 3 % and on the lifted shadows as `lift` (0 at rest, 1 lifted) runs, under the narrow density
// at the page's text-scale factor.
class DashboardLiftedCard final : public tk::StatelessWidget {
 public:
  DashboardLiftedCard(tk::AnimationRef<double> lift, tk::WidgetRef card, double spacing, double textScale, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), lift(std::move(lift)), card(std::move(card)), spacing(spacing), textScale(textScale) {}
  tk::AnimationRef<double> lift;
  tk::WidgetRef card;
  double spacing, textScale;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

}  // namespace ov
