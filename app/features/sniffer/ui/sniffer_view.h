#pragma once

// The sniffer settings page of one stored profile, over the override framework.

#include <QtGlobal>

#include "toolkit/widgets/component.h"

namespace ov {

class SnifferView final : public tk::StatelessWidget {
 public:
  explicit SnifferView(qint64 profileId) : profileId(profileId) {}
  qint64 profileId;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

}  // namespace ov
