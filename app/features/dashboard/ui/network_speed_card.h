#pragma once

#include <QColor>
#include <QString>

#include "app/features/dashboard/dashboard_speed.h"
#include "app/l10n/l10n.h"
#include "app/tavik_ui/hct/color_scheme.h"
#include "toolkit/widgets/component.h"

namespace ov {

namespace TrafficDirectionExt {
QString labelOf(const AppLocalizations& t, TrafficDirection direction);
// The glyph's colour: on-surface-variant for upload, primary for download.
QColor glyphColorOf(const tavik::ColorScheme& scheme, TrafficDirection direction);
// The chart's colour: the muted accent for upload, primary for download.
QColor colorOf(const tavik::ColorScheme& scheme, TrafficDirection direction);
}  // namespace TrafficDirectionExt

// Both directions side by side, each a tile with its speed, total and chart: the narrow column's
// card.
class NetworkSpeedCard final : public tk::StatefulWidget {
 public:
  explicit NetworkSpeedCard(tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
};

// One direction with its peak, speed, total and chart: placed twice in the wide layout.
class SpeedCard final : public tk::StatefulWidget {
 public:
  explicit SpeedCard(TrafficDirection direction, tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)), direction(direction) {}
  TrafficDirection direction;
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace ov
