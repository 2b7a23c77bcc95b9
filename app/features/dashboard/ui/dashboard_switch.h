#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "app/models/glyph.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/widgets/component.h"

namespace ov {

// The kit's switch centred in a 52 × 32 box.
class DashboardSwitch final : public tk::StatelessWidget {
 public:
  DashboardSwitch(bool value, std::function<void(bool)> onChanged, QString label = {}, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), value(value), onChanged(std::move(onChanged)), label(std::move(label)) {}
  bool value;
  std::function<void(bool)> onChanged;
  QString label;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// A block holding a shape badge (a cookie in the primary colour while on, a circle in the card
// colour while off, cross-faded in 300 ms), the title over an optional subtitle and a switch.
class DashboardSwitchRow final : public tk::StatelessWidget {
 public:
  DashboardSwitchRow(Glyph glyph, QString title, bool value, std::function<void(bool)> onChanged, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), glyph(std::move(glyph)), title(std::move(title)), value(value), onChanged(std::move(onChanged)) {}
  Glyph glyph;
  QString title;
  std::optional<QString> subtitle;
  bool value;
  std::function<void(bool)> onChanged;
  double iconSize = 38;
  tk::EdgeInsets padding = tk::EdgeInsets::only(10, 10, 12, 10);
  double radius = 20;
  std::optional<QColor> color;  // the block colour when none
  std::function<void()> onTap;  // a tap on the row outside the switch
  bool showIcon = true;
  tk::WidgetRef build(tk::BuildContext& context) const override;

  // Whether every title, on one line in the mobile title style, fits beside an icon of
  // `iconSize` in a row of `width` with `padding`.
  static bool iconFits(tk::BuildContext& context, const tk::EdgeInsets& padding, const QStringList& titles, double iconSize, double width);
  // The cross-fade of the badge, before the platform's reduced motion.
  static constexpr tk::Duration kBadgeFade = std::chrono::milliseconds(300);
};

}  // namespace ov
