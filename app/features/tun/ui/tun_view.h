#pragma once

// The TUN overrides: the app-wide section of the network page, whose first row is "Bypass
// private addresses", and the page of one stored profile's.

#include <QtGlobal>

#include "toolkit/widgets/component.h"

namespace ov {

class TunSection final : public tk::StatelessWidget {
 public:
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

class TunView final : public tk::StatelessWidget {
 public:
  explicit TunView(qint64 profileId) : profileId(profileId) {}
  qint64 profileId;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

}  // namespace ov
