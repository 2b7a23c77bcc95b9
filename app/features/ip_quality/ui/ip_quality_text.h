#pragma once

// One address on one line, coloured by its quality level once its lookup has a value (watching
// it starts the lookup), masked as "*****" in the code font while "Hide IP" is on; a long press
// shows the same text as a tooltip.

#include <QString>

#include <optional>

#include "toolkit/painting/inline_span.h"
#include "toolkit/widgets/component.h"

namespace ov {

class IpQualityText final : public tk::StatefulWidget {
 public:
  explicit IpQualityText(QString ip, std::optional<tk::TextStyle> style = std::nullopt, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), ip(std::move(ip)), style(std::move(style)) {}
  QString ip;
  std::optional<tk::TextStyle> style;
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace ov

#include "app/enum/ip_quality.h"
#include "app/tavik_ui/hct/color_scheme.h"

namespace ov {

// The colour of a level: the success colour for good, none for normal (the text keeps its own),
// the error colour for risky.
std::optional<QColor> ipQualityLevelColor(IpQualityLevel level, const tavik::ColorScheme& scheme);

}  // namespace ov
